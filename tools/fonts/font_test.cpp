// Checks the committed display font: TrueType outlines (the page's text
// library reads glyf fonts) and glyphs for the show's texts and Latin-1.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "../common/writeFile.h"

namespace {

// Reads just enough of an sfnt font to look up tables and glyph indices. The constructor maps each
// table tag to its offset and length; the lookups then read from the kept bytes through u16 and
// u32, which throw when a read would pass the end.
class TrueTypeFont {
 public:
  explicit TrueTypeFont(std::string bytes) : bytes_(std::move(bytes)) {
    if (bytes_.size() < 12) throw std::runtime_error("font too short");
    sfntVersion_ = u32(0);
    const int tables = u16(4);
    for (int i = 0; i < tables; ++i) {
      // The table directory follows the 12-byte header in 16-byte records: tag, checksum, offset,
      // length.
      const size_t record = 12 + 16 * static_cast<size_t>(i);
      const std::string tag = bytes_.substr(record, 4);
      tables_[tag] = {u32(record + 8), u32(record + 12)};
      if (tables_[tag].first + tables_[tag].second > bytes_.size()) {
        throw std::runtime_error("table " + tag + " lies outside the file");
      }
    }
  }

  std::uint32_t sfntVersion() const { return sfntVersion_; }
  bool hasTable(const std::string& tag) const { return tables_.count(tag) > 0; }
  int unitsPerEm() const { return u16(tables_.at("head").first + 18); }

  // Glyph index of a code point from the Windows Unicode BMP cmap (format 4); 0 is "missing".
  int glyphFor(std::uint32_t codePoint) const {
    const size_t cmap = tables_.at("cmap").first;
    const int subtables = u16(cmap + 2);
    for (int i = 0; i < subtables; ++i) {
      const size_t record = cmap + 4 + 8 * static_cast<size_t>(i);
      const int platform = u16(record);
      const int encoding = u16(record + 2);
      const size_t table = cmap + u32(record + 4);
      // Takes format 4 subtables of the Windows BMP encoding or of platform 0 and passes over the
      // rest.
      if (!((platform == 3 && encoding == 1) || platform == 0) || u16(table) != 4) continue;
      const int segments = u16(table + 6) / 2;
      const size_t ends = table + 14;
      // Skips the two padding bytes between the end codes and the start codes.
      const size_t starts = ends + 2 * segments + 2;
      const size_t deltas = starts + 2 * segments;
      const size_t offsets = deltas + 2 * segments;
      for (int s = 0; s < segments; ++s) {
        const std::uint32_t end = u16(ends + 2 * s);
        const std::uint32_t start = u16(starts + 2 * s);
        // End and start codes have 16 bits, so a code point above 0xFFFF matches no segment and
        // gives 0.
        if (codePoint > end || codePoint < start) continue;
        const int delta = u16(deltas + 2 * s);
        const int rangeOffset = u16(offsets + 2 * s);
        // The sum wraps at 65536, which lets a delta act as negative: code 72 with delta 65500
        // gives glyph 36.
        if (rangeOffset == 0) return (codePoint + delta) & 0xFFFF;
        // The range offset counts bytes from its own entry in the offsets array: with offset 8 and
        // a code 3 past the start, the glyph is read 14 bytes after that entry.
        const size_t at = offsets + 2 * s + rangeOffset + 2 * (codePoint - start);
        const int glyph = u16(at);
        return glyph == 0 ? 0 : (glyph + delta) & 0xFFFF;
      }
    }
    return 0;
  }

 private:
  int u16(size_t at) const {
    if (at + 2 > bytes_.size()) throw std::runtime_error("read past the font's end");
    // Big-endian; the casts stop a byte of 0x80 or more from sign-extending where char is signed.
    return static_cast<std::uint8_t>(bytes_[at]) << 8 | static_cast<std::uint8_t>(bytes_[at + 1]);
  }
  std::uint32_t u32(size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) << 16 | static_cast<std::uint32_t>(u16(at + 2));
  }

  std::string bytes_;
  std::uint32_t sfntVersion_ = 0;
  std::map<std::string, std::pair<std::uint32_t, std::uint32_t>> tables_;
};

const TrueTypeFont& font() {
  static const TrueTypeFont loaded(velvor::tools::readFile(VELVOR_FONT_FILE));
  return loaded;
}

TEST(DisplayFont, HasTrueTypeOutlines) {
  EXPECT_EQ(font().sfntVersion(), 0x00010000u);
  EXPECT_TRUE(font().hasTable("glyf"));
  EXPECT_TRUE(font().hasTable("loca"));
  EXPECT_FALSE(font().hasTable("CFF "));
  EXPECT_GT(font().unitsPerEm(), 0);
}

TEST(DisplayFont, HoldsEveryCharacterOfTheShowsTexts) {
  for (const std::string text : {"Hello", "Rudizede!"}) {
    for (const char c : text) {
      EXPECT_NE(font().glyphFor(static_cast<unsigned char>(c)), 0) << text << ": '" << c << "'";
    }
  }
}

TEST(DisplayFont, CoversPrintableAsciiAndLatin1) {
  for (std::uint32_t c = 0x20; c <= 0xFF; ++c) {
    if (c >= 0x7F && c <= 0x9F) continue;  // control characters
    EXPECT_NE(font().glyphFor(c), 0) << "U+" << std::hex << c;
  }
  // Shows that glyphFor does report a missing character, so the checks above can fail.
  EXPECT_EQ(font().glyphFor(0x4E00), 0) << "a CJK ideograph should be missing";
}

}  // namespace
