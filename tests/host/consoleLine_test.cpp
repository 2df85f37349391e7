#include <gtest/gtest.h>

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
  };
  for (const auto& c : cases) EXPECT_EQ(formatConsoleLine(c.level, c.text), c.line) << c.text;
}

TEST(ConsoleLine, LongTextIsCutAtACharacterWithAMarker) {
  const std::string prefix = "[console] ";
  const std::string exact(kMaxConsoleTextBytes, 'a');
  EXPECT_EQ(formatConsoleLine("log", exact), prefix + exact);
  EXPECT_EQ(formatConsoleLine("log", exact + "b"), prefix + exact + std::string(kConsoleCutMarker));

  // Neither a character nor an escape is split at the cut.
  const std::string euros = std::string(kMaxConsoleTextBytes - 2, 'a') + "\xe2\x82\xac";
  EXPECT_EQ(formatConsoleLine("log", euros),
            prefix + std::string(kMaxConsoleTextBytes - 2, 'a') + std::string(kConsoleCutMarker));
  const std::string feeds = std::string(kMaxConsoleTextBytes - 1, 'a') + "\n";
  EXPECT_EQ(formatConsoleLine("log", feeds),
            prefix + std::string(kMaxConsoleTextBytes - 1, 'a') + std::string(kConsoleCutMarker));

  const std::string huge(1 << 20, '\n');
  auto line = formatConsoleLine("log", huge);
  EXPECT_LE(line.size(), prefix.size() + kMaxConsoleTextBytes + kConsoleCutMarker.size());
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(LogText, FirstCharactersCountsCharactersNotBytes) {
  EXPECT_EQ(firstCharacters("abc", 2), "ab");
  EXPECT_EQ(firstCharacters("abc", 10), "abc");
  EXPECT_EQ(firstCharacters("\xc3\xa9\xc3\xa9x", 2), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(firstCharacters("\xff\xfe" "ab", 3), "\xff\xfe" "a");
  EXPECT_EQ(firstCharacters("\xe2\x82", 1), "\xe2");
}

}  // namespace
}  // namespace velvor
