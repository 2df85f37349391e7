#pragma once

#include <string_view>

namespace velvor {

// The origin the host serves the page from. Only documents at this origin
// are the local page: they alone get the bridge and may be navigated to.
inline constexpr std::string_view kLocalScheme = "velvor";
inline constexpr std::string_view kLocalOrigin = "velvor://localhost";
// Every address of the local page begins with this.
inline constexpr std::string_view kLocalAddressPrefix = "velvor://localhost/";

// True for an address of the local page (as the web view writes it: scheme
// and host in lower case, the path beginning with "/").
constexpr bool isLocalAddress(std::string_view address) { return address.starts_with(kLocalAddressPrefix); }

}  // namespace velvor
