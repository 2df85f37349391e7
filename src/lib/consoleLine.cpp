/*
 * Turns one JSON message from the page into one printable line. consoleLineFor first runs the raw
 * text through replaceLoneSurrogateEscapes, since the parser would otherwise refuse the whole
 * message, then parses it and hands the fields to droppedMessagesLine or formatConsoleLine.
 * Nothing here keeps state between calls.
 */
#include "consoleLine.h"

#include <nlohmann/json.hpp>

#include "logText.h"

namespace velvor {
namespace {

// The value of a "\uXXXX" escape at `at` (which points at the backslash), or
// nothing when there is none there.
std::optional<unsigned> unicodeEscapeAt(std::string_view json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char c = json[i];
    unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                            : 16u;
    if (digit == 16) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xd800 && unit <= 0xdbff; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xdc00 && unit <= 0xdfff; }

}  // namespace

std::string formatConsoleLine(std::string_view level, std::string_view text) {
  bool failure = level == "pageerror" || level == "unhandledrejection";
  bool cut = false;
  std::string line = failure ? "[page error] " : "[console] ";
  line += escapeText(text, kMaxConsoleTextBytes, &cut);
  if (cut) line += kConsoleCutMarker;
  return line;
}

std::string droppedMessagesLine(std::uint64_t count) {
  return "[console] " + std::to_string(count) + " messages dropped";
}

std::string replaceLoneSurrogateEscapes(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  std::size_t at = 0;
  while (at < json.size()) {
    // Backslashes occur only in strings; each one begins an escape.
    if (json[at] != '\\' || at + 1 >= json.size()) {
      out += json[at++];
      continue;
    }
    auto unit = unicodeEscapeAt(json, at);
    if (!unit) {
      out.append(json.substr(at, 2));
      at += 2;
    } else if (isHighSurrogate(*unit)) {
      auto next = unicodeEscapeAt(json, at + 6);
      if (next && isLowSurrogate(*next)) {
        out.append(json.substr(at, 12));
        at += 12;
      } else {
        out += "\\ufffd";
        at += 6;
      }
    } else {
      out += isLowSurrogate(*unit) ? std::string_view("\\ufffd") : json.substr(at, 6);
      at += 6;
    }
  }
  return out;
}

std::optional<std::string> consoleLineFor(std::string_view message) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // ends at the next check.
  auto parsed = nlohmann::json::parse(replaceLoneSurrogateEscapes(message), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto dropped = parsed.find("dropped");
  if (dropped != parsed.end()) {
    // A negative or fractional count is refused, without falling back to "level" and "text".
    if (!dropped->is_number_unsigned()) return std::nullopt;
    return droppedMessagesLine(dropped->get<std::uint64_t>());
  }
  auto level = parsed.find("level");
  auto text = parsed.find("text");
  if (level == parsed.end() || !level->is_string() || text == parsed.end() || !text->is_string()) return std::nullopt;
  return formatConsoleLine(level->get_ref<const std::string&>(), text->get_ref<const std::string&>());
}

}  // namespace velvor
