#pragma once

#include <cstdint>
#include <vector>

#include "synth.h"

namespace velvor::music {

// MPEG-1 Layer III at 44.1 kHz, joint stereo, variable bit rate held between
// 96 and 192 kbit/s. The first frame is the encoder's info (Xing/LAME) frame
// with the encoder delay and padding, so gapless decoders return exactly the
// input's samples. Throws std::runtime_error if the encoder fails.
std::vector<std::uint8_t> encodeMp3(const StereoBuffer& pcm);

}  // namespace velvor::music
