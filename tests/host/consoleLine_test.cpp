/*
 * Checks how text from the page becomes single console lines. consoleLineFor reads one relay
 * message as JSON and gives either a finished line or nothing. formatConsoleLine picks the prefix
 * from the level, escapes what could break or reorder the line, and cuts it at
 * kMaxConsoleTextBytes. firstCharacters, tested last, cuts text by characters instead of bytes.
 */
#include <gtest/gtest.h>

#include <optional>

#include "consoleLine.h"
#include "logText.h"

namespace velvor {
namespace {

using namespace std::string_literals;

TEST(ConsoleLine, OneMessageIsOneSafeLine) {
  struct Case {
    std::string level;
    std::string text;
    std::string line;
  };
  // Levels are matched by exact case, so PAGEERROR gets the ordinary prefix. A backslash is
  // doubled, which keeps a real newline, shown as \n, apart from a typed backslash and n. Bytes
  // that are not valid UTF-8 are shown one by one: the encoded surrogate ed a0 80 gives three \x
  // escapes. The s suffix on one literal keeps the text after its NUL.
  const Case cases[] = {
      {"log", "Key pressed: a", "[console] Key pressed: a"},
      {"warn", "", "[console] "},
      {"pageerror", "TypeError: x", "[page error] TypeError: x"},
      {"unhandledrejection", "no", "[page error] no"},
      {"PAGEERROR", "spoof", "[console] spoof"},
      {"log", "{\ntime: 1,\n}", "[console] {\\ntime: 1,\\n}"},
      {"log", "a\r\n[page error] forged", "[console] a\\r\\n[page error] forged"},
      {"log", "tab\there", "[console] tab\\there"},
      {"log", "back\\slash", "[console] back\\\\slash"},
      {"log", "nul\0bell\x07 esc\x1b[2J del\x7f"s,
       "[console] nul\\u0000bell\\u0007 esc\\u001b[2J del\\u007f"},
      {"log", "c1 \xc2\x85 ls \xe2\x80\xa8 ps \xe2\x80\xa9", "[console] c1 \\u0085 ls \\u2028 ps \\u2029"},
      {"log", "utf-8 stays: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
       "[console] utf-8 stays: \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
      {"log", "bad \xff \xc0\xaf \xed\xa0\x80 \xe2\x82", "[console] bad \\xff \\xc0\\xaf \\xed\\xa0\\x80 \\xe2\\x82"},
      // Format characters that would reorder the rest of the line.
      {"log", "lrm \xe2\x80\x8e rlm \xe2\x80\x8f", "[console] lrm \\u200e rlm \\u200f"},
      {"log", "rlo \xe2\x80\xae}gnp.exe", "[console] rlo \\u202e}gnp.exe"},
      {"log", "\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "[console] \\u202a\\u202b\\u202c\\u202d"},
      {"log", "\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "[console] \\u2066\\u2067\\u2068\\u2069"},
      // Their neighbours stay as they are.
      {"log", "zwj \xe2\x80\x8d nnbsp \xe2\x80\xaf wj \xe2\x81\xa0 fsi-1 \xe2\x81\xa5",
       "[console] zwj \xe2\x80\x8d nnbsp \xe2\x80\xaf wj \xe2\x81\xa0 fsi-1 \xe2\x81\xa5"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatConsoleLine(c.level, c.text), c.line) << c.text;
}

TEST(ConsoleLine, LongTextIsCutAtACharacterWithAMarker) {
  const std::string prefix = "[console] ";
  const std::string exact(kMaxConsoleTextBytes, 'a');
  EXPECT_EQ(formatConsoleLine("log", exact), prefix + exact);
  // The marker is added on top of the cap, not taken out of it; text of exactly the cap gets none.
  EXPECT_EQ(formatConsoleLine("log", exact + "b"), prefix + exact + std::string(kConsoleCutMarker));

  // Neither a character nor an escape is split at the cut.
  const std::string euros = std::string(kMaxConsoleTextBytes - 2, 'a') + "\xe2\x82\xac";
  // The text is one byte over the cap, and a cut there would leave two of the euro sign's three
  // bytes, so the whole sign goes.
  EXPECT_EQ(formatConsoleLine("log", euros),
            prefix + std::string(kMaxConsoleTextBytes - 2, 'a') + std::string(kConsoleCutMarker));
  const std::string feeds = std::string(kMaxConsoleTextBytes - 1, 'a') + "\n";
  // The cap counts escaped bytes: the newline becomes two characters, and after the cap less one
  // that is one too many.
  EXPECT_EQ(formatConsoleLine("log", feeds),
            prefix + std::string(kMaxConsoleTextBytes - 1, 'a') + std::string(kConsoleCutMarker));

  const std::string huge(1 << 20, '\n');
  auto line = formatConsoleLine("log", huge);
  EXPECT_LE(line.size(), prefix.size() + kMaxConsoleTextBytes + kConsoleCutMarker.size());
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(ConsoleLine, EachRelayMessageIsOneLineOrNothing) {
  struct Case {
    std::string message;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {R"({"level":"log","text":"hello"})", "[console] hello"},
      {R"({"level":"pageerror","text":"Error: x\n@velvor://localhost/a.js:1:2"})",
       "[page error] Error: x\\n@velvor://localhost/a.js:1:2"},
      {R"({"dropped":12})", "[console] 12 messages dropped"},
      // A lone surrogate is read as U+FFFD; pairs stay pairs.
      {R"({"level":"log","text":"a\ud800b"})", "[console] a\xef\xbf\xbd" "b"},
      {R"({"level":"log","text":"\udc00"})", "[console] \xef\xbf\xbd"},
      {R"({"level":"log","text":"\ud800\ud800\udc00"})", "[console] \xef\xbf\xbd\xf0\x90\x80\x80"},
      {R"({"level":"log","text":"end \ud83c"})", "[console] end \xef\xbf\xbd"},
      {R"({"level":"log","text":"\ud83c\udfb5 \uD83C\uDFB5"})", "[console] \xf0\x9f\x8e\xb5 \xf0\x9f\x8e\xb5"},
      // An escaped backslash before "ud800" is no escape of a surrogate.
      {R"({"level":"log","text":"\\ud800"})", "[console] \\\\ud800"},
      {R"({"level":"log","text":"\ud800\n"})", "[console] \xef\xbf\xbd\\n"},
      // Anything else is nothing to write.
      {R"({"level":"log"})", std::nullopt},
      {R"({"level":1,"text":"x"})", std::nullopt},
      {R"({"dropped":-1})", std::nullopt},
      {R"({"dropped":"3"})", std::nullopt},
      {R"(["log","x"])", std::nullopt},
      {R"({"level":"log","text":"x)", std::nullopt},
      {R"({"level":"log","text":"\u12"})", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(consoleLineFor(c.message), c.line) << c.message;
}

TEST(LogText, FirstCharactersCountsCharactersNotBytes) {
  EXPECT_EQ(firstCharacters("abc", 2), "ab");
  EXPECT_EQ(firstCharacters("abc", 10), "abc");
  EXPECT_EQ(firstCharacters("\xc3\xa9\xc3\xa9x", 2), "\xc3\xa9\xc3\xa9");
  // A byte that belongs to no valid sequence counts as one character, so the three characters here
  // are ff, fe and a.
  EXPECT_EQ(firstCharacters("\xff\xfe" "ab", 3), "\xff\xfe" "a");
  EXPECT_EQ(firstCharacters("\xe2\x82", 1), "\xe2");
}

}  // namespace
}  // namespace velvor
