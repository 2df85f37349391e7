#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velvor {

// Longest text of one console line on standard output, in bytes after
// escaping; a longer text is cut and ends with kConsoleCutMarker.
inline constexpr std::size_t kMaxConsoleTextBytes = 16 * 1024;
inline constexpr std::string_view kConsoleCutMarker = " [cut]";

// One message of the page's console as one line of standard output (without
// the line feed): "[page error] " for uncaught errors and rejections,
// "[console] " for every other level, then the text escaped (escapeText) so
// that one message is always one line.
std::string formatConsoleLine(std::string_view level, std::string_view text);

}  // namespace velvor
