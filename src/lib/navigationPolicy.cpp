/*
 * Allows a local address in a frame and refuses the rest; the address is cut before escaping, so
 * its logged form can be longer than the limit.
 */
#include "navigationPolicy.h"

#include "localOrigin.h"
#include "logText.h"

namespace velvor {

NavigationDecision decideNavigation(std::string_view address, NavigationKind kind) {
  if (kind == NavigationKind::Frame && isLocalAddress(address)) return {.allowed = true, .logLine = {}};
  return {.allowed = false,
          .logLine = "navigation refused: " + escapeText(firstCharacters(address, kMaxLoggedAddressCharacters))};
}

}  // namespace velvor
