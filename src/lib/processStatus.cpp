/*
 * Walks the text line by line to the first one that starts with "PPid:" and reads the number
 * behind it.
 */
#include "processStatus.h"

#include <charconv>

namespace velvor {

std::optional<int> parentProcessId(std::string_view statusText) {
  constexpr std::string_view kField = "PPid:";
  std::size_t at = 0;
  while (at < statusText.size()) {
    std::size_t end = statusText.find('\n', at);
    std::string_view line = statusText.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (line.starts_with(kField)) {
      line.remove_prefix(kField.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      int pid = 0;
      auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
      // The number must fill the rest of the line: "12x", an empty value, a negative or an int
      // overflow gives nothing, and no later line is tried.
      if (error != std::errc() || rest != line.data() + line.size() || pid < 0) return std::nullopt;
      return pid;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace velvor
