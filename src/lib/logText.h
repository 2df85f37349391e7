#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace velvor {

// Makes untrusted text safe for a line-oriented log: a backslash becomes
// "\\"; line feed, carriage return and tab become "\n", "\r", "\t"; every
// other control character (C0, DEL, C1, U+2028, U+2029) and every
// bidirectional format character (U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069) becomes "\u" and four hex digits; a byte that is not part
// of valid UTF-8 becomes "\x" and two hex digits. Stops before the escaped
// text would exceed maxBytes, never inside an escape or a character; `cut`
// tells whether it stopped early.
std::string escapeText(std::string_view text, std::size_t maxBytes = std::numeric_limits<std::size_t>::max(),
                       bool* cut = nullptr);

// The first `count` characters of UTF-8 text (a byte that is not valid UTF-8
// counts as one character).
std::string_view firstCharacters(std::string_view text, std::size_t count);

}  // namespace velvor
