/*
 * Synthesizes notes sample by sample and mixes them into a caller's buffer, then provides an echo
 * and a reverb that read a send buffer and add only the wet signal to an output. Oscillators,
 * noise and filters are local to each call, so equal arguments add equal samples. They advance one
 * sample per call and must therefore run exactly once per frame. Instruments write through
 * StereoBuffer::add, which drops frames past the end, while the two effects index directly and
 * need an output at least as long as the send.
 */
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velvor::music {
namespace {

constexpr double pi = std::numbers::pi;

// Shortens a note's end over a few milliseconds to avoid a click.
double tailFade(size_t i, size_t length, size_t fade) {
  // The sum i + fade avoids the unsigned wrap that length - fade would give for short notes.
  // Callers keep i below length; with a fade of 400 the last sample gets 1/400.
  return i + fade < length ? 1.0 : static_cast<double>(length - i) / fade;
}

size_t framesFor(double seconds) { return static_cast<size_t>(seconds * sampleRate); }

}  // namespace

void StereoBuffer::add(size_t frame, double value, double pan) {
  if (frame >= left.size()) {
    return;
  }
  // Maps pan to 0..pi/2, so the squared gains have a constant sum. The factor sqrt2 makes a
  // centred sample pass at gain 1 on both sides, while a hard-panned one gets 1.41 on one side.
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * pi / 4.0;
  left[frame] += static_cast<float>(value * std::cos(angle) * std::numbers::sqrt2);
  right[frame] += static_cast<float>(value * std::sin(angle) * std::numbers::sqrt2);
}

double Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  // The state is never zero, since the constructor replaces a zero seed and the shifts keep it
  // nonzero. Dividing by half of 2^32 - 1 maps the largest state to exactly 1.
  return state_ / 2147483647.5 - 1.0;
}

// Returns the value at the current phase and then advances. The frequency must stay below half the
// sample rate, or the two correction zones overlap.
double Saw::next(double frequency) {
  const double step = frequency / sampleRate;
  double value = 2.0 * phase_ - 1.0;
  // polyBLEP: replace the ideal step by a band-limited one around the wrap.
  if (phase_ < step) {
    const double t = phase_ / step;
    // With step 0.01 and phase 0.005, t is 0.5 and the raw -0.99 becomes -0.74. At the wrap both
    // branches meet at 0, halfway through the jump.
    value -= t + t - t * t - 1.0;
  } else if (phase_ > 1.0 - step) {
    const double t = (phase_ - 1.0) / step;
    value -= t * t + t + t + 1.0;
  }
  phase_ += step;
  if (phase_ >= 1.0) {
    phase_ -= 1.0;
  }
  return value;
}

Svf::Outputs Svf::process(double input, double cutoff, double resonance) {
  // The tangent matches the analog cutoff to the digital one. It grows without bound at half the
  // sample rate, hence the clamp to 19845 Hz.
  const double g = std::tan(pi * std::clamp(cutoff, 10.0, 0.45 * sampleRate) / sampleRate);
  // Damping runs from 2 at no resonance down to 0.04; the clamp keeps it above zero so that
  // ringing still dies away.
  const double k = 2.0 - 2.0 * std::clamp(resonance, 0.0, 0.98);
  const double a1 = 1.0 / (1.0 + g * (g + k));
  const double a2 = g * a1;
  const double a3 = g * a2;
  const double v3 = input - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  // Both integrator states change only after v1 and v2 have been computed from the old ones.
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  return {v2, v1, input - k * v1 - v2};
}

double midiToHertz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

void addKick(StereoBuffer& out, size_t start, double gain) {
  // A sine whose pitch falls from about 170 Hz to 48 Hz, with a short click.
  const size_t length = framesFor(0.42);
  Noise noise(0x6b1cu);
  Svf clickFilter;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // This is the integral of the falling frequency 48 + 120 * exp(-t / 0.03); multiplying that
    // frequency by t instead would bend the pitch wrongly.
    const double phase = 2.0 * pi * (48.0 * t + 120.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
    const double attack = std::min(1.0, t / 0.0005);
    const double body = std::sin(phase) * std::exp(-t / 0.18) * attack;
    const double click = clickFilter.process(noise.next(), 3000.0, 0.2).band * std::exp(-t / 0.003);
    out.add(start + i, gain * (0.65 * body + 0.18 * click) * tailFade(i, length, 400), 0.0);
  }
}

void addHat(StereoBuffer& out, size_t start, double gain, bool open, std::uint32_t seed) {
  const double decay = open ? 0.16 : 0.028;
  // Six decay constants bring the envelope down to about 0.0025 before the tail fade closes it.
  const size_t length = framesFor(decay * 6.0);
  Noise noise(seed);
  Svf filter;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double metal = filter.process(noise.next(), 8500.0, 0.3).high;
    out.add(start + i, gain * metal * std::exp(-t / decay) * tailFade(i, length, 200), 0.25);
  }
}

