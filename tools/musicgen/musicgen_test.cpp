/*
 * Checks the synthesiser parts, the rendered song and the built MP3 file. The file is examined in
 * three ways: by ffprobe, as samples decoded by ffmpeg, and as raw bytes walked frame by frame.
 * Kick timing is measured from the decoded audio through two low-band energy envelopes rather than
 * from the song's data. The build must define VELVOR_MUSIC_FILE, and ffmpeg and ffprobe must be
 * installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "../common/writeFile.h"
#include "mp3Encoder.h"
#include "song.h"
#include "synth.h"

namespace velvor::music {
namespace {

constexpr double beatSeconds = 60.0 / beatsPerMinute;

// Collects standard output by length, so zero bytes in raw audio survive. The exit status is
// dropped; a failed command gives empty or short output, which the callers' checks then catch.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  if (!pipe) return output;
  char buffer[65536];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    output.append(buffer, read);
  }
  return output;
}

// The built file decoded by ffmpeg, which honours the encoder's gapless values.
struct Decoded {
  std::vector<float> left;
  std::vector<float> right;
};

// Decodes once, on first use, and shares the result among the tests that run in the same process.
const Decoded& decodedMusic() {
  static const Decoded decoded = [] {
    const std::string raw = run(std::string("ffmpeg -v error -i '") + VELVOR_MUSIC_FILE +
                                "' -f f32le -acodec pcm_f32le -");
    Decoded result;
    // ffmpeg writes interleaved 32-bit floats, so one stereo frame takes 8 bytes.
    const size_t frames = raw.size() / 8;
    result.left.resize(frames);
    result.right.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
      // Copied bytewise because the text buffer promises no alignment for floats. The bytes are
      // taken as they are, which needs a little-endian host.
      std::memcpy(&result.left[i], raw.data() + 8 * i, 4);
      std::memcpy(&result.right[i], raw.data() + 8 * i + 4, 4);
    }
    return result;
  }();
  return decoded;
}

TEST(SynthFilter, LowPassKeepsThePassBandAndCutsTheStopBand) {
  struct Case {
    double frequency;
    double minimumGain;
    double maximumGain;
  };
  // Cutoff 1 kHz, no resonance (Q = 0.5): a 12 dB per octave slope.
  const std::vector<Case> cases = {
      {100.0, 0.95, 1.05}, {1000.0, 0.45, 0.55}, {4000.0, 0.0, 0.08}, {12000.0, 0.0, 0.01}};
  // The ideal gain at Q = 0.5 is 1 / (1 + (f / 1000)^2): 0.99 at 100 Hz, 0.5 at 1 kHz, 0.059 at 4
  // kHz and 0.007 at 12 kHz. The limits leave room around these.
  for (const auto& c : cases) {
    Svf filter;
    double peak = 0.0;
    for (int i = 0; i < sampleRate; ++i) {
      const double input = std::sin(2.0 * std::numbers::pi * c.frequency * i / sampleRate);
      const double output = filter.process(input, 1000.0, 0.0).low;
      // Only the second half counts, after the filter has settled from its silent start.
      if (i > sampleRate / 2) peak = std::max(peak, std::abs(output));
    }
    EXPECT_GE(peak, c.minimumGain) << c.frequency;
    EXPECT_LE(peak, c.maximumGain) << c.frequency;
  }
}

TEST(SynthOscillators, SawAndNoiseStayInRangeWithoutOffset) {
  Saw saw;
  Noise noise(42);
  double sawSum = 0.0;
  double noiseSum = 0.0;
  // One second holds 440 whole periods of the saw, so its average shows a real offset and not a
  // cut-off cycle.
  for (int i = 0; i < sampleRate; ++i) {
    const double s = saw.next(440.0);
    const double n = noise.next();
    ASSERT_LE(std::abs(s), 1.1);
    ASSERT_LE(std::abs(n), 1.0);
    sawSum += s;
    noiseSum += n;
  }
  EXPECT_NEAR(sawSum / sampleRate, 0.0, 0.01);
  EXPECT_NEAR(noiseSum / sampleRate, 0.0, 0.01);
}

TEST(MusicFile, FfprobeSeesAStereoMp3At44100Hz) {
  const std::string info = run(std::string("ffprobe -v error -select_streams a:0 -show_entries "
                                           "stream=codec_name,sample_rate,channels -of "
                                           "default=noprint_wrappers=1 '") +
                               VELVOR_MUSIC_FILE + "'");
  EXPECT_NE(info.find("codec_name=mp3\n"), std::string::npos) << info;
  EXPECT_NE(info.find("sample_rate=44100\n"), std::string::npos) << info;
  EXPECT_NE(info.find("channels=2\n"), std::string::npos) << info;
}

TEST(MusicFile, DecodesToExactlySixtySeconds) {
  // 60 s * 44100 Hz. The count is exact only if the decoder trims the encoder's delay and padding.
  EXPECT_EQ(decodedMusic().left.size(), 2'646'000u);
}

TEST(MusicFile, PeakStaysAtOrBelowMinusOneDbfs) {
  const auto& music = decodedMusic();
  float peak = 0.0f;
  for (size_t i = 0; i < music.left.size(); ++i) {
    peak = std::max({peak, std::abs(music.left[i]), std::abs(music.right[i])});
  }
  // The limits are about 0.891 and 0.501 of full scale. They apply to the decoded file, so
  // overshoot added by the lossy encoding counts as well.
  EXPECT_LE(20.0 * std::log10(peak), -1.0);
  EXPECT_GT(20.0 * std::log10(peak), -6.0) << "the mix should still be loud";
}

constexpr size_t envelopeStep = 44;  // about 1 ms

// Energy envelope of a low band of the mono mix, one value per envelopeStep
// samples: a Butterworth low-pass (RBJ biquad, Q = 1 / sqrt(2)) run forwards
// and backwards so the band keeps its timing, then the mean square over a
// centred window (silence outside the file).
std::vector<double> lowBandEnvelope(const Decoded& music, double cutoff, double windowSeconds) {
  const size_t frames = music.left.size();
  std::vector<double> low(frames);
  for (size_t i = 0; i < frames; ++i) low[i] = 0.5 * (music.left[i] + music.right[i]);
  const double w = 2.0 * std::numbers::pi * cutoff / sampleRate;
  // sin(w) / (2 Q) with Q = 1 / sqrt(2) comes to sin(w) / sqrt(2).
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double cosW = std::cos(w);
  const double a0 = 1.0 + alpha;
  const double b0 = (1.0 - cosW) / 2.0 / a0;
  const double b1 = (1.0 - cosW) / a0;
  const double a1 = -2.0 * cosW / a0;
  const double a2 = (1.0 - alpha) / a0;
  // Filters in place, with its memory cleared for each pass. The backward pass cancels the delay
  // of the forward one, which onset timing depends on. The third input coefficient equals b0, so
  // it has no name of its own.
  auto filterPass = [&](auto begin, auto end) {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto it = begin; it != end; ++it) {
      const double x = *it;
      const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      *it = y;
    }
  };
  filterPass(low.begin(), low.end());
  filterPass(low.rbegin(), low.rend());

  // sums[i] is the energy of the first i samples, so a window's energy is one subtraction whatever
  // its length.
  std::vector<double> sums(frames + 1, 0.0);
  for (size_t i = 0; i < frames; ++i) sums[i + 1] = sums[i] + low[i] * low[i];
  const size_t half = static_cast<size_t>(windowSeconds * sampleRate / 2);
  std::vector<double> envelope(frames / envelopeStep);
  for (size_t k = 0; k < envelope.size(); ++k) {
    const size_t centre = k * envelopeStep;
    const size_t from = centre >= half ? centre - half : 0;
    const size_t to = std::min(frames, centre + half);
    // Divides by the full window even where the file's ends cut it short, which is how the outside
    // counts as silence.
    envelope[k] = (sums[to] - sums[from]) / static_cast<double>(2 * half);
  }
  return envelope;
}

// Kick onsets, in seconds. A kick is a rise of the energy below 100 Hz to
// three times its level 20 ms before, peaking within 30 ms at a quarter or
// more of the loudest energy in the second around it (bass notes stay
// quieter there, as the kick ducks them). Its onset is where the energy below
// 200 Hz, which the kick's first cycles fill, climbs fastest.
std::vector<double> kickOnsets(const Decoded& music) {
  // One step is 44 / 44100 s, or 0.998 ms, so the step counts below read as milliseconds. The 100
  // Hz envelope decides whether there is a kick, the 200 Hz one when it starts.
  const auto coarse = lowBandEnvelope(music, 100.0, 0.020);
  const auto fine = lowBandEnvelope(music, 200.0, 0.010);
  const size_t steps = coarse.size();
  auto loudest = [&](size_t from, size_t to) {
    return *std::max_element(coarse.begin() + from, coarse.begin() + std::min(to, steps));
  };

  std::vector<double> onsets;
  size_t holdUntil = 0;
  // The bound keeps the furthest direct reads, coarse[k + 10] and fine[j + 5], inside the
  // envelopes.
  for (size_t k = 0; k + 30 < steps; ++k) {
    // The first 20 steps compare with silence, so a kick at the very start of the file can be
    // found.
    const double before = k >= 20 ? coarse[k - 20] : 0.0;
    if (k < holdUntil || coarse[k + 10] < 3.0 * before) continue;
    const size_t around = k >= 1000 ? k - 1000 : 0;
    // The comparison range reaches about a second to each side of k and is cut at the file's ends.
    if (loudest(k, k + 30) < 0.25 * loudest(around, k + 1000)) continue;
    size_t onset = k;
    double steepest = -1.0;
    // The search starts before k because the slow, centred envelopes do not place k exactly on the
    // onset. The slope is taken across 10 steps, centred on j.
    for (size_t j = k >= 30 ? k - 30 : 0; j < k + 10; ++j) {
      const double slope = fine[j + 5] - (j >= 5 ? fine[j - 5] : 0.0);
      if (slope > steepest) {
        steepest = slope;
        onset = j;
      }
    }
    onsets.push_back(static_cast<double>(onset * envelopeStep) / sampleRate);
    // Skips about 150 ms so that one kick is not reported twice. This must stay shorter than a
    // beat, or the next kick would be lost.
    holdUntil = k + 150;
  }
  return onsets;
}

TEST(MusicFile, KickOnsetsFallOnEveryBeat) {
  const auto onsets = kickOnsets(decodedMusic());
  std::vector<int> hits(beatsPerBar * bars, 0);
  double worst = 0.0;
  for (const double onset : onsets) {
    // Each onset is compared with the nearest beat, so an early kick gives a negative error, not
    // one of almost a whole beat.
    const long beat = std::lround(onset / beatSeconds);
    const double error = onset - beat * beatSeconds;
    worst = std::max(worst, std::abs(error));
    EXPECT_LE(std::abs(error), 0.005) << "onset at " << onset << " s";
    if (beat >= 0 && beat < static_cast<long>(hits.size())) ++hits[beat];
  }
  // Exactly one hit per beat catches missing kicks as well as extra ones.
  for (size_t beat = 0; beat < hits.size(); ++beat) {
    EXPECT_EQ(hits[beat], 1) << "beat " << beat;
  }
  RecordProperty("worstOnsetErrorMs", std::to_string(worst * 1000.0));
}

// Frame headers of the stream: MPEG-1 Layer III, 44.1 kHz, joint stereo, the
// first frame an info frame with the gapless values.
TEST(MusicFile, StreamIsVariableBitRateJointStereoWithGaplessInfo) {
  const std::string file = tools::readFile(VELVOR_MUSIC_FILE);
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  // Makes the fixed offsets read further down, up to byte 179, valid.
  ASSERT_GT(file.size(), 200u);
  ASSERT_NE(file.substr(0, 3), "ID3") << "the stream starts at the first byte";

  // Bit rates in kbit/s by header index. The first and last entries name no usable rate, and their
  // 0 stops the walk at the assertion below.
  constexpr int bitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  size_t offset = 0;
  int frames = 0;
  int smallest = 1000;
  int largest = 0;
  while (offset + 4 <= file.size()) {
    const unsigned header = bytes[offset] << 24 | bytes[offset + 1] << 16 | bytes[offset + 2] << 8 |
                            bytes[offset + 3];
    ASSERT_EQ(header >> 21, 0x7FFu) << "frame sync at " << offset;
    ASSERT_EQ((header >> 19) & 3, 3u) << "MPEG-1";
    ASSERT_EQ((header >> 17) & 3, 1u) << "Layer III";
    ASSERT_EQ((header >> 10) & 3, 0u) << "44.1 kHz";
    const int bitrate = bitrates[(header >> 12) & 15];
    ASSERT_GT(bitrate, 0);
    // The info frame holds no music, so its mode and bit rate are left out.
    if (frames > 0) {
      EXPECT_EQ((header >> 6) & 3, 1u) << "joint stereo in frame " << frames;
      smallest = std::min(smallest, bitrate);
      largest = std::max(largest, bitrate);
    }
    // Frame length in bytes, rounded down, plus the padding bit: 128 kbit/s gives 417 or 418. A
    // wrong length would make the next sync check fail.
    offset += 144000 * bitrate / sampleRate + ((header >> 9) & 1);
    ++frames;
  }
  EXPECT_EQ(offset, file.size()) << "the file ends with a whole frame";
  EXPECT_GE(smallest, 96);
  EXPECT_LE(largest, 192);
  EXPECT_LT(smallest, largest) << "variable bit rate";

  // The info frame: "Xing" after the side information, then the LAME
  // extension carrying encoder delay and padding (12 bits each).
  ASSERT_EQ(file.substr(36, 4), "Xing");
  // The tag starts after 4 header bytes and 32 bytes of side information. Its name, flags, two
  // counts, 100-byte seek table and quality value take 120 bytes, hence 156.
  ASSERT_EQ(file.substr(156, 4), "LAME");
  // The two 12-bit values share the middle byte: 0x24 0x03 0x6C would mean a delay of 576 and a
  // padding of 876.
  const int delay = bytes[177] << 4 | bytes[178] >> 4;
  const int padding = (bytes[178] & 0x0F) << 8 | bytes[179];
  // Each frame decodes to 1152 samples per channel. The info frame is not music, so it is left
  // out.
  EXPECT_EQ((frames - 1) * 1152 - delay - padding, 2'646'000);
}

TEST(MusicFile, GenerationIsDeterministic) {
  const auto again = encodeMp3(renderSong());
  const std::string file = tools::readFile(VELVOR_MUSIC_FILE);
  const std::vector<std::uint8_t> built(file.begin(), file.end());
  // Compared as a plain truth value so that a failure does not print both files.
  EXPECT_TRUE(again == built)
      << "a fresh render differs from the built file";
}

TEST(Song, RenderIsNormalisedAndEndsInSilence) {
  const StereoBuffer song = renderSong();
  ASSERT_EQ(song.frames(), songFrames);
  float peak = 0.0f;
  for (size_t i = 0; i < song.frames(); ++i) {
    // Tested before the peak, because a NaN makes the comparisons in std::max false and could go
    // unnoticed.
    ASSERT_TRUE(std::isfinite(song.left[i]) && std::isfinite(song.right[i]));
    peak = std::max({peak, std::abs(song.left[i]), std::abs(song.right[i])});
  }
  EXPECT_NEAR(peak, peakLevel, 1e-6);
  EXPECT_LT(std::abs(song.left.back()) + std::abs(song.right.back()), 1e-4);
}

}  // namespace
}  // namespace velvor::music
