#include "logText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace velvor {
namespace {

// Length of the valid UTF-8 sequence at the start of text and its code point,
// or 0 when the first byte does not begin one.
std::size_t utf8Sequence(std::string_view text, char32_t& codePoint) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || text.size() < length) return 0;
  char32_t value = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3f);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff) return 0;
  codePoint = value;
  return length;
}

// Control characters, the line and paragraph separators, and the format
// characters that reorder text (bidirectional marks, embeddings, overrides
// and isolates): written as escapes, so a line shows what it holds.
bool needsEscape(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

std::string hexEscape(const char* form, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, form, value);
  return buffer;
}

}  // namespace

std::string escapeText(std::string_view text, std::size_t maxBytes, bool* cut) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes));
  if (cut) *cut = false;
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = utf8Sequence(text, c);
    std::string piece;
    if (length == 0) {
      piece = hexEscape("\\x%02x", static_cast<std::uint8_t>(text[0]));
      length = 1;
    } else if (c == '\\') {
      piece = "\\\\";
    } else if (c == '\n') {
      piece = "\\n";
    } else if (c == '\r') {
      piece = "\\r";
    } else if (c == '\t') {
      piece = "\\t";
    } else if (needsEscape(c)) {
      piece = hexEscape("\\u%04x", static_cast<unsigned>(c));
    } else {
      piece = text.substr(0, length);
    }
    if (out.size() + piece.size() > maxBytes) {
      if (cut) *cut = true;
      break;
    }
    out += piece;
    text.remove_prefix(length);
  }
  return out;
}

std::string_view firstCharacters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < count && at < text.size(); ++n) {
    char32_t c = 0;
    std::size_t length = utf8Sequence(text.substr(at), c);
    at += length == 0 ? 1 : length;
  }
  return text.substr(0, at);
}

}  // namespace velvor
