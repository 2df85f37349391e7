#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velvor {

// What asks to be navigated: a frame of the window (the top frame or a
// sub-frame) or a new window.
enum class NavigationKind { Frame, NewWindow };

struct NavigationDecision {
  bool allowed = false;
  std::string logLine;  // the line to log when refused; empty when allowed
};

// Longest part of a refused address that is logged, in characters.
inline constexpr std::size_t kMaxLoggedAddressCharacters = 200;

// Frames may only show the local page; no new window is ever opened. A
// refusal is logged as "navigation refused: " and the address, cut to
// kMaxLoggedAddressCharacters and with control characters escaped.
NavigationDecision decideNavigation(std::string_view address, NavigationKind kind);

}  // namespace velvor
