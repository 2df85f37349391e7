/*
 * Tests the command that saves a screenshot, up to the point where a file would be written. The
 * module turns JSON arguments into a time in hundredths of a second or a refusal with an exact
 * message; that number and an attempt count then make the file name, and two candidate paths
 * decide the folder.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screenshot.h"

namespace velvor {
namespace {

TEST(Screenshot, SaveTakesAShowTimeInSecondsAndNothingElse) {
  const std::string invalid = "invalid args `time` for command `save`: ";
  const std::string range = ", expected seconds from 0 to 60";
  struct Case {
    const char* name;
    nlohmann::json args;
    int hundredths;     // when accepted
    std::string error;  // when refused
  };
  // Both ends of the range are accepted, and rounding follows: 12.345 gives 1235, 12.344 gives
  // 1234, and 59.999 gives 6000, the same as the end. The range has to be checked before
  // converting, since 1e300 in hundredths fits no int. The largest 64-bit integer must appear
  // digit for digit in its message, so it may not pass through a double. Numbers sent as text are
  // refused, not parsed.
  const Case cases[] = {
      {"a frame's time", {{"time", 12.345}}, 1235, ""},
      {"rounded to hundredths", {{"time", 12.344}}, 1234, ""},
      {"the start", {{"time", 0}}, 0, ""},
      {"the end", {{"time", 60}}, 6000, ""},
      {"just short of the end", {{"time", 59.999}}, 6000, ""},
      {"other fields are ignored", {{"time", 1.5}, {"path", "/etc/passwd"}}, 150, ""},
      {"before the start", {{"time", -0.01}}, 0, invalid + "invalid value: floating point `-0.01`" + range},
      {"past the end", {{"time", 61}}, 0, invalid + "invalid value: integer `61`" + range},
      {"far past the end", {{"time", 1e300}}, 0, invalid + "invalid value: floating point `1e+300`" + range},
      {"a huge integer", {{"time", 18446744073709551615ULL}}, 0,
       invalid + "invalid value: integer `18446744073709551615`" + range},
      {"a text", {{"time", "12.35"}}, 0, invalid + "invalid type: string \"12.35\"" + range},
      {"a path", {{"time", "../../.bashrc"}}, 0, invalid + "invalid type: string \"../../.bashrc\"" + range},
      {"null", {{"time", nullptr}}, 0, invalid + "invalid type: null" + range},
      {"a boolean", {{"time", true}}, 0, invalid + "invalid type: boolean `true`" + range},
      {"a list", {{"time", {1, 2}}}, 0, invalid + "invalid type: sequence" + range},
      {"missing", nlohmann::json::object(), 0, invalid + "missing field `time`"},
      {"arguments not a map", nlohmann::json::array({12}), 0, invalid + "invalid type: sequence, expected a map"},
  };
  for (const auto& c : cases) {
    CommandOutcome outcome = screenshotModule("save", c.args);
    if (c.error.empty()) {
      // An ASSERT, because the time means nothing if the outcome is of another kind.
      ASSERT_EQ(outcome.kind, CommandOutcome::Kind::Screenshot) << c.name << ": " << outcome.error;
      EXPECT_EQ(outcome.showTimeHundredths, c.hundredths) << c.name;
    } else {
      EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Refuse) << c.name;
      EXPECT_EQ(outcome.error, c.error) << c.name;
    }
  }
  EXPECT_EQ(screenshotModule("delete", {{"time", 1}}).error, "command delete not found");
}

TEST(Screenshot, ANameOfTheShowTimeInTheFolder) {
  struct Case {
    int hundredths;
    int attempt;
    const char* name;
  };
  // The time is split into whole seconds and two padded digits: 1235 gives 12.35 and 5 gives 0.05.
  // The first attempt adds nothing to the name; later ones add their number, so each gets a name
  // of its own.
  const Case cases[] = {{1235, 1, "velvor-12.35s.png"}, {0, 1, "velvor-0.00s.png"},   {5, 1, "velvor-0.05s.png"},
                        {6000, 1, "velvor-60.00s.png"}, {1235, 2, "velvor-12.35s-2.png"},
                        {1235, 100, "velvor-12.35s-100.png"}};
  for (const auto& c : cases) EXPECT_EQ(screenshotFileName(c.hundredths, c.attempt), c.name);

  // The second folder is used when the first is null or empty. With neither, the result is an
  // empty string.
  EXPECT_EQ(screenshotFolder("/home/ann/Pictures", "/home/ann"), "/home/ann/Pictures");
  EXPECT_EQ(screenshotFolder(nullptr, "/home/ann"), "/home/ann");
  EXPECT_EQ(screenshotFolder("", "/home/ann"), "/home/ann");
  EXPECT_EQ(screenshotFolder(nullptr, nullptr), "");
}

}  // namespace
}  // namespace velvor
