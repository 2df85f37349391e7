#pragma once

#include <string_view>

#include "commandLine.h"
#include "hostContext.h"

namespace velvor {

// Full screen and the normal window, as the host switches between them on
// F11 and "f". The page never sees those keys.

// What a key press on the window means to the host itself.
enum class HostKey { None, ToggleFullScreen };

// `keyName` as the toolkit names the key's symbol ("F11", "f", "F" with
// Shift); `commandModifier` is Control, Alt or Super held with it.
HostKey hostKeyFor(std::string_view keyName, bool commandModifier);

// A rectangle of the screen, in logical pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenArea&) const = default;
};

// Where the window goes and how it looks.
struct WindowPlacement {
  bool fullScreen = false;
  // Frame and title bar; a full-screen window is borderless, so that it also
  // covers the monitor where no window manager hides them.
  bool decorated = true;
  ScreenArea area;
  bool operator==(const WindowPlacement&) const = default;
};

// The normal window's size: the one the window was configured with
// (--windowed), or kDefaultWindowedSize for a window that started full screen.
WindowSize windowedSizeOf(const HostWindowSettings& settings);

// The window full screen on `monitor`, or windowed at windowedSizeOf(settings)
// with the configured decorations, in the middle of `monitor` (its top-left
// corner kept on the monitor when the window is larger).
WindowPlacement placementFor(bool fullScreen, const HostWindowSettings& settings, ScreenArea monitor);

}  // namespace velvor
