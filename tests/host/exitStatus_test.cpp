/*
 * Checks a table of 32-bit exit codes, both extremes included, against the status that
 * exitStatusFor gives.
 */
#include <gtest/gtest.h>

#include <limits>

#include "exitStatus.h"

namespace velvor {
namespace {

TEST(ExitStatus, OnlyCodeZeroEndsAsSuccess) {
  struct Case {
    std::int32_t code;
    int status;
  };
  // The status is the code's low byte, but a nonzero code whose low byte is 0 gives 1: 1000 gives
  // 232, 256 gives 1.
  const Case cases[] = {
      {0, 0},      {1, 1},     {3, 3},       {255, 255},   {256, 1},  {257, 1},
      {512, 1},    {1000, 232}, {-1, 255},   {-255, 1},    {-256, 1}, {65536, 1},
      {std::numeric_limits<std::int32_t>::max(), 255}, {std::numeric_limits<std::int32_t>::min(), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(exitStatusFor(c.code), c.status) << c.code;
}

}  // namespace
}  // namespace velvor
