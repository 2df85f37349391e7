#pragma once

// The one description of the command line and the keys: --help, the manual
// page and the AppStream data are all written from these tables, and the
// parser takes every value-less row as an option (CommandLine::flags). A new
// option or key is one new row here; only an option with a value needs
// parsing of its own in commandLine.cpp.

#include <span>
#include <string>
#include <string_view>

namespace velvor {

struct OptionHelp {
  std::string_view name;         // "--windowed"
  std::string_view alias;        // a short spelling such as "-h", or empty
  std::string_view value;        // the value's placeholder, or empty for none
  bool valueOptional = false;    // "--name[=VALUE]" rather than "--name=VALUE"
  std::string_view description;  // lower case, no full stop
};

struct KeyHelp {
  std::string_view keys;    // "Space, 0"
  std::string_view action;  // lower case, no full stop
};

// What the program does, one paragraph.
inline constexpr std::string_view kProgramDescription =
    "Plays the velvor show, a 60-second flight over a city at sunset, to music, over and over: "
    "full screen, or in a normal window with --windowed.";

inline constexpr OptionHelp kOptionRows[] = {
    {"--windowed", "", "WIDTHxHEIGHT", true,
     "play in a decorated window of that fixed size (1280x720 when no size is given)"},
    {"--scale", "", "S", false,
     "draw the show at S times the window's size (0.25 to 1, 1 by default) and stretch it over the window: "
     "smoother on a machine without a GPU"},
    {"--monitor", "", "N", false, "play full screen on monitor N (0 is the primary one)"},
    {"--mute", "", "", false, "start with the music silenced"},
    {"--help", "-h", "", false, "print this help and exit"},
    {"--version", "", "", false, "print the version and source revision and exit"},
};

inline constexpr KeyHelp kKeyRows[] = {
    {"Escape", "quit"},
    {"Space, 0", "start the show again from the beginning"},
    {"c", "copy the camera pose to the clipboard"},
    {"p", "hold the show, and let it go on from the same moment"},
    {"m", "silence the music, or bring it back"},
    {"F1", "show or hide the frame rate, the last frame's time and the drawing size"},
    {"F11, f", "leave full screen for a window (the --windowed size, or 1280x720), or go back"},
    {"s", "save the frame on screen as velvor-<show time>s.png in the pictures folder"},
};

inline constexpr std::span<const OptionHelp> kOptions{kOptionRows};
inline constexpr std::span<const KeyHelp> kKeys{kKeyRows};

// "--windowed[=WIDTHxHEIGHT]", "--help, -h".
std::string optionLabel(const OptionHelp& option);

// "velvor [--windowed[=WIDTHxHEIGHT]] [--help] [--version]".
std::string synopsisText();

// The usage, the options and the keys, as --help prints them: two columns,
// the second wrapped to fit 79 columns.
std::string usageText();

}  // namespace velvor