void addClap(StereoBuffer& out, size_t start, double gain, std::uint32_t seed) {
  // Three quick bursts and a tail, band-passed around 1.3 kHz.
  const size_t length = framesFor(0.5);
  Noise noise(seed);
  Svf filter;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // The last factor holds the tail at zero for the first 20 ms, where the clamped exponential
    // alone would be 1 and mask the bursts.
    double envelope = std::exp(-std::max(0.0, t - 0.02) / 0.09) * (t >= 0.02 ? 1.0 : 0.0);
    for (const double burst : {0.0, 0.009, 0.018}) {
      if (t >= burst) {
        // Taking the maximum keeps the envelope within 1 where bursts overlap: at 10 ms the first
        // gives 0.08 and the second 0.78, so 0.78 is used.
        envelope = std::max(envelope, std::exp(-(t - burst) / 0.004));
      }
    }
    const double band = filter.process(noise.next(), 1300.0, 0.45).band;
    out.add(start + i, gain * 1.6 * band * envelope * tailFade(i, length, 400), -0.1);
  }
}

void addCrash(StereoBuffer& out, size_t start, double gain, std::uint32_t seed) {
  const size_t length = framesFor(2.4);
  Noise left(seed);
  // A second seed gives the right side different noise, which makes the crash sound wide.
  Noise right(seed * 7u + 3u);
  Svf leftFilter;
  Svf rightFilter;
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double envelope = std::exp(-t / 0.6) * std::min(1.0, t / 0.002) * tailFade(i, length, 2000);
    out.add(start + i, gain * leftFilter.process(left.next(), 5000.0, 0.2).high * envelope, -0.6);
    out.add(start + i, gain * rightFilter.process(right.next(), 5000.0, 0.2).high * envelope, 0.6);
  }
}

void addBass(StereoBuffer& out, size_t start, size_t length, double note, double gain,
             double brightness) {
  const double frequency = midiToHertz(note);
  Saw low(0.0);
  Saw high(0.5);
  Svf filter;
  const size_t release = framesFor(0.012);
  // The release comes after length, so a note occupies about 12 ms more than the caller asked for.
  for (size_t i = 0; i < length + release; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double attack = std::min(1.0, t / 0.004);
    const double sustain = 0.55 + 0.45 * std::exp(-t / 0.12);
    const double releaseGain =
        i < length ? 1.0 : 1.0 - static_cast<double>(i - length) / release;
    const double raw = 0.5 * (low.next(frequency * 0.9977) + high.next(frequency * 1.0023));
    // The cutoff follows the pitch: at 110 Hz and brightness 0.5 it starts at 715 Hz and settles
    // towards 165 Hz.
    const double cutoff = frequency * (1.5 + brightness * 10.0 * std::exp(-t / 0.07));
    const double filtered = filter.process(raw, cutoff, 0.35).low;
    const double sub = std::sin(2.0 * pi * frequency * t);
    out.add(start + i, gain * (0.7 * filtered + 0.45 * sub) * attack * sustain * releaseGain, 0.0);
  }
}

void addPadNote(StereoBuffer& out, size_t start, size_t length, double note, double gain,
                double cutoff, double pan) {
  // Three detuned saws per side; slow attack and release.
  const double frequency = midiToHertz(note);
  constexpr std::array<double, 3> detune{-0.0042, 0.0, 0.0039};
  std::array<Saw, 6> saws{Saw(0.11), Saw(0.53), Saw(0.87), Saw(0.29), Saw(0.71), Saw(0.05)};
  Svf leftFilter;
  Svf rightFilter;
  const double attack = 0.35;
  const size_t release = framesFor(0.9);
  for (size_t i = 0; i < length + release; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    // The attack keeps rising during the release if the note is shorter than 0.35 s, so short pads
    // never reach full gain.
    double envelope = std::min(1.0, t / attack);
    if (i >= length) {
      // The exponential alone would still be at about 0.027 after 0.9 s; the linear factor takes
      // it to zero without a click.
      envelope *= std::exp(-static_cast<double>(i - length) / sampleRate / 0.25) *
                  (1.0 - static_cast<double>(i - length) / release);
    }
    double left = 0.0;
    double right = 0.0;
    for (size_t s = 0; s < 3; ++s) {
      left += saws[s].next(frequency * (1.0 + detune[s]));
      // The right side mirrors the detuning and uses its own three saws, so the sides drift
      // against each other.
      right += saws[s + 3].next(frequency * (1.0 - detune[s]));
    }
    const double l = leftFilter.process(left / 3.0, cutoff, 0.15).low * gain * envelope;
    const double r = rightFilter.process(right / 3.0, cutoff, 0.15).low * gain * envelope;
    out.add(start + i, l, pan - 0.6);
    out.add(start + i, r, pan + 0.6);
  }
}

void addPluck(StereoBuffer& out, size_t start, double note, double gain, double pan) {
  // Additive: six harmonics falling off as 1/k, higher ones dying sooner.
  const double frequency = midiToHertz(note);
  const size_t length = framesFor(0.6);
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    double value = 0.0;
    for (int k = 1; k <= 6; ++k) {
      // Skips harmonics from 19845 Hz up, before they could fold back as false tones. A 5000 Hz
      // note keeps three.
      if (frequency * k < 0.45 * sampleRate) {
        // The fundamental decays with a time constant of 100 ms, the sixth harmonic with 25 ms.
        value += std::sin(2.0 * pi * frequency * k * t) / k * std::exp(-t * (4.0 + 6.0 * k));
      }
    }
    const double attack = std::min(1.0, t / 0.002);
    out.add(start + i, gain * value * attack * tailFade(i, length, 300), pan);
  }
}

