#pragma once

namespace velvor {

// Keeps the web process's software rasterizer behind the sound: every few
// seconds (a reloaded web process brings new threads) its worker threads are
// given a lower priority. Needs the GLib main loop to run.
void keepDrawingBehindSound();

}  // namespace velvor
