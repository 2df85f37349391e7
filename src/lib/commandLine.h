#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commandLineHelp.h"
#include "hostContext.h"

namespace velvor {

// The size of a normal window, in logical pixels.
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The window --windowed opens when it names no size.
inline constexpr WindowSize kDefaultWindowedSize{1280, 720};

// What the command line asks for. With no arguments: play the show full
// screen, as always.
struct CommandLine {
  enum class Action { Play, Help, Version, Fail };
  Action action = Action::Play;
  // A normal window of this size instead of the full-screen one.
  std::optional<WindowSize> windowed;
  // The show drawn at this share of the window's size (--scale).
  std::optional<double> scale;
  // The monitor to play on, 0 the primary (--monitor).
  std::optional<int> monitor;
  // Why the command line was refused (Action::Fail), one line.
  std::string error;
  // The value-less options of the table other than --help and --version that
  // were given, by name, each once (a new such row needs no parsing of its own).
  std::vector<std::string_view> flags;
  bool operator==(const CommandLine&) const = default;
};

// Reads the arguments after the program's name against the option table.
// --help and --version win over the other options; the first argument that
// is not understood refuses the whole line.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments,
                             std::span<const OptionHelp> options = kOptions);

// The smallest and largest --scale.
inline constexpr double kSmallestScale = 0.25;
inline constexpr double kLargestScale = 1.0;

// What the page reads from its address for the options it carries out
// itself (--scale, --mute): "?scale=0.5&mute", or "" for none.
std::string entryQuery(const CommandLine& line);

// The display's monitor (its index in the display's own order) that
// --monitor=`requested` names: 0 is the primary one (the first when none is
// marked), then the others in the display's order; nothing for one that does
// not exist.
std::optional<int> displayMonitor(int requested, int count, int primary);

// "velvor <version> (revision <revision>)", or "(revision unknown)" when the
// build had none.
std::string versionText(std::string_view version, std::string_view revision);

// The window settings a normal window of `size` needs: decorated, not full
// screen, fixed size (the page keeps its start-up render targets).
void applyWindowedSize(HostWindowSettings& settings, WindowSize size);

}  // namespace velvor
