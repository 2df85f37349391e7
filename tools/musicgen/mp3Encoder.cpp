/*
 * Encodes a stereo float buffer with LAME and returns the whole MP3 stream in memory. The calls
 * must keep their order: settings first, then lame_init_params, then the blocks of samples, the
 * flush, and last the info frame, whose contents are known only once encoding is over.
 */
#include "mp3Encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace velvor::music {
namespace {

constexpr int minimumBitrate = 96;
constexpr int maximumBitrate = 192;
constexpr float variableBitrateQuality = 4.0f;  // 0 best .. 9 smallest
constexpr int chunkFrames = 8192;

// Closes the encoder on each way out, including when check() throws.
struct LameDeleter {
  void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

// LAME reports errors as negative numbers. Zero and positive values pass, so this also serves
// calls that return a byte count.
void check(int status, const char* what) {
  if (status < 0) {
    throw std::runtime_error(std::string("mp3 encoder: ") + what + " failed (" +
                             std::to_string(status) + ")");
  }
}

}  // namespace

std::vector<std::uint8_t> encodeMp3(const StereoBuffer& pcm) {
  std::unique_ptr<lame_global_flags, LameDeleter> lame(lame_init());
  if (!lame) {
    throw std::runtime_error("mp3 encoder: cannot create the encoder");
  }
  lame_global_flags* flags = lame.get();
  check(lame_set_in_samplerate(flags, sampleRate), "input rate");
  check(lame_set_out_samplerate(flags, sampleRate), "output rate");
  check(lame_set_num_channels(flags, 2), "channels");
  check(lame_set_mode(flags, JOINT_STEREO), "joint stereo");
  check(lame_set_VBR(flags, vbr_default), "variable bit rate");
  check(lame_set_VBR_quality(flags, variableBitrateQuality), "quality");
  check(lame_set_VBR_min_bitrate_kbps(flags, minimumBitrate), "minimum bit rate");
  check(lame_set_VBR_max_bitrate_kbps(flags, maximumBitrate), "maximum bit rate");
  // Without this LAME may go below the minimum for silence.
  check(lame_set_VBR_hard_min(flags, 1), "strict minimum bit rate");
  check(lame_set_bWriteVbrTag(flags, 1), "info frame");
  // With no ID3 tag written in front, the info frame stays at the first byte of the stream, where
  // the copy at the end expects it.
  lame_set_write_id3tag_automatic(flags, 0);
  check(lame_init_params(flags), "parameters");

  std::vector<std::uint8_t> out;
  // Worst case per call: 1.25 * frames + 7200 bytes.
  std::vector<unsigned char> buffer(chunkFrames * 5 / 4 + 7200);
  for (size_t first = 0; first < pcm.frames(); first += chunkFrames) {
    // The last block may be shorter than chunkFrames.
    const int frames = static_cast<int>(std::min<size_t>(chunkFrames, pcm.frames() - first));
    const int written = lame_encode_buffer_ieee_float(flags, pcm.left.data() + first,
                                                      pcm.right.data() + first, frames,
                                                      buffer.data(), static_cast<int>(buffer.size()));
    check(written, "encoding");
    out.insert(out.end(), buffer.begin(), buffer.begin() + written);
  }
  // Drains the samples the encoder still holds; without it the end of the music would be lost.
  const int flushed = lame_encode_flush(flags, buffer.data(), static_cast<int>(buffer.size()));
  check(flushed, "flushing");
  out.insert(out.end(), buffer.begin(), buffer.begin() + flushed);

  // The encoder reserved the stream's first frame; fill in the finished info frame.
  const size_t tagSize = lame_get_lametag_frame(flags, buffer.data(), buffer.size());
  // When the buffer is too small LAME returns the size it needs, so a value above buffer.size()
  // means that nothing was copied.
  if (tagSize == 0 || tagSize > buffer.size() || tagSize > out.size()) {
    throw std::runtime_error("mp3 encoder: no info frame");
  }
  std::copy_n(buffer.begin(), tagSize, out.begin());
  return out;
}

}  // namespace velvor::music
