/*
 * Converts between float images and shared-exponent files with run-length coded rows. Encoding
 * checks the image size, writes a text header, turns a row of floats into four-byte texels and
 * passes it to the scanline coder, which writes the four channels one after another. Decoding
 * moves a cursor forward through signature, header lines, resolution and rows, which may be coded
 * or flat. The texels can be kept as stored or turned into floats in a second pass. Malformed
 * input ends in an exception.
 */
#include "radianceHdr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velvor::sky {
namespace {

constexpr int minimumRun = 4;    // shorter repeats are cheaper as literals
constexpr int maximumRun = 127;  // run counts are stored as 128 + length
constexpr int maximumLiteral = 128;

std::array<std::uint8_t, 4> readTexel(std::span<const std::uint8_t> file, size_t offset) {
  return {file[offset], file[offset + 1], file[offset + 2], file[offset + 3]};
}

// Forward cursor over the file's bytes. line() and byte() throw at the end of the data, but skip()
// does no check, so callers compare remaining() with the count first.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}

  // Returns a view into the file's own bytes, without the newline, which is consumed. Text that
  // ends without a newline throws.
  std::string_view line() {
    const size_t start = position_;
    while (position_ < file_.size() && file_[position_] != '\n') {
      ++position_;
    }
    if (position_ >= file_.size()) {
      throw std::runtime_error("radiance file: header ends without a resolution line");
    }
    const auto* begin = reinterpret_cast<const char*>(file_.data()) + start;
    ++position_;
    return {begin, position_ - 1 - start};
  }

  std::uint8_t byte() {
    if (position_ >= file_.size()) {
      throw std::runtime_error("radiance file: truncated pixel data");
    }
    return file_[position_++];
  }

  size_t remaining() const { return file_.size() - position_; }
  size_t position() const { return position_; }
  void skip(size_t count) { position_ += count; }

 private:
  std::span<const std::uint8_t> file_;
  size_t position_ = 0;
};

// Needs room for 4 * width bytes in channels. Neither a run nor a literal may cross from one plane
// into the next, so each plane ends exactly at width.
void decodeRunLengthScanline(Reader& reader, int width, std::vector<std::uint8_t>& channels) {
  // channels holds the scanline as four planes of width bytes.
  for (int channel = 0; channel < 4; ++channel) {
    std::uint8_t* plane = channels.data() + static_cast<size_t>(channel) * width;
    int x = 0;
    while (x < width) {
      int count = reader.byte();
      if (count > 128) {
        // A count byte of 131 means that the next byte is repeated 3 times.
        count -= 128;
        if (x + count > width) {
          throw std::runtime_error("radiance file: run overflows its scanline");
        }
        std::fill_n(plane + x, count, reader.byte());
      } else {
        // A zero count would leave x where it is and make no progress, so it is rejected along
        // with counts that pass the end of the plane.
        if (count == 0 || x + count > width) {
          throw std::runtime_error("radiance file: bad literal count in scanline");
        }
        for (int i = 0; i < count; ++i) {
          plane[x + i] = reader.byte();
        }
      }
      x += count;
    }
  }
}

}  // namespace

std::array<std::uint8_t, 4> encodeRgbe(float r, float g, float b) {
  const float largest = std::max({r, g, b});
  // The negated comparison also sends a NaN maximum to black. Tiny values end here too, before the
  // division by largest below.
  if (!(largest > 1e-32f)) {
    return {0, 0, 0, 0};
  }
  int exponent = 0;
  const float mantissa = std::frexp(largest, &exponent);  // largest = mantissa * 2^exponent
  // The largest channel lands in 128 to 255. For (1, 0.5, 0.25), frexp gives 0.5 and exponent 1,
  // so scale is 128 and the stored bytes are 128, 64, 32, 129.
  const float scale = mantissa * 256.0f / largest;
  auto quantise = [scale](float value) {
    // Negative channels become 0, since converting an out-of-range float to a byte is undefined.
    return static_cast<std::uint8_t>(std::clamp(value * scale, 0.0f, 255.0f));
  };
  return {quantise(r), quantise(g), quantise(b), static_cast<std::uint8_t>(exponent + 128)};
}

std::array<float, 3> decodeRgbe(const std::array<std::uint8_t, 4>& rgbe) {
  if (rgbe[3] == 0) {
    return {0.0f, 0.0f, 0.0f};
  }
  // Centre of the quantisation interval: (byte + 0.5) / 256 * 2^(e - 128).
  const float scale = std::ldexp(1.0f, rgbe[3] - (128 + 8));
  // The bytes 128, 64, 32, 129 have scale 2^-7, so red comes back as 128.5 / 128, about 1.0039,
  // and not exactly the 1 that was encoded.
  return {(rgbe[0] + 0.5f) * scale, (rgbe[1] + 0.5f) * scale, (rgbe[2] + 0.5f) * scale};
}

