/*
 * Checks the arguments of the "save" command and turns the show time into whole hundredths of a
 * second, from which the file name is built. No picture is taken or written here; the outcome only
 * carries the request on.
 */
#include "screenshot.h"

#include <cmath>
#include <string>

namespace velvor {
namespace {

constexpr std::string_view kCommand = "save";
constexpr std::string_view kTimeKey = "time";

CommandOutcome invalidTime(const std::string& reason) {
  return CommandOutcome::refuse(invalidArgsText(kTimeKey, kCommand, reason));
}

std::string expectedTime() { return "expected seconds from 0 to " + std::to_string(static_cast<int>(kLongestShowTime)); }

}  // namespace

CommandOutcome screenshotModule(std::string_view command, const nlohmann::json& args) {
  if (command != kCommand) return CommandOutcome::refuse("command " + std::string(command) + " not found");
  // Each check guards the next: the lookup needs an object, and get<double>() throws on a value
  // that is not a number.
  if (!args.is_object()) return invalidTime("invalid type: " + describeForError(args) + ", expected a map");
  auto time = args.find(kTimeKey);
  if (time == args.end()) return invalidTime("missing field `time`");
  if (!time->is_number()) return invalidTime("invalid type: " + describeForError(*time) + ", " + expectedTime());
  const double seconds = time->get<double>();
  // A JSON number may still be too large for a double (1e999 reads as infinity).
  if (!std::isfinite(seconds) || seconds < 0.0 || seconds > kLongestShowTime) {
    const std::string shown = time->is_number_float() ? "floating point `" + time->dump() + "`"
                                                      : "integer `" + time->dump() + "`";
    return invalidTime("invalid value: " + shown + ", " + expectedTime());
  }
  // Rounds to the nearest hundredth, so 12.346 becomes 1235. The range check above bounds the
  // result at 6000, which fits the integer type.
  return CommandOutcome::screenshot(static_cast<std::int32_t>(std::lround(seconds * 100.0)));
}

std::string screenshotFileName(std::int32_t hundredths, int attempt) {
  // Whole numbers only, so no locale ever turns the point into a comma.
  std::string fraction = std::to_string(hundredths % 100);
  // Without the padding, 1205 hundredths would read "12.5s" instead of "12.05s".
  if (fraction.size() < 2) fraction.insert(0, "0");
  std::string name = "velvor-" + std::to_string(hundredths / 100) + "." + fraction + "s";
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

std::string screenshotFolder(const char* picturesFolder, const char* homeFolder) {
  // An empty pictures folder counts as unset; with no home folder either, the result is an empty
  // string.
  if (picturesFolder && *picturesFolder) return picturesFolder;
  return homeFolder ? homeFolder : "";
}

}  // namespace velvor
