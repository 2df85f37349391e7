/*
 * Turns the program's arguments into a CommandLine value and derives from it what the rest of the
 * host needs. parseCommandLine walks the arguments once; small parsers turn each value into an
 * optional that is empty for anything malformed or out of range, and that becomes a refusal with
 * its one-line reason. The other functions work on the accepted result: the page's query, the
 * display's monitor index and the window settings. Nothing here touches the display or prints.
 */
#include "commandLine.h"

#include <algorithm>
#include <charconv>

namespace velvor {
namespace {

constexpr std::string_view kWindowedOption = "--windowed";
constexpr std::string_view kScaleOption = "--scale=";
constexpr std::string_view kMonitorOption = "--monitor=";
// Bounds the number while parsing, when the real count of monitors is not yet known;
// displayMonitor later checks it against that count.
constexpr int kLargestMonitor = 63;
// The web view takes no less than this; larger windows exceed what WebGL's
// render targets allow.
constexpr int kSmallestSide = 200;
constexpr int kLargestSide = 16384;

std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "720p" stops at the p and is refused. from_chars skips no
  // spaces and takes no plus sign.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kSmallestSide || value > kLargestSide) return std::nullopt;
  return value;
}

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  // Splits at the first x; in "1280x720x2" the height text is "720x2", which parseSide refuses, as
  // it does the empty side of "x720".
  const auto separator = text.find('x');
  if (separator == std::string_view::npos) return std::nullopt;
  auto width = parseSide(text.substr(0, separator));
  auto height = parseSide(text.substr(separator + 1));
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

CommandLine refused(std::string error) {
  CommandLine line;
  line.action = CommandLine::Action::Fail;
  line.error = std::move(error);
  return line;
}

CommandLine only(CommandLine::Action action) {
  CommandLine line;
  line.action = action;
  return line;
}

// A plain decimal number ("0.5", "1", ".75"), nothing else.
std::optional<double> parseScale(std::string_view text) {
  double value = 0;
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // The fixed format takes no exponent, so "5e-1" stops at the e and is refused.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Written as a negated range so that NaN, which from_chars reads from "nan", fails as well: each
  // comparison with it is false.
  if (!(value >= kSmallestScale && value <= kLargestScale)) return std::nullopt;
  return value;
}

std::optional<int> parseMonitor(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 0 || value > kLargestMonitor) return std::nullopt;
  return value;
}

// The table's row for a value-less option spelled `argument`, if any.
const OptionHelp* flagRow(std::span<const OptionHelp> options, std::string_view argument) {
  for (const OptionHelp& option : options) {
    // Options that take a value are skipped, as they are parsed by name. The test for an empty
    // alias keeps an empty argument from matching a row that has none.
    if (option.value.empty() && (argument == option.name || (!option.alias.empty() && argument == option.alias))) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

// A refusal returns from inside the loop while help and version wait until after it, so "--help
// --bogus" is refused. When an option with a value is repeated, the last one counts.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments, std::span<const OptionHelp> options) {
  CommandLine line;
  bool help = false;
  bool version = false;
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == kWindowedOption) {
      line.windowed = kDefaultWindowedSize;
    } else if (argument.starts_with(kWindowedOption) && argument[kWindowedOption.size()] == '=') {
      auto size = parseWindowSize(argument.substr(kWindowedOption.size() + 1));
      if (!size) {
        return refused("--windowed needs WIDTHxHEIGHT with sides from " + std::to_string(kSmallestSide) + " to " +
                       std::to_string(kLargestSide) +
                       ", got '" + std::string(argument) + "'");
      }
      line.windowed = size;
    } else if (argument == kScaleOption.substr(0, kScaleOption.size() - 1)) {
      // The option without its "=" gets a hint of the right form; otherwise it would end as an
      // unknown option.
      return refused("--scale needs a number from 0.25 to 1, as in --scale=0.5");
    } else if (argument == kMonitorOption.substr(0, kMonitorOption.size() - 1)) {
      return refused("--monitor needs a monitor number from 0, as in --monitor=1");
    } else if (argument.starts_with(kScaleOption)) {
      line.scale = parseScale(argument.substr(kScaleOption.size()));
      if (!line.scale) return refused("--scale needs a number from 0.25 to 1, got '" + std::string(argument) + "'");
    } else if (argument.starts_with(kMonitorOption)) {
      line.monitor = parseMonitor(argument.substr(kMonitorOption.size()));
      if (!line.monitor) return refused("--monitor needs a monitor number from 0, got '" + std::string(argument) + "'");
    } else if (const OptionHelp* flag = flagRow(options, argument)) {
      // The row's own name is stored, not the spelling typed, so an alias and its full name make
      // one entry, and the view points at the table's text rather than the argument's.
      if (std::find(line.flags.begin(), line.flags.end(), flag->name) == line.flags.end()) {
        line.flags.push_back(flag->name);
      }
    } else if (argument.starts_with("-")) {
      return refused("unknown option '" + std::string(argument) + "'");
    } else {
      return refused("unexpected argument '" + std::string(argument) + "'");
    }
  }
  // Help goes before version, and both return a fresh line without the other options read so far.
  if (help) return only(CommandLine::Action::Help);
  if (version) return only(CommandLine::Action::Version);
  return line;
}

std::string entryQuery(const CommandLine& line) {
  std::string query;
  // Full scale is left out of the query, so --scale=1 gives the same address as no option.
  if (line.scale && *line.scale != kLargestScale) {
    char number[32];
    // to_chars writes the shortest text that reads back as the same number, with a point whatever
    // the locale: 0.5 becomes "0.5".
    auto [end, error] = std::to_chars(number, number + sizeof number, *line.scale);
    if (error == std::errc()) query += "scale=" + std::string(number, end);
  }
  if (std::find(line.flags.begin(), line.flags.end(), "--mute") != line.flags.end()) {
    query += query.empty() ? "mute" : "&mute";
  }
  return query.empty() ? query : "?" + query;
}

std::optional<int> displayMonitor(int requested, int count, int primary) {
  if (requested < 0 || requested >= count) return std::nullopt;
  // A primary outside the range, such as -1 for none marked, falls back to the first monitor.
  const int first = primary >= 0 && primary < count ? primary : 0;
  if (requested == 0) return first;
  // The others in order, the primary left out.
  return requested <= first ? requested - 1 : requested;
}

std::string versionText(std::string_view version, std::string_view revision) {
  return "velvor " + std::string(version) + " (revision " + std::string(revision.empty() ? "unknown" : revision) + ")\n";
}

void applyWindowedSize(HostWindowSettings& settings, WindowSize size) {
  settings.fullscreen = false;
  settings.decorations = true;
  settings.resizable = false;
  settings.width = size.width;
  settings.height = size.height;
}

}  // namespace velvor
