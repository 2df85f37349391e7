/*
 * Tests the pieces used to set thread priorities: choosing a niceness from a thread's name,
 * collecting all processes below a given one, and reading a list of process ids from text.
 */
#include "threadPriorities.h"

#include <gtest/gtest.h>

#include <map>

namespace velvor {
namespace {

TEST(ThreadPriorities, PutsTheRasterizerBehindAndTheSoundAhead) {
  struct Case {
    std::string_view name;
    std::optional<int> niceness;
  };
  // The rasterizer's name needs a number and nothing after it, so `llvmpipe-` and `llvmpipe-0x`
  // are left alone, as is the bare `webaudioSrc`.
  for (const Case& c : std::initializer_list<Case>{
           {"llvmpipe-0", kRasterizerNiceness},
           {"llvmpipe-15", kRasterizerNiceness},
           {"llvmpipe-", std::nullopt},
           {"llvmpipe", std::nullopt},
           {"llvmpipe-0x", std::nullopt},
           {"webaudioSrcTask", kSoundNiceness},
           {"webaudioSrc:src", kSoundNiceness},
           {"threaded-ml", kSoundNiceness},
           {"webaudioSrc", std::nullopt},
           {"WebKitWebProces", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(nicenessFor(c.name), c.niceness) << c.name;
  }
  // A higher niceness yields the processor to others, so the signs put one group behind normal
  // threads and the other ahead.
  EXPECT_GT(kRasterizerNiceness, 0);
  EXPECT_LT(kSoundNiceness, 0);
}

TEST(ThreadPriorities, FindsEveryDescendantOnce) {
  // 1 is the host; 10 and 11 its helpers (10 behind a sandbox launcher 20, 21);
  // 30 belongs to another parent.
  const std::map<int, std::vector<int>> children{{1, {10, 11}}, {10, {20}}, {20, {21}}, {2, {30}}, {30, {31}}};
  // The returned function keeps a reference to the table, which must outlive it. A process without
  // a row has no children.
  const auto childrenOf = [&](const std::map<int, std::vector<int>>& table) {
    return [&table](int process) { return table.contains(process) ? table.at(process) : std::vector<int>{}; };
  };
  // The order is level by level: both children of 1 come before 20 and 21.
  EXPECT_EQ(descendantsOf(1, childrenOf(children)), (std::vector<int>{10, 11, 20, 21}));
  EXPECT_EQ(descendantsOf(30, childrenOf(children)), (std::vector<int>{31}));
  EXPECT_TRUE(descendantsOf(21, childrenOf(children)).empty());
  // Ids reused while the lists were read can make a cycle; it ends.
  const std::map<int, std::vector<int>> cycle{{1, {5}}, {5, {6}}, {6, {5, 1}}};
  // 6 lists 5, already found, and 1, the starting process; neither is reported again.
  EXPECT_EQ(descendantsOf(1, childrenOf(cycle)), (std::vector<int>{5, 6}));
}

TEST(ThreadPriorities, ReadsTheListOfChildren) {
  EXPECT_EQ(processIdsIn("12 345 "), (std::vector<int>{12, 345}));
  EXPECT_EQ(processIdsIn(""), std::vector<int>{});
  EXPECT_EQ(processIdsIn("7\n"), std::vector<int>{7});
  // Reading stops at the first thing that is not a number, so the 8 is lost.
  EXPECT_EQ(processIdsIn("7 x 8"), std::vector<int>{7});
}

}  // namespace
}  // namespace velvor