void encodeScanline(std::span<const std::array<std::uint8_t, 4>> texels,
                    std::vector<std::uint8_t>& out) {
  const size_t width = texels.size();
  // Two marker bytes and the width, high byte first, let the decoder tell a coded row from flat
  // texels. A width up to 32767 keeps the top bit of the third byte clear, which the decoder also
  // tests.
  out.push_back(2);
  out.push_back(2);
  out.push_back(static_cast<std::uint8_t>(width >> 8));
  out.push_back(static_cast<std::uint8_t>(width & 0xFF));

  std::vector<std::uint8_t> plane(width);
  for (int channel = 0; channel < 4; ++channel) {
    for (size_t x = 0; x < width; ++x) {
      plane[x] = texels[x][channel];
    }
    size_t literalStart = 0;
    // Writes the pending bytes from literalStart up to end in pieces of at most 128, because a
    // larger count byte would be read as a run. For example, 300 bytes become pieces of 128, 128
    // and 44.
    auto flushLiterals = [&](size_t end) {
      while (literalStart < end) {
        const size_t count = std::min<size_t>(end - literalStart, maximumLiteral);
        out.push_back(static_cast<std::uint8_t>(count));
        out.insert(out.end(), plane.begin() + literalStart, plane.begin() + literalStart + count);
        literalStart += count;
      }
    };
    size_t x = 0;
    while (x < width) {
      size_t run = 1;
      while (x + run < width && run < maximumRun && plane[x + run] == plane[x]) {
        ++run;
      }
      // The bytes 5 5 7 7 7 7 7 9 become 2 5 5, then 133 7, then 1 9. The pending literals must go
      // out before the run to keep the bytes in order.
      if (run >= minimumRun) {
        flushLiterals(x);
        out.push_back(static_cast<std::uint8_t>(128 + run));
        out.push_back(plane[x]);
        x += run;
        literalStart = x;
      } else {
        // A short repeat joins the pending literals because literalStart stays behind.
        x += run;
      }
    }
    flushLiterals(width);
  }
}

std::vector<std::uint8_t> encodeRadianceHdr(const RgbImage& image) {
  // The decoder takes rows narrower than 8 texels as flat, so they can't be written in coded form.
  // The length check keeps the texel pointer below inside the vector.
  if (image.width < 8 || image.width > 32767 || image.height < 1 ||
      image.texels.size() != static_cast<size_t>(image.width) * image.height * 3) {
    throw std::invalid_argument("radiance file: image size unsuitable for run-length scanlines");
  }
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " +
                             std::to_string(image.height) + " +X " +
                             std::to_string(image.width) + "\n";
  std::vector<std::uint8_t> out(header.begin(), header.end());
  std::vector<std::array<std::uint8_t, 4>> scanline(image.width);
  for (int row = 0; row < image.height; ++row) {
    const float* texel = &image.texels[static_cast<size_t>(row) * image.width * 3];
    for (int x = 0; x < image.width; ++x, texel += 3) {
      scanline[x] = encodeRgbe(texel[0], texel[1], texel[2]);
    }
    encodeScanline(scanline, out);
  }
  return out;
}

RgbeImage decodeRadianceRgbe(std::span<const std::uint8_t> file) {
  Reader reader(file);
  const std::string_view magic = reader.line();
  if (magic != "#?RADIANCE" && magic != "#?RGBE") {
    throw std::runtime_error("radiance file: missing #?RADIANCE signature");
  }
  bool rgbeFormat = false;
  // A blank line ends the header. Lines other than FORMAT are passed over.
  for (std::string_view line = reader.line(); !line.empty(); line = reader.line()) {
    if (line.starts_with("FORMAT=")) {
      if (line != "FORMAT=32-bit_rle_rgbe") {
        throw std::runtime_error("radiance file: unsupported pixel format");
      }
      rgbeFormat = true;
    }
  }
  if (!rgbeFormat) {
    throw std::runtime_error("radiance file: no FORMAT line");
  }
  const std::string resolution(reader.line());
  int height = 0;
  int width = 0;
  char tail = 0;
  // The extra %c catches text after the width: it would raise the result to 3, and the line is
  // refused.
  if (std::sscanf(resolution.c_str(), "-Y %d +X %d%c", &height, &width, &tail) != 2 ||
      width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    throw std::runtime_error("radiance file: unsupported resolution line '" + resolution + "'");
  }

  RgbeImage image{width, height, std::vector<std::array<std::uint8_t, 4>>(static_cast<size_t>(width) * height)};
  // One buffer serves the coded rows in turn, as decoding a row overwrites it completely.
  std::vector<std::uint8_t> planes(static_cast<size_t>(width) * 4);
  for (int row = 0; row < height; ++row) {
    auto* out = &image.texels[static_cast<size_t>(row) * width];
    // The form is chosen afresh for each row, so a file may mix both. The remaining() test comes
    // before the four bytes are looked at.
    const bool runLength = width >= 8 && reader.remaining() >= 4 &&
                           file[reader.position()] == 2 && file[reader.position() + 1] == 2 &&
                           (file[reader.position() + 2] & 0x80) == 0;
    if (runLength) {
      const int declared = (file[reader.position() + 2] << 8) | file[reader.position() + 3];
      if (declared != width) {
        throw std::runtime_error("radiance file: scanline width differs from the image's");
      }
      reader.skip(4);
      decodeRunLengthScanline(reader, width, planes);
      for (int x = 0; x < width; ++x) {
        out[x] = {planes[x], planes[width + x], planes[2 * width + x], planes[3 * width + x]};
      }
    } else {
      if (reader.remaining() < static_cast<size_t>(width) * 4) {
        throw std::runtime_error("radiance file: truncated pixel data");
      }
      for (int x = 0; x < width; ++x) {
        out[x] = readTexel(file, reader.position());
        reader.skip(4);
      }
    }
  }
  return image;
}

RgbImage decodeRadianceHdr(std::span<const std::uint8_t> file) {
  const RgbeImage stored = decodeRadianceRgbe(file);
  RgbImage image{stored.width, stored.height, {}};
  image.texels.reserve(stored.texels.size() * 3);
  for (const auto& texel : stored.texels) {
    const auto value = decodeRgbe(texel);
    image.texels.insert(image.texels.end(), value.begin(), value.end());
  }
  return image;
}

}  // namespace velvor::sky
