#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// The line that stands for console messages that were never written.
std::string droppedMessagesLine(std::uint64_t count);

// The line for one message of the console relay: a JSON object with the
// strings "level" and "text", or with the count "dropped" of messages the
// page side let go. Nothing for anything else. A lone UTF-16 surrogate
// (which JSON.stringify writes as "\udXXX" and a JSON reader refuses) is
// read as U+FFFD, so such a text is still written.
std::optional<std::string> consoleLineFor(std::string_view message);

// JSON text with every "\u" escape of an unpaired surrogate replaced by
// "\ufffd"; everything else as it was.
std::string replaceLoneSurrogateEscapes(std::string_view json);

}  // namespace velvor
