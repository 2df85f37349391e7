#include "song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velvor::music {
namespace {

struct Chord {
  std::array<int, 3> pad;  // MIDI notes, close voicing around middle C
  int bass;                // MIDI note of the root
};

constexpr Chord aMinor{{57, 60, 64}, 45};
constexpr Chord fMajor{{57, 60, 65}, 41};
constexpr Chord cMajor{{55, 60, 64}, 48};
constexpr Chord gMajor{{55, 59, 62}, 43};
constexpr Chord eSuspended{{57, 59, 64}, 40};
constexpr Chord eMajor{{56, 59, 64}, 40};
constexpr Chord aMajor{{57, 61, 64}, 45};

// i - VI - III - VII over and over; from bar 29 a cadence VI - VII - V - I.
const Chord& chordOfBar(int bar) {
  switch (bar) {
    case 28: return fMajor;
    case 29: return gMajor;
    case 30: return eSuspended;
    case 31: return eMajor;
    default: break;
  }
  if (bar >= 32) return aMajor;
  static constexpr std::array<const Chord*, 4> loop{&aMinor, &fMajor, &cMajor, &gMajor};
  return *loop[bar % 4];
}

constexpr size_t framesPerBar = framesPerBeat * beatsPerBar;
constexpr size_t framesPerSixteenth = framesPerBeat / 4;

size_t at(int bar, double beat) {
  return bar * framesPerBar + static_cast<size_t>(std::llround(beat * framesPerBeat));
}

// Sections by bar (0-based).
bool inBreak(int bar) { return bar >= 13 && bar <= 15; }
bool inDrop(int bar) { return bar >= 16 && bar <= 23; }

// The kick grows with the climb, hits hardest on the streets and fades at the end.
double kickGain(int bar, int beat) {
  if (bar < 4) return 0.6;
  if (bar < 8) return 0.72;
  if (bar < 13) return 0.82;
  if (inBreak(bar)) return 0.65;
  if (inDrop(bar)) return 1.0;
  if (bar < 32) return 0.85;
  return 0.75 - 0.03 * ((bar - 32) * 4 + beat);
}

// Low-pass cutoff of the pad: opens during the climb, wide in the break,
// darker under the groove and brightening towards the resolution.
double padCutoff(int bar) {
  if (bar <= 12) return 500.0 + 1800.0 * bar / 12.0;
  if (inBreak(bar)) return 3200.0;
  if (inDrop(bar)) return 2200.0;
  return 1800.0 + 1800.0 * std::min(1.0, (bar - 24) / 8.0);
}

double padGain(int bar) {
  if (bar < 4) return 0.10 + 0.02 * bar;
  if (inBreak(bar)) return 0.20;
  if (inDrop(bar)) return 0.12;
  if (bar >= 32) return 0.22;
  return 0.16;
}

void addDrums(StereoBuffer& dry, StereoBuffer& reverbSend) {
  std::uint32_t seed = 1;
  for (int bar = 0; bar < bars; ++bar) {
    for (int beat = 0; beat < beatsPerBar; ++beat) {
      addKick(dry, at(bar, beat), kickGain(bar, beat));

      const bool hats = (bar >= 4 && bar < 13) || (bar >= 15 && bar < 32);
      if (hats) {
        if (inDrop(bar)) {
          addHat(dry, at(bar, beat + 0.5), 0.16, true, ++seed);
          addHat(dry, at(bar, beat + 0.25), 0.07, false, ++seed);
          addHat(dry, at(bar, beat + 0.75), 0.07, false, ++seed);
        } else {
          addHat(dry, at(bar, beat + 0.5), bar < 8 ? 0.10 : 0.13, false, ++seed);
        }
      }

      const bool claps = (bar >= 8 && bar < 13) || (bar >= 16 && bar < 28);
      if (claps && beat % 2 == 1) {
        addClap(dry, at(bar, beat), 0.30, ++seed);
        addClap(reverbSend, at(bar, beat), 0.30, seed);
      }
    }
  }

  // Snare roll into the drop: eighths, then sixteenths in the last bar.
  for (int step = 0; step < 8; ++step) {
    addClap(dry, at(14, step * 0.5), 0.10 + 0.02 * step, ++seed);
  }
  for (int step = 0; step < 16; ++step) {
    addClap(dry, at(15, step * 0.25), 0.18 + 0.012 * step, ++seed);
  }
  // Cymbal crashes where the drop lands and where the chords resolve.
  addCrash(dry, at(16, 0), 0.22, 101);
  addCrash(reverbSend, at(16, 0), 0.22, 101);
  addCrash(dry, at(32, 0), 0.16, 202);
  addCrash(reverbSend, at(32, 0), 0.16, 202);
}

void addBassLine(StereoBuffer& out) {
  for (int bar = 4; bar < bars; ++bar) {
    const int root = chordOfBar(bar).bass;
    if (inBreak(bar)) continue;
    if (inDrop(bar)) {
      // Rolling sixteenths around the kick, with an octave jump on the last.
      for (int beat = 0; beat < beatsPerBar; ++beat) {
        for (int sixteenth = 1; sixteenth < 4; ++sixteenth) {
          const int note = root + (sixteenth == 3 ? 12 : 0);
          addBass(out, at(bar, beat + sixteenth * 0.25), framesPerSixteenth * 8 / 10, note, 0.5,
                  sixteenth == 2 ? 1.0 : 0.6);
        }
      }
    } else if (bar < 28) {
      // Off-beat eighths.
      for (int beat = 0; beat < beatsPerBar; ++beat) {
        addBass(out, at(bar, beat + 0.5), framesPerBeat * 4 / 10, root, 0.5,
                bar < 8 ? 0.3 : 0.5);
      }
    } else if (bar < 32) {
      // Softer, darker off-beats under the cadence.
      for (int beat = 0; beat < beatsPerBar; ++beat) {
        addBass(out, at(bar, beat + 0.5), framesPerBeat * 4 / 10, root, 0.42, 0.2);
      }
    } else if (bar < 34) {
      // The resolution: the root struck with every kick.
      for (int beat = 0; beat < beatsPerBar; ++beat) {
        addBass(out, at(bar, beat), framesPerBeat * 85 / 100, root, 0.36, 0.1);
      }
    }
  }
}

void addPads(StereoBuffer& out, StereoBuffer& reverbSend) {
  for (int bar = 0; bar <= 32; ++bar) {
    const Chord& chord = chordOfBar(bar);
    // The resolving chord of bar 33 rings on to the end, with the octave above its root.
    const size_t hold = bar == 32 ? framesPerBar * 3 - framesPerBeat * 2 : framesPerBar;
    std::vector<int> notes(chord.pad.begin(), chord.pad.end());
    if (bar == 32) notes.push_back(69);
    for (size_t n = 0; n < notes.size(); ++n) {
      const double pan = -0.3 + 0.3 * static_cast<double>(n % 3);
      const double gain = padGain(bar) * (n < 3 ? 1.0 : 0.8);
      addPadNote(out, at(bar, 0), hold, notes[n], gain, padCutoff(bar), pan);
      addPadNote(reverbSend, at(bar, 0), hold, notes[n], gain, padCutoff(bar), pan);
    }
  }
}

void addArpeggio(StereoBuffer& echoSend, StereoBuffer& out) {
  for (int bar = 8; bar < 34; ++bar) {
    if (bar == 13 || bar == 14) continue;  // silence at the top of the climb
    const Chord& chord = chordOfBar(bar);
    const std::array<int, 6> pattern{chord.pad[0] + 12, chord.pad[1] + 12, chord.pad[2] + 12,
                                     chord.pad[0] + 24, chord.pad[2] + 12, chord.pad[1] + 12};
    const bool sixteenths = inDrop(bar) || (bar >= 24 && bar < 28);
    const int steps = sixteenths ? 16 : 8;
    double gain = 0.16;
    if (bar < 13) gain = 0.08 + 0.016 * (bar - 8);
    if (bar >= 28) gain = 0.14 - 0.016 * (bar - 28);
    for (int step = 0; step < steps; ++step) {
      const double beat = step * (4.0 / steps);
      const int note = pattern[static_cast<size_t>(step) % pattern.size()];
      const double pan = (step % 2 == 0) ? -0.25 : 0.25;
      addPluck(out, at(bar, beat), note, gain, pan);
      addPluck(echoSend, at(bar, beat), note, gain, pan);
    }
  }
  // A slow rising A major figure over the last chord.
  const std::array<int, 6> rise{69, 73, 76, 81, 85, 88};
  for (size_t i = 0; i < rise.size(); ++i) {
    addPluck(out, at(33, static_cast<double>(i) * 0.5), rise[i], 0.13, -0.3 + 0.12 * i);
    addPluck(echoSend, at(33, static_cast<double>(i) * 0.5), rise[i], 0.13, -0.3 + 0.12 * i);
  }
}

void addEffects(StereoBuffer& out, StereoBuffer& reverbSend) {
  // Riser while the camera climbs, peaking near the top at about 23 s.
  addSweep(out, at(11, 0), at(13, 2) - at(11, 0), 300.0, 7000.0, 0.22, 77);
  // Falling sweep during the dive to street level.
  addSweep(out, at(13, 2), at(16, 0) - at(13, 2), 6000.0, 180.0, 0.22, 78);
  addSweep(reverbSend, at(13, 2), at(16, 0) - at(13, 2), 6000.0, 180.0, 0.22, 78);
  // A soft swell into the resolution.
  addSweep(out, at(30, 0), at(32, 0) - at(30, 0), 400.0, 5000.0, 0.10, 79);
}

// Side-chain ducking: the bass and the pad dip under every kick and swell
// back, which keeps the low end clear for the kick.
void duckUnderKicks(StereoBuffer& bus, double depth) {
  const size_t attack = sampleRate * 8 / 1000;
  for (size_t i = 0; i < bus.frames(); ++i) {
    const size_t sinceBeat = i % framesPerBeat;
    const double dip = sinceBeat < attack
                           ? static_cast<double>(sinceBeat) / attack
                           : std::exp(-static_cast<double>(sinceBeat - attack) / sampleRate / 0.09);
    const auto gain = static_cast<float>(1.0 - depth * dip);
    bus.left[i] *= gain;
    bus.right[i] *= gain;
  }
}

void addInto(StereoBuffer& target, const StereoBuffer& bus) {
  for (size_t i = 0; i < target.frames(); ++i) {
    target.left[i] += bus.left[i];
    target.right[i] += bus.right[i];
  }
}

}  // namespace

