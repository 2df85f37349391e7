#pragma once

#include <string_view>

namespace velvor {

// Filled in at build time: the project's version, and the source revision
// the executable was built from (empty when the sources were no checkout).
std::string_view buildVersion();
std::string_view sourceRevision();

}  // namespace velvor
