#include "commandLine.h"

#include <algorithm>
#include <charconv>

namespace velvor {
namespace {

constexpr std::string_view kWindowedOption = "--windowed";
// The web view takes no less than this; larger windows exceed what WebGL's
// render targets allow.
constexpr int kSmallestSide = 200;
constexpr int kLargestSide = 16384;

std::optional<int> parseSide(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < kSmallestSide || value > kLargestSide) return std::nullopt;
  return value;
}

std::optional<WindowSize> parseWindowSize(std::string_view text) {
  const auto separator = text.find('x');
  if (separator == std::string_view::npos) return std::nullopt;
  auto width = parseSide(text.substr(0, separator));
  auto height = parseSide(text.substr(separator + 1));
  if (!width || !height) return std::nullopt;
  return WindowSize{*width, *height};
}

CommandLine refused(std::string error) {
  return CommandLine{.action = CommandLine::Action::Fail, .windowed = std::nullopt, .error = std::move(error), .flags = {}};
}

// The table's row for a value-less option spelled `argument`, if any.
const OptionHelp* flagRow(std::span<const OptionHelp> options, std::string_view argument) {
  for (const OptionHelp& option : options) {
    if (option.value.empty() && (argument == option.name || (!option.alias.empty() && argument == option.alias))) {
      return &option;
    }
  }
  return nullptr;
}

}  // namespace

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
    } else if (const OptionHelp* flag = flagRow(options, argument)) {
      if (std::find(line.flags.begin(), line.flags.end(), flag->name) == line.flags.end()) {
        line.flags.push_back(flag->name);
      }
    } else if (argument.starts_with("-")) {
      return refused("unknown option '" + std::string(argument) + "'");
    } else {
      return refused("unexpected argument '" + std::string(argument) + "'");
    }
  }
  if (help) return CommandLine{.action = CommandLine::Action::Help, .windowed = std::nullopt, .error = {}, .flags = {}};
  if (version) return CommandLine{.action = CommandLine::Action::Version, .windowed = std::nullopt, .error = {}, .flags = {}};
  return line;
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
