#pragma once

namespace velvor {

// Keeps the web process's drawing behind its sound: every few seconds (a
// reloaded web process brings new threads) the rasterizer's threads are
// given a lower priority and the sound's a higher one, where the system
// allows it. Needs the GLib main loop to run.
void keepSoundAheadOfDrawing();

}  // namespace velvor
