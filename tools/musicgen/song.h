#pragma once

// The show's music: 60 s at 140 beats per minute in 4/4, 35 bars, bar 1 at
// time 0. It follows the camera flight: a calm start that builds while the
// camera climbs (to about 23 s), a riser and a falling sweep during the dive,
// the full groove from bar 17 (27.4 s) while the camera skims the streets,
// and from bar 25 (41.1 s) a thinning arrangement whose chords resolve to
// A major as the camera rises to its end pose.

#include <cstddef>

#include "synth.h"

namespace velvor::music {

constexpr int beatsPerMinute = 140;
constexpr int beatsPerBar = 4;
constexpr int bars = 35;
constexpr size_t framesPerBeat = static_cast<size_t>(sampleRate) * 60 / beatsPerMinute;  // 18900
constexpr size_t songFrames = framesPerBeat * beatsPerBar * bars;  // 2,646,000 = 60.000 s

// Peak level of the rendered mix; leaves room below -1 dBFS for the encoder.
constexpr double peakLevel = 0.70;  // about -3.1 dBFS

StereoBuffer renderSong();

}  // namespace velvor::music
