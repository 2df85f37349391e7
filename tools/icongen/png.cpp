/*
 * Encodes and decodes PNG files in memory, with zlib doing the compression and the checksums.
 * Encoding filters the rows, compresses them in one call and wraps the result in a header, a data
 * and an end chunk. Decoding walks the chunks, verifies each checksum, joins the image data,
 * inflates it and undoes the row filters. The decoder understands all five filters although the
 * encoder writes only one.
 */
#include "png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velvor::icon {
namespace {

constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The first byte is widened to unsigned before the shift, since as an int it could run into the
// sign bit. The caller must make sure that four bytes are there.
std::uint32_t getBigEndian(std::span<const std::uint8_t> bytes, size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) << 24 | bytes[offset + 1] << 16 |
         bytes[offset + 2] << 8 | bytes[offset + 3];
}

// The type must have four characters. The length field counts the data alone, while the checksum
// covers type and data, so it is taken from out after both are appended.
void putChunk(std::vector<std::uint8_t>& out, const char* type,
              std::span<const std::uint8_t> data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const size_t typeStart = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(4 + data.size()));
  putBigEndian(out, static_cast<std::uint32_t>(crc));
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b; the format fixes that
// order. For a = 10, b = 20, c = 12 the estimate is 18 and b wins at distance 2.
int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace

std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, int width, int height) {
  if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * height * 4) {
    throw std::invalid_argument("png: pixel count does not match the size");
  }
  // Each row with the Sub filter (difference to the texel on the left), which
  // suits smooth gradients.
  const size_t stride = static_cast<size_t>(width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((stride + 1) * height);
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* line = rgba.data() + row * stride;
    // Each row starts with its filter number; 1 is Sub.
    raw.push_back(1);
    for (size_t i = 0; i < stride; ++i) {
      // The first texel has no left neighbour and is stored as is. Differences wrap at 256: 5
      // after 250 is stored as 11, and the decoder's 250 + 11 wraps back to 5.
      raw.push_back(static_cast<std::uint8_t>(line[i] - (i >= 4 ? line[i - 4] : 0)));
    }
  }
  // compressBound gives the worst case; compress2 then replaces compressedSize with the length
  // used.
  uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> compressed(compressedSize);
  if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("png: compression failed");
  }
  compressed.resize(compressedSize);

  std::vector<std::uint8_t> header;
  putBigEndian(header, static_cast<std::uint32_t>(width));
  putBigEndian(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace

  std::vector<std::uint8_t> out(signature.begin(), signature.end());
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", compressed);
  putChunk(out, "IEND", {});
  return out;
}

DecodedPng decodePng(std::span<const std::uint8_t> file) {
  if (file.size() < 8 || !std::equal(signature.begin(), signature.end(), file.begin())) {
    throw std::runtime_error("png: missing signature");
  }
  DecodedPng image;
  std::vector<std::uint8_t> compressed;
  bool sawHeader = false;
  bool sawEnd = false;
  size_t offset = 8;
  while (!sawEnd) {
    // A chunk takes 12 bytes besides its data: length, type and checksum. This test must come
    // first, or the subtraction below would wrap around.
    if (offset + 12 > file.size()) {
      throw std::runtime_error("png: truncated chunk");
    }
    const std::uint32_t length = getBigEndian(file, offset);
    if (length > file.size() - offset - 12) {
      throw std::runtime_error("png: chunk longer than the file");
    }
    const std::string type(reinterpret_cast<const char*>(file.data()) + offset + 4, 4);
    const auto data = file.subspan(offset + 8, length);
    const uLong crc = crc32(0L, file.data() + offset + 4, 4 + length);
    if (crc != getBigEndian(file, offset + 8 + length)) {
      throw std::runtime_error("png: bad checksum in " + type);
    }
    // Chunks of other types are skipped once their checksum holds.
    if (type == "IHDR") {
      if (length != 13) throw std::runtime_error("png: bad header");
      image.width = static_cast<int>(getBigEndian(data, 0));
      image.height = static_cast<int>(getBigEndian(data, 4));
      image.bitDepth = data[8];
      image.colourType = data[9];
      if (data[12] != 0) throw std::runtime_error("png: interlaced images are not read");
      sawHeader = true;
    } else if (type == "IDAT") {
      // The image data may be split over several chunks that form one zlib stream, so it is joined
      // before inflating.
      compressed.insert(compressed.end(), data.begin(), data.end());
    } else if (type == "IEND") {
      sawEnd = true;
    }
    offset += 12 + length;
  }
  // Header sizes of 2^31 or more turned negative in the cast to int and are refused here.
  if (!sawHeader || image.width < 1 || image.height < 1) {
    throw std::runtime_error("png: no image header");
  }
  // Other formats are no error: the header fields are returned and pixels stays empty.
  if (image.bitDepth != 8 || image.colourType != 6) {
    return image;
  }

  const size_t stride = static_cast<size_t>(image.width) * 4;
  std::vector<std::uint8_t> raw((stride + 1) * image.height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  // rawSize goes in as the capacity and comes out as the bytes produced, which must match the
  // header's size exactly.
  if (uncompress(raw.data(), &rawSize, compressed.data(), static_cast<uLong>(compressed.size())) !=
          Z_OK ||
      rawSize != raw.size()) {
    throw std::runtime_error("png: bad image data");
  }
  image.pixels.resize(stride * image.height);
  for (int row = 0; row < image.height; ++row) {
    const std::uint8_t filter = raw[row * (stride + 1)];
    const std::uint8_t* in = &raw[row * (stride + 1) + 1];
    std::uint8_t* out = &image.pixels[row * stride];
    const std::uint8_t* up = row > 0 ? out - stride : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // Neighbours are read from the finished output, not the filtered input, so rows must run
      // from the top and bytes from the left. Those beyond the edge count as 0.
      const int a = i >= 4 ? out[i - 4] : 0;
      const int b = up ? up[i] : 0;
      const int c = up && i >= 4 ? up[i - 4] : 0;
      int predictor = 0;
      switch (filter) {
        case 0: predictor = 0; break;
        case 1: predictor = a; break;
        case 2: predictor = b; break;
        case 3: predictor = (a + b) / 2; break;
        case 4: predictor = paeth(a, b, c); break;
        default: throw std::runtime_error("png: unknown row filter");
      }
      out[i] = static_cast<std::uint8_t>(in[i] + predictor);
    }
  }
  return image;
}

}  // namespace velvor::icon
