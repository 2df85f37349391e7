#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pageStore.h"
#include "permissionTable.h"

namespace velvor {

struct HostWindowSettings {
  std::string label = "main";
  bool createdAtStartup = true;
  std::string entryDocument = "index.html";
  std::string title = "velvor";
  bool fullscreen = true;
  // The monitor full screen is on: 0 the primary, then the others in the display's order.
  int monitor = 0;
  int width = 1920;
  int height = 1080;
  bool resizable = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  bool decorations = true;
  bool alwaysOnTop = false;
  bool transparent = false;
};

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};

struct HostContext {
  std::string productName;
  SemanticVersion version;
  std::string identifier;
  std::vector<HostWindowSettings> windows;
  std::shared_ptr<const PageStore> pageStore;
  PermissionTable permissions;
  std::vector<std::uint8_t> windowIcon;  // 32 x 32 RGBA
};

// Parses "major.minor.patch"; throws std::invalid_argument otherwise.
SemanticVersion parseSemanticVersion(const std::string& text);

// The start-up record of this program around the given page store.
HostContext buildHostContext(std::shared_ptr<const PageStore> pageStore);

}  // namespace velvor
