#pragma once

#include <string_view>

namespace velvor {

// The Linux backend's scripts, embedded at build time from the .js files of
// the same names.
std::string_view bridgeRelayScript();
std::string_view pageBridgeScript();
std::string_view mediaFromBlobScript();

}  // namespace velvor
