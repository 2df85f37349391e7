/*
 * Tests the generated documents in two ways. The manual page is formatted by groff, run as a child
 * process, and the visible text is searched for the entries of the same tables the page is made
 * from. The escaping functions and the metainfo template are compared with exact strings, and
 * inputs they refuse must throw.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "commandLineHelp.h"
#include "manPage.h"

namespace velvor::docs {
namespace {

// Returns only what the command wrote to standard output; a caller that wants the errors too adds
// 2>&1. The pipe is closed when the pointer goes out of scope.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while (pipe && (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
  return output;
}

// Runs of white space as one space, as a reader sees running text.
std::string squeezed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\n' || c == '\t';
    // Skips white space at the very start and after a space already written, so " a \n b" becomes
    // "a b".
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

TEST(RoffText, EscapesWhatTroffWouldReadAsMarkup) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"--windowed", "\\-\\-windowed"},
      {"a\\b", "a\\eb"},
      {".start", "\\&.start"},
      {"'quoted'", "\\&'quoted'"},
      {"mid.dle 'x'", "mid.dle 'x'"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(roffText(text), escaped) << text;
  EXPECT_THROW(roffText("two\nlines"), std::invalid_argument);
}

// The page as man(1) formats it: no warning from groff, and every option and
// key of the help with its text.
TEST(ManPage, FormatsWithoutWarningsAndHoldsEveryOptionAndKey) {
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("docgen_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "velvor.1";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // groff opens the file.
  std::ofstream(file) << manPage("1.2.3", "2026-12-17", "a show -- with hyphens");
  // With -z groff prints no page, so the output holds nothing but its diagnostics.
  const std::string warnings = run("LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 '" + file.string() + "' 2>&1");
  // ASCII output turns escaped hyphens back into plain ones, -P-cbou drops the bold and underline
  // sequences, and the 400-character line keeps long texts from being broken or hyphenated.
  // Otherwise the searches below would miss them.
  const std::string text =
      squeezed(run("LC_ALL=C.UTF-8 groff -man -Tascii -P-cbou -rLL=400n '" + file.string() + "' 2>/dev/null"));
  std::filesystem::remove_all(dir);

  EXPECT_EQ(warnings, "");
  EXPECT_NE(text.find("velvor - a show -- with hyphens"), std::string::npos) << text;
  EXPECT_NE(text.find("velvor 1.2.3 2026-12-17"), std::string::npos) << text;
  EXPECT_NE(text.find(squeezed(std::string(kProgramDescription))), std::string::npos) << text;
  EXPECT_NE(text.find(synopsisText()), std::string::npos) << text;
  for (const OptionHelp& option : kOptions) {
    // Label and description must stand next to each other, which also shows that each text follows
    // its own option.
    EXPECT_NE(text.find(optionLabel(option) + " " + std::string(option.description)), std::string::npos)
        << optionLabel(option) << " in:\n" << text;
  }
  for (const KeyHelp& key : kKeys) {
    EXPECT_NE(text.find(std::string(key.keys) + " " + std::string(key.action)), std::string::npos) << key.keys;
  }
}

TEST(Metainfo, FillsTheVersionTheDateAndOneItemPerKey) {
  const std::string filled = metainfo(
      "<r version=\"@VERSION@\" date=\"@DATE@\"/>\n<ul>\n    @KEYS@\n</ul>\n", "1.2.3", "2026-12-17");
  std::string items;
  for (const KeyHelp& key : kKeys) {
    // The four spaces repeat the indentation of @KEYS@ in the template above.
    items += "    <li>" + xmlText(key.keys) + ": " + xmlText(key.action) + "</li>\n";
  }
  EXPECT_EQ(filled, "<r version=\"1.2.3\" date=\"2026-12-17\"/>\n<ul>\n" + items + "</ul>\n");
  EXPECT_EQ(xmlText("a<b & \"c\" 'd'>"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;");
  EXPECT_THROW(metainfo("<ul></ul>", "1", "2"), std::invalid_argument);
}

}  // namespace
}  // namespace velvor::docs
