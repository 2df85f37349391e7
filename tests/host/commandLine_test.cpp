/*
 * Checks how the host turns its arguments into an action and settings, and that the help text
 * agrees with the parser. parseCommandLine returns a CommandLine whose error is filled when the
 * action is Fail. Accepted settings then go separate ways: entryQuery gives the page its share,
 * displayMonitor maps a monitor number to an index, and applyWindowedSize changes the window
 * settings. The help tests walk kOptions and kKeys, so a row added there is checked by the same
 * loops.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commandLine.h"

namespace velvor {
namespace {

using Action = CommandLine::Action;

struct Case {
  std::vector<std::string_view> arguments;
  Action action;
  std::optional<WindowSize> windowed;
  std::string_view errorPart;  // a part of the one-line error
};

TEST(CommandLine, ReadsTheOptionsAndRefusesEverythingElse) {
  // Sides from 200 to 16384 are accepted, both ends included, so 199 and 16385 are refused. A
  // later --windowed replaces an earlier one: 800x600 followed by the bare option gives 1280x720.
  // Help and version results carry no window size even when one was given. A size must be joined
  // by an equals sign; in --windowed 800x600 the second argument is refused as a stray one.
  const Case cases[] = {
      {{}, Action::Play, std::nullopt, ""},
      {{"--windowed"}, Action::Play, WindowSize{1280, 720}, ""},
      {{"--windowed=800x600"}, Action::Play, WindowSize{800, 600}, ""},
      {{"--windowed=200x16384"}, Action::Play, WindowSize{200, 16384}, ""},
      {{"--windowed=800x600", "--windowed"}, Action::Play, WindowSize{1280, 720}, ""},
      {{"--help"}, Action::Help, std::nullopt, ""},
      {{"-h"}, Action::Help, std::nullopt, ""},
      {{"--windowed", "--help", "--version"}, Action::Help, std::nullopt, ""},
      {{"--version"}, Action::Version, std::nullopt, ""},
      {{"--version", "--windowed=640x360"}, Action::Version, std::nullopt, ""},
      // Refused: the first argument not understood decides, also before --help.
      {{"--fullscreen"}, Action::Fail, std::nullopt, "unknown option '--fullscreen'"},
      {{"--help", "-x"}, Action::Fail, std::nullopt, "unknown option '-x'"},
      {{"--windowedx"}, Action::Fail, std::nullopt, "unknown option '--windowedx'"},
      {{"--Windowed"}, Action::Fail, std::nullopt, "unknown option"},
      {{"--windowed", "800x600"}, Action::Fail, std::nullopt, "unexpected argument '800x600'"},
      {{"show.mp4"}, Action::Fail, std::nullopt, "unexpected argument"},
      {{""}, Action::Fail, std::nullopt, "unexpected argument ''"},
      {{"--windowed="}, Action::Fail, std::nullopt, "--windowed needs WIDTHxHEIGHT"},
      {{"--windowed=800"}, Action::Fail, std::nullopt, "'--windowed=800'"},
      {{"--windowed=800x"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=x600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=800X600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=0x600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=800x199"}, Action::Fail, std::nullopt, "sides from 200 to 16384"},
      {{"--windowed=800x16385"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=-800x600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=+800x600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=800x600x2"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed= 800x600"}, Action::Fail, std::nullopt, "--windowed needs"},
      {{"--windowed=99999999999x600"}, Action::Fail, std::nullopt, "--windowed needs"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Brackets show where each argument begins and ends, so an empty argument prints as [] and an
    // empty command line prints nothing.
    for (auto argument : c.arguments) shown += "[" + std::string(argument) + "]";
    const CommandLine line = parseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action) << shown;
    EXPECT_EQ(line.windowed, c.windowed) << shown;
    if (c.action == Action::Fail) {
      EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << shown << ": " << line.error;
      EXPECT_EQ(line.error.find('\n'), std::string::npos) << shown;
    } else {
      EXPECT_EQ(line.error, "") << shown;
    }
  }
}

TEST(CommandLine, ReadsScaleMonitorAndMuteAndHandsThePageItsShare) {
  // The scale, monitor and query columns are compared only when refusal is empty; in the other
  // rows they are fillers.
  struct Row {
    std::vector<std::string_view> arguments;
    std::optional<double> scale;
    std::optional<int> monitor;
    std::string_view query;    // what the page is given
    std::string_view refusal;  // a part of the error, or empty when accepted
  };
  // A scale of 1 is kept in the result but left out of the query, and the monitor is not passed to
  // the page. The query holds the number as parsed, not as typed: .75 becomes ?scale=0.75. Both
  // 0.25 and 1 are accepted. Signs and exponents are refused even where the value would fit, as
  // with 5e-1, which is 0.5.
  const Row rows[] = {
      {{}, std::nullopt, std::nullopt, "", ""},
      {{"--scale=0.5"}, 0.5, std::nullopt, "?scale=0.5", ""},
      {{"--scale=0.25", "--mute"}, 0.25, std::nullopt, "?scale=0.25&mute", ""},
      {{"--scale=1"}, 1.0, std::nullopt, "", ""},
      {{"--scale=.75"}, 0.75, std::nullopt, "?scale=0.75", ""},
      {{"--mute", "--mute"}, std::nullopt, std::nullopt, "?mute", ""},
      {{"--monitor=0"}, std::nullopt, 0, "", ""},
      {{"--monitor=2", "--windowed"}, std::nullopt, 2, "", ""},
      {{"--scale=0.2"}, std::nullopt, std::nullopt, "", "--scale needs a number from 0.25 to 1, got '--scale=0.2'"},
      {{"--scale=1.01"}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale=-0.5"}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale=+0.5"}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale=5e-1"}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale=nan"}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale="}, std::nullopt, std::nullopt, "", "from 0.25 to 1"},
      {{"--scale"}, std::nullopt, std::nullopt, "", "--scale needs a number"},
      {{"--scale", "0.5"}, std::nullopt, std::nullopt, "", "--scale needs a number"},
      {{"--monitor"}, std::nullopt, std::nullopt, "", "--monitor needs a monitor number"},
      {{"--monitor=-1"}, std::nullopt, std::nullopt, "", "--monitor needs"},
      {{"--monitor=one"}, std::nullopt, std::nullopt, "", "--monitor needs"},
      {{"--monitor=99999999999"}, std::nullopt, std::nullopt, "", "--monitor needs"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (auto argument : row.arguments) shown += "[" + std::string(argument) + "]";
    const CommandLine line = parseCommandLine(row.arguments);
    if (row.refusal.empty()) {
      EXPECT_EQ(line.action, Action::Play) << shown << ": " << line.error;
      EXPECT_EQ(line.scale, row.scale) << shown;
      EXPECT_EQ(line.monitor, row.monitor) << shown;
      EXPECT_EQ(entryQuery(line), row.query) << shown;
    } else {
      EXPECT_EQ(line.action, Action::Fail) << shown;
      EXPECT_NE(line.error.find(row.refusal), std::string::npos) << shown << ": " << line.error;
    }
  }
}

TEST(CommandLine, NumbersMonitorsFromThePrimary) {
  struct Row {
    int requested, count, primary;
    std::optional<int> chosen;
  };
  // The result is an index in the display's own order, where number 0 is the primary and the rest
  // follow without it: with three monitors and primary 2, numbers 0, 1 and 2 give indexes 2, 0 and
  // 1. A number outside 0 to count - 1 gives no monitor instead of falling back to the primary.
  for (const Row& row : std::initializer_list<Row>{
           {0, 1, 0, 0},
           {0, 1, -1, 0},             // no primary marked: the first
           {1, 1, 0, std::nullopt},   // only one monitor
           {0, 3, 2, 2},              // the primary first
           {1, 3, 2, 0},              // then the others in the display's order
           {2, 3, 2, 1},
           {1, 3, 0, 1},
           {2, 3, 1, 2},
           {3, 3, 1, std::nullopt},
           {-1, 3, 1, std::nullopt},
           {0, 0, -1, std::nullopt},  // no monitor at all
       }) {
    EXPECT_EQ(displayMonitor(row.requested, row.count, row.primary), row.chosen)
        << row.requested << " of " << row.count << ", primary " << row.primary;
  }
}

TEST(CommandLine, HelpNamesEveryOptionAndKey) {
  const std::string usage = usageText();
  // The synopsis, wrapped between options.
  std::string synopsis = usage.substr(0, usage.find("\n\n"));
  // Each round joins one wrapped line: the newline and all but one of the spaces after it go. With
  // the newline at 10 and text from 18, seven characters are erased and the space at 17 stays.
  for (std::size_t at; (at = synopsis.find("\n ")) != std::string::npos;) synopsis.erase(at, synopsis.find_first_not_of(' ', at + 1) - at - 1);
  EXPECT_EQ(synopsis, "usage: " + synopsisText()) << usage;
  EXPECT_TRUE(synopsisText().starts_with("velvor [--windowed[=WIDTHxHEIGHT]] [--scale=S] [--monitor=N] [--mute] [--help]"));
  for (const char* part : {"--windowed[=WIDTHxHEIGHT]", "1280x720", "--scale=S", "--monitor=N", "--mute",
                           "--help, -h", "--version", "Escape", "Space, 0", "c ", "p ", "m ", "F1 "}) {
    EXPECT_NE(usage.find(part), std::string::npos) << part;
  }
}

// The help's two columns: each row's text, wrapped, comes back whole when its
// lines are joined, no line is wider than 79 columns, and the texts start in
// one column per section.
TEST(CommandLine, HelpRowsAreAlignedAndWrappedWithoutLoss) {
  std::vector<std::string> lines;
  const std::string usage = usageText();
  // Relies on the text ending with a newline: then the last end + 1 equals the size and the loop
  // stops.
  for (size_t start = 0, end; start < usage.size(); start = end + 1) {
    end = usage.find('\n', start);
    lines.push_back(usage.substr(start, end - start));
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

  // Sets column to where the row's text starts and returns that text with its wrapped lines
  // joined. A missing row returns a message, which then shows up in the failed comparison.
  auto rowText = [&](const std::string& label, size_t& column) {
    // The two spaces after the label keep it from matching a row whose label only begins the same
    // way, as --help would against --help, -h.
    const std::string head = "  " + label + "  ";
    auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); });
    if (line == lines.end()) return std::string("(no row for " + label + ")");
    // head.size() - 2 is the position just after the label, 8 for --mute. The search skips the
    // padding from there, however wide it is.
    column = line->find_first_not_of(' ', head.size() - 2);
    std::string text = line->substr(column);
    // A continuation line is indented exactly to the text column. The next row starts at column 2
    // and a blank line has no text, so either ends the row.
    while (++line != lines.end() && line->size() > column && line->find_first_not_of(' ') == column) {
      text += " " + line->substr(column);
    }
    return text;
  };
  std::set<size_t> optionColumns, keyColumns;
  for (const OptionHelp& option : kOptions) {
    size_t column = 0;
    EXPECT_EQ(rowText(optionLabel(option), column), option.description);
    optionColumns.insert(column);
  }
  for (const KeyHelp& key : kKeys) {
    size_t column = 0;
    EXPECT_EQ(rowText(std::string(key.keys), column), key.action);
    keyColumns.insert(column);
  }
  // One element in the set means that each row's text began at the same position; the two sections
  // may differ from each other.
  EXPECT_EQ(optionColumns.size(), 1u);
  EXPECT_EQ(keyColumns.size(), 1u);
}

// A value-less option is one row of the table: the parser takes it by name or
// alias, once, and still refuses what no row names.
TEST(CommandLine, AValueLessRowIsAnOptionWithoutParsingOfItsOwn) {
  std::vector<OptionHelp> rows(kOptions.begin(), kOptions.end());
  // The empty value text makes this an option that takes no value; -p is its alias.
  rows.push_back({"--paused", "-p", "", false, "start paused"});
  rows.push_back({"--mute", "", "", false, "start without sound"});
  const std::vector<std::string_view> both{"--paused", "--mute"};
  EXPECT_EQ(parseCommandLine({"--mute"}, rows).flags, std::vector<std::string_view>{"--mute"});
  // The alias is reported under the full name, and giving the option again by name adds no second
  // entry.
  EXPECT_EQ(parseCommandLine({"-p", "--mute", "--paused", "--windowed"}, rows).flags, both);
  EXPECT_EQ(parseCommandLine({"-p", "--mute", "--windowed"}, rows).windowed, kDefaultWindowedSize);
  EXPECT_EQ(parseCommandLine({"--paused", "--help"}, rows).action, CommandLine::Action::Help);
  // In turn: a value on a value-less option, another letter case, an alias no row has, and a name
  // cut short.
  for (const std::string_view refusedArgument : {"--paused=1", "--Mute", "-m", "--pause"}) {
    EXPECT_EQ(parseCommandLine({refusedArgument}, rows).action, CommandLine::Action::Fail) << refusedArgument;
  }
}

// Every option the help documents is one the parser takes.
TEST(CommandLine, EveryDocumentedOptionIsUnderstood) {
  for (const OptionHelp& option : kOptions) {
    std::vector<std::string> spellings{std::string(option.name)};
    if (!option.alias.empty()) spellings.emplace_back(option.alias);
    // A sample value per placeholder; a new kind of value needs one here.
    const std::map<std::string_view, std::string_view> samples{{"WIDTHxHEIGHT", "640x360"}, {"S", "0.5"}, {"N", "0"}};
    if (!option.value.empty()) {
      const auto sample = samples.find(option.value);
      if (sample == samples.end()) {
        ADD_FAILURE() << "no sample value for " << option.value;
        continue;
      }
      // An option with a required value is refused when bare, so its plain spellings are not
      // tried: --scale is tested only as --scale=0.5, while --windowed is tested both with and
      // without a size.
      if (!option.valueOptional) spellings.clear();
      spellings.push_back(std::string(option.name) + "=" + std::string(sample->second));
    }
    for (const std::string& spelling : spellings) {
      EXPECT_NE(parseCommandLine({spelling}).action, CommandLine::Action::Fail) << spelling;
    }
  }
}

TEST(CommandLine, VersionNamesTheRevisionOrSaysItIsUnknown) {
  EXPECT_EQ(versionText("0.1.0", "5cd2d7b"), "velvor 0.1.0 (revision 5cd2d7b)\n");
  EXPECT_EQ(versionText("0.1.0", ""), "velvor 0.1.0 (revision unknown)\n");
}

TEST(CommandLine, AWindowedSizeMakesAFixedDecoratedWindow) {
  HostWindowSettings settings;
  // Set to the opposite of what is wanted, so the check below shows that applyWindowedSize itself
  // turns decorations on.
  settings.decorations = false;
  applyWindowedSize(settings, {640, 360});
  EXPECT_FALSE(settings.fullscreen);
  EXPECT_TRUE(settings.decorations);
  EXPECT_FALSE(settings.resizable);
  EXPECT_EQ(settings.width, 640);
  EXPECT_EQ(settings.height, 360);
}

}  // namespace
}  // namespace velvor
