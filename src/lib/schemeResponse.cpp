/*
 * Turns a request path into a complete response: the store picks the entry, its bytes are
 * decompressed or taken from the ahead object, and the type follows from content first and key
 * second. Each failure becomes a short plain-text answer with its own status.
 */
#include "schemeResponse.h"

#include <algorithm>

#include "decodedAhead.h"

namespace velvor {
namespace {

SchemeResponse textResponse(int status, std::string_view text) {
  return {.bytes = {text.begin(), text.end()}, .mime = "text/plain", .status = status};
}

}  // namespace

SchemeResponse answerPageRequest(const PageStore& store, std::string_view path, DecodedAhead* ahead) {
  const PageStoreEntry* entry = store.resolve(path);
  if (!entry) return textResponse(404, "not found");
  auto bytes = ahead ? ahead->take(*entry) : brotliDecompress(entry->brotli, entry->uncompressedSize);
  if (!bytes) return textResponse(500, "the stored file is damaged");
  // The type comes from the entry's key, not the requested path, so a fallback to "/index.html" is
  // served as text/html. It must be worked out before the bytes are moved away.
  std::string mime = mimeTypeFor(entry->key, *bytes);
  return {.bytes = std::move(*bytes), .mime = std::move(mime), .status = 200};
}

std::string mimeTypeFor(std::string_view key, std::span<const std::uint8_t> body) {
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The size check keeps the comparison from reading past a shorter body.
  if (body.size() >= sizeof kPngSignature &&
      std::equal(std::begin(kPngSignature), std::end(kPngSignature), body.begin())) {
    return "image/png";
  }
  struct Kind {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr Kind kKinds[] = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".css", "text/css"},
      {".ttf", "font/ttf"},    {".mp3", "audio/mpeg"},     {".ico", "image/x-icon"},
      {".png", "image/png"},   {".svg", "image/svg+xml"},  {".json", "application/json"},
      {".hdr", "image/vnd.radiance"},
  };
  for (const auto& kind : kKinds) {
    if (key.ends_with(kind.suffix)) return std::string(kind.type);
  }
  return "application/octet-stream";
}

}  // namespace velvor
