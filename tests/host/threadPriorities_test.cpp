#include "threadPriorities.h"

#include <gtest/gtest.h>

namespace velvor {
namespace {

TEST(ThreadPriorities, PutsTheRasterizerBehindAndTheSoundAhead) {
  struct Case {
    std::string_view name;
    std::optional<int> niceness;
  };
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
  EXPECT_GT(kRasterizerNiceness, 0);
  EXPECT_LT(kSoundNiceness, 0);
}

TEST(ThreadPriorities, FindsEveryDescendantOnce) {
  // 1 is the host; 10 and 11 its helpers (10 behind a sandbox launcher 20, 21);
  // 30 belongs to another parent.
  const std::vector<std::pair<int, int>> parents{{10, 1}, {20, 10}, {21, 20}, {11, 1}, {30, 2}, {1, 0}, {31, 30}};
  EXPECT_EQ(descendantsOf(1, parents), (std::vector<int>{10, 11, 20, 21}));
  EXPECT_EQ(descendantsOf(30, parents), (std::vector<int>{31}));
  EXPECT_TRUE(descendantsOf(21, parents).empty());
  // Ids reused while the table was read can make a cycle; it ends.
  EXPECT_EQ(descendantsOf(1, {{5, 1}, {6, 5}, {5, 6}}), (std::vector<int>{5, 6}));
}

}  // namespace
}  // namespace velvor
