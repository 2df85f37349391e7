/*
 * Builds the start-up record from fixed values, one default window and the caller's page store.
 * The store and the icon are checked first, so a bad build stops with an exception before a record
 * exists.
 */
#include "hostContext.h"

#include <charconv>
#include <stdexcept>

#include "windowIcon.h"

namespace velvor {

SemanticVersion parseSemanticVersion(const std::string& text) {
  SemanticVersion version;
  int* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    auto [next, error] = std::from_chars(at, end, *parts[i]);
    // from_chars accepts a minus sign, hence the range check; an empty part, a leading space or a
    // number too big for int sets error.
    if (error != std::errc() || *parts[i] < 0) throw std::invalid_argument("bad version: " + text);
    at = next;
    if (i < 2) {
      if (at == end || *at != '.') throw std::invalid_argument("bad version: " + text);
      ++at;
    }
  }
  if (at != end) throw std::invalid_argument("bad version: " + text);
  return version;
}

HostContext buildHostContext(std::shared_ptr<const PageStore> pageStore) {
  if (!pageStore || !pageStore->find(PageStore::kEntryDocument)) {
    throw std::runtime_error("the page store holds no entry document");
  }
  auto icon = windowIconRgba();
  if (icon.size() != kWindowIconSize * kWindowIconSize * 4) {
    throw std::runtime_error("the window icon is not 32 x 32 RGBA");
  }
  return HostContext{
      .productName = "velvor",
      .version = parseSemanticVersion("0.1.0"),
      .identifier = "org.orbek.velvor",
      .windows = {HostWindowSettings{}},
      .pageStore = std::move(pageStore),
      .permissions = PermissionTable::standard(),
      .windowIcon = {icon.begin(), icon.end()},
  };
}

}  // namespace velvor
