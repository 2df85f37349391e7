#pragma once

#include <optional>
#include <string_view>

namespace velvor {

// The parent's process id from the text of /proc/<pid>/status (its "PPid:"
// line); nothing when the text holds no such line.
std::optional<int> parentProcessId(std::string_view statusText);

}  // namespace velvor