void addSweep(StereoBuffer& out, size_t start, size_t length, double fromHertz, double toHertz,
              double gain, std::uint32_t seed) {
  Noise left(seed);
  Noise right(seed ^ 0x9e3779b9u);
  Svf leftFilter;
  Svf rightFilter;
  for (size_t i = 0; i < length; ++i) {
    const double x = static_cast<double>(i) / length;
    // Glides by equal ratios, so pitch moves evenly: from 300 to 7000 Hz the midpoint is about
    // 1449 Hz. Both ends must be positive.
    const double cutoff = fromHertz * std::pow(toHertz / fromHertz, x);
    // The sine is zero at both ends, so no tail fade is needed; the second factor softens the
    // first quarter further.
    const double envelope = std::sin(pi * x) * std::min(1.0, x * 4.0);
    out.add(start + i, gain * envelope * leftFilter.process(left.next(), cutoff, 0.6).band, -0.5);
    out.add(start + i, gain * envelope * rightFilter.process(right.next(), cutoff, 0.6).band, 0.5);
  }
}

void addPingPongEcho(const StereoBuffer& send, StereoBuffer& out, size_t delay, double feedback,
                     double level) {
  // These are ring buffers of delay frames, and delay must not be zero because the cursor is taken
  // modulo it.
  std::vector<float> left(delay, 0.0f);
  std::vector<float> right(delay, 0.0f);
  size_t cursor = 0;
  for (size_t i = 0; i < send.frames(); ++i) {
    // Both old values are read before the slots are overwritten. With feedback 0.38 and level
    // 0.45, an impulse returns as 0.45 left, 0.171 right, then 0.065 left.
    const float delayedLeft = left[cursor];
    const float delayedRight = right[cursor];
    // The input enters on the left; each repeat crosses to the other side.
    left[cursor] = static_cast<float>(0.5 * (send.left[i] + send.right[i]) + feedback * delayedRight);
    right[cursor] = static_cast<float>(feedback * delayedLeft);
    out.left[i] += static_cast<float>(level * delayedLeft);
    out.right[i] += static_cast<float>(level * delayedRight);
    cursor = (cursor + 1) % delay;
  }
}

void addReverb(const StereoBuffer& send, StereoBuffer& out, double level) {
  // Comb and all-pass lengths after Freeverb, the right side slightly longer.
  constexpr std::array<size_t, 6> combLengths{1557, 1617, 1491, 1422, 1277, 1356};
  constexpr std::array<size_t, 2> allPassLengths{556, 341};
  constexpr double combFeedback = 0.83;
  constexpr double damping = 0.3;
  constexpr size_t stereoSpread = 23;

  auto processSide = [&](const std::vector<float>& in, std::vector<float>& target, size_t spread) {
    struct Comb {
      std::vector<float> buffer;
      size_t cursor = 0;
      double store = 0.0;
    };
    std::vector<Comb> combs;
    for (const size_t length : combLengths) {
      // Each side gets its own zeroed lines; the spread gives the right side different echo times
      // and so a wider sound.
      combs.push_back({std::vector<float>(length + spread, 0.0f)});
    }
    std::vector<std::vector<float>> allPasses;
    std::vector<size_t> allPassCursors(allPassLengths.size(), 0);
    for (const size_t length : allPassLengths) {
      allPasses.emplace_back(length + spread, 0.0f);
    }
    for (size_t i = 0; i < in.size(); ++i) {
      // Scales the input down because six combs add up, each with a steady gain of 1 / (1 - 0.83),
      // about 5.9.
      const double input = in[i] * 0.1;
      double sum = 0.0;
      for (Comb& comb : combs) {
        const double delayed = comb.buffer[comb.cursor];
        // A one-pole low-pass inside the loop makes high frequencies die sooner than low ones on
        // every pass.
        comb.store = delayed * (1.0 - damping) + comb.store * damping;
        comb.buffer[comb.cursor] = static_cast<float>(input + comb.store * combFeedback);
        comb.cursor = (comb.cursor + 1) % comb.buffer.size();
        sum += delayed;
      }
      for (size_t a = 0; a < allPasses.size(); ++a) {
        std::vector<float>& buffer = allPasses[a];
        size_t& cursor = allPassCursors[a];
        const double delayed = buffer[cursor];
        // The line must store the incoming sum before the next statement replaces it with this
        // stage's output, which feeds the following stage.
        buffer[cursor] = static_cast<float>(sum + delayed * 0.5);
        sum = delayed - sum;
        cursor = (cursor + 1) % buffer.size();
      }
      target[i] += static_cast<float>(level * sum);
    }
  };
  processSide(send.left, out.left, 0);
  processSide(send.right, out.right, stereoSpread);
}

}  // namespace velvor::music
