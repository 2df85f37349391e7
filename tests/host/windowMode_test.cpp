/*
 * Checks two functions through tables of cases: hostKeyFor turns a key name and a modifier flag
 * into a HostKey, and placementFor turns the wanted mode, the start settings and a monitor into a
 * WindowPlacement. Both get plain values and their results are compared whole. The failure text
 * names the key or the case, so a broken row can be found at once.
 */
#include <gtest/gtest.h>

#include "windowMode.h"

namespace velvor {
namespace {

// Names match exactly: "f" toggles but "F" and "ff" do not, and the modifier turns both accepted
// keys into None.
TEST(WindowMode, OnlyF11AndLowerCaseFToggleFullScreen) {
  struct Case {
    const char* key;
    bool commandModifier;
    HostKey expected;
  };
  const Case cases[] = {
      {"F11", false, HostKey::ToggleFullScreen}, {"f", false, HostKey::ToggleFullScreen},
      {"F", false, HostKey::None},               {"F1", false, HostKey::None},
      {"F12", false, HostKey::None},             {"F11", true, HostKey::None},
      {"f", true, HostKey::None},                {"Escape", false, HostKey::None},
      {"space", false, HostKey::None},           {"s", false, HostKey::None},
      {"", false, HostKey::None},                {"ff", false, HostKey::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hostKeyFor(c.key, c.commandModifier), c.expected) << c.key << " modifier " << c.commandModifier;
  }
}

TEST(WindowMode, PlacesTheWindowFullScreenOrWindowedInTheMonitorsMiddle) {
  HostWindowSettings startedFullScreen;  // the defaults: full screen, decorated
  HostWindowSettings startedWindowed;
  applyWindowedSize(startedWindowed, {400, 240});
  const ScreenArea screen{0, 0, 1920, 1080};
  // Its origin is not 0, so a centred window must add it: x = 1920 + (2560 - 400) / 2 = 3000, y =
  // (1440 - 240) / 2 = 600.
  const ScreenArea second{1920, 0, 2560, 1440};
  // Plain centring of 1280 x 720 would put x at (480 - 1280) / 2 = -400; the last case expects the
  // corner 0, 0 instead.
  const ScreenArea small{0, 0, 480, 270};
  struct Case {
    const char* name;
    bool fullScreen;
    // A reference, so the settings must outlive the table.
    const HostWindowSettings& settings;
    ScreenArea monitor;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"full screen covers the monitor, borderless", true, startedFullScreen, screen, {true, false, screen}},
      {"also from a windowed start", true, startedWindowed, second, {true, false, second}},
      {"windowed after a full-screen start: 1280 x 720", false, startedFullScreen, screen,
       {false, true, {320, 180, 1280, 720}}},
      {"windowed at the --windowed size", false, startedWindowed, screen, {false, true, {760, 420, 400, 240}}},
      {"in the middle of the monitor it is on", false, startedWindowed, second,
       {false, true, {1920 + 1080, 600, 400, 240}}},
      {"larger than the monitor: from its corner", false, startedFullScreen, small, {false, true, {0, 0, 1280, 720}}},
  };
  for (const auto& c : cases) EXPECT_EQ(placementFor(c.fullScreen, c.settings, c.monitor), c.expected) << c.name;
}

}  // namespace
}  // namespace velvor