StereoBuffer renderSong() {
  StereoBuffer mix(songFrames);
  StereoBuffer reverbSend(songFrames);
  StereoBuffer echoSend(songFrames);

  addDrums(mix, reverbSend);
  {
    StereoBuffer bass(songFrames);
    addBassLine(bass);
    duckUnderKicks(bass, 0.8);
    addInto(mix, bass);
    StereoBuffer pads(songFrames);
    addPads(pads, reverbSend);
    duckUnderKicks(pads, 0.5);
    addInto(mix, pads);
  }
  addArpeggio(echoSend, mix);
  addEffects(mix, reverbSend);

  addPingPongEcho(echoSend, mix, framesPerSixteenth * 3, 0.38, 0.45);
  addPingPongEcho(echoSend, reverbSend, framesPerSixteenth * 3, 0.38, 0.3);
  addReverb(reverbSend, mix, 0.9);

  // Fade the last quarter second so the music ends in silence at 60 s.
  const size_t fade = sampleRate / 4;
  for (size_t i = songFrames - fade; i < songFrames; ++i) {
    const double x = static_cast<double>(songFrames - i) / fade;
    const auto gain = static_cast<float>(x * x);
    mix.left[i] *= gain;
    mix.right[i] *= gain;
  }

  float peak = 0.0f;
  for (size_t i = 0; i < songFrames; ++i) {
    peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
  }
  const float scale = peak > 0.0f ? static_cast<float>(peakLevel) / peak : 0.0f;
  for (size_t i = 0; i < songFrames; ++i) {
    mix.left[i] *= scale;
    mix.right[i] *= scale;
  }
  return mix;
}

}  // namespace velvor::music
