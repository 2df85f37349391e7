/*
 * Checks z85Encode on fixed vectors and on a length it refuses, then the length, freshness and
 * matching of InvokeKey's text.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "invokeKey.h"
#include "z85.h"

namespace velvor {
namespace {

TEST(Z85, EncodesKnownVectors) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // ZeroMQ's reference
      {{0, 0, 0, 0}, "00000"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
      {{}, ""},
  };
  // The result is an optional, and an empty optional equals no string, so empty input must give an
  // empty string, not a refusal.
  for (const auto& c : cases) EXPECT_EQ(z85Encode(c.bytes), c.text);
}

TEST(Z85, RefusesLengthsThatAreNotWholeGroups) {
  // One byte is left over after a group of four.
  std::vector<std::uint8_t> bytes(5, 1);
  EXPECT_FALSE(z85Encode(bytes).has_value());
}

TEST(InvokeKey, IsTwentyZ85CharactersAndFreshEachLaunch) {
  auto first = InvokeKey::generate();
  auto second = InvokeKey::generate();
  EXPECT_EQ(first.text().size(), 20u);
  EXPECT_NE(first.text(), second.text());
  EXPECT_TRUE(first.matches(first.text()));
  EXPECT_FALSE(first.matches(second.text()));
  EXPECT_FALSE(first.matches(""));
  // A correct beginning is not enough: 19 characters fail, and so do 21.
  EXPECT_FALSE(first.matches(first.text().substr(0, 19)));
  EXPECT_FALSE(first.matches(first.text() + "x"));
}

}  // namespace
}  // namespace velvor
