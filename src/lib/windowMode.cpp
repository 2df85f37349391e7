/*
 * Maps key presses to host actions and computes where the window goes in either mode.
 */
#include "windowMode.h"

#include <algorithm>

namespace velvor {

HostKey hostKeyFor(std::string_view keyName, bool commandModifier) {
  if (commandModifier) return HostKey::None;
  if (keyName == "F11" || keyName == "f") return HostKey::ToggleFullScreen;
  return HostKey::None;
}

WindowSize windowedSizeOf(const HostWindowSettings& settings) {
  if (settings.fullscreen) return kDefaultWindowedSize;
  return WindowSize{settings.width, settings.height};
}

WindowPlacement placementFor(bool fullScreen, const HostWindowSettings& settings, ScreenArea monitor) {
  if (fullScreen) return WindowPlacement{.fullScreen = true, .decorated = false, .area = monitor};
  const WindowSize size = windowedSizeOf(settings);
  // A 1280-wide window on a 1920-wide monitor starts 320 from its left edge; a wider window would
  // give a negative offset, so it is held at 0.
  const int x = monitor.x + std::max(0, (monitor.width - size.width) / 2);
  const int y = monitor.y + std::max(0, (monitor.height - size.height) / 2);
  return WindowPlacement{.fullScreen = false, .decorated = settings.decorations, .area = {x, y, size.width, size.height}};
}

}  // namespace velvor
