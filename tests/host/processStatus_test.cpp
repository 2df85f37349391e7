/*
 * Checks how parentProcessId reads the parent's id from the text of a process status file.
 */
#include <gtest/gtest.h>

#include "processStatus.h"

namespace velvor {
namespace {

TEST(ProcessStatus, ReadsTheParentFromItsOwnLine) {
  struct Case {
    std::string text;
    std::optional<int> parent;
  };
  // The field counts only at the start of a line, so a process name containing `PPid:` is passed
  // over. `12x` gives nothing, not 12.
  const Case cases[] = {
      {"Name:\tWebKitWebProces\nState:\tS (sleeping)\nTgid:\t42\nPid:\t42\nPPid:\t17\nTracerPid:\t0\n", 17},
      {"PPid:\t0\n", 0},
      {"PPid: 123", 123},
      {"Name:\tPPid:\t9 (a name that looks like a field)\nPPid:\t5\n", 5},
      {"Name:\tx\nPid:\t3\n", std::nullopt},
      {"PPid:\t\n", std::nullopt},
      {"PPid:\t12x\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parentProcessId(c.text), c.parent) << c.text;
}

}  // namespace
}  // namespace velvor
