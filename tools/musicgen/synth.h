#pragma once

// Building blocks of the synthesizer: a stereo buffer, noise, band-limited
// oscillators, a state-variable filter, a reverb, and the instruments, each of
// which adds one note into a buffer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velvor::music {

constexpr int sampleRate = 44100;

struct StereoBuffer {
  explicit StereoBuffer(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t frames() const { return left.size(); }
  // Adds a sample with equal-power panning (-1 left, +1 right).
  void add(std::size_t frame, double value, double pan);

  std::vector<float> left;
  std::vector<float> right;
};

// Deterministic white noise in [-1, 1] (xorshift32).
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  double next();

 private:
  std::uint32_t state_;
};

// Sawtooth in [-1, 1] with polyBLEP corrections at the wrap.
class Saw {
 public:
  explicit Saw(double phase = 0.0) : phase_(phase) {}
  double next(double frequency);

 private:
  double phase_;
};

// Topology-preserving state-variable filter (Simper, "Linear trapezoidal
// integrated SVF", 2013).
class Svf {
 public:
  struct Outputs {
    double low;
    double band;
    double high;
  };
  Outputs process(double input, double cutoff, double resonance);

 private:
  double ic1_ = 0.0;
  double ic2_ = 0.0;
};

double midiToHertz(double note);

// Instruments. start is a frame index; gain scales the note's peak.
void addKick(StereoBuffer& out, std::size_t start, double gain);
void addHat(StereoBuffer& out, std::size_t start, double gain, bool open, std::uint32_t seed);
void addClap(StereoBuffer& out, std::size_t start, double gain, std::uint32_t seed);
void addCrash(StereoBuffer& out, std::size_t start, double gain, std::uint32_t seed);
void addBass(StereoBuffer& out, std::size_t start, std::size_t length, double note, double gain,
             double brightness);
void addPadNote(StereoBuffer& out, std::size_t start, std::size_t length, double note, double gain,
                double cutoff, double pan);
void addPluck(StereoBuffer& out, std::size_t start, double note, double gain, double pan);
// Filtered noise whose band-pass centre glides from one frequency to another.
void addSweep(StereoBuffer& out, std::size_t start, std::size_t length, double fromHertz, double toHertz,
              double gain, std::uint32_t seed);

// Stereo echo: each channel's delayed copy feeds the other (ping-pong).
void addPingPongEcho(const StereoBuffer& send, StereoBuffer& out, std::size_t delay, double feedback,
                     double level);
// Schroeder-Moorer reverb (comb filters into all-passes) of the send.
void addReverb(const StereoBuffer& send, StereoBuffer& out, double level);

}  // namespace velvor::music
