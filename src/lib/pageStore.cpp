#include "pageStore.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

namespace velvor {

PageStore::PageStore(std::vector<PageStoreEntry> entries, std::string scriptHashSource)
    : entries_(std::move(entries)), scriptHashSource_(std::move(scriptHashSource)) {
  std::sort(entries_.begin(), entries_.end(),
            [](const PageStoreEntry& a, const PageStoreEntry& b) { return a.key < b.key; });
}

const PageStoreEntry* PageStore::find(std::string_view key) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const PageStoreEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> PageStore::lookup(std::string_view key) const {
  const PageStoreEntry* entry = find(key);
  if (!entry) return std::nullopt;
  return brotliDecompress(entry->brotli, entry->uncompressedSize);
}

PageResponse PageStore::respond(std::string_view path) const {
  std::string base(path.empty() ? "/" : path);
  const PageStoreEntry* entry = find(base);
  if (!entry) entry = find(base + ".html");
  if (!entry) {
    std::string withIndex = base;
    if (!withIndex.empty() && withIndex.back() == '/') withIndex.pop_back();
    entry = find(withIndex + "/index.html");
  }
  if (!entry) entry = find(kEntryDocument);
  if (!entry) throw std::runtime_error("page store holds no entry document");

  auto body = brotliDecompress(entry->brotli, entry->uncompressedSize);
  if (!body) throw std::runtime_error("page store entry " + std::string(entry->key) + " is damaged");
  PageResponse response;
  response.contentType = contentTypeFor(entry->key, *body);
  response.resolvedKey = std::string(entry->key);
  response.body = std::move(*body);
  return response;
}

std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> stream,
                                                          std::size_t expectedSize) {
  std::vector<std::uint8_t> out(expectedSize);
  std::size_t outSize = expectedSize;
  // An empty output buffer still needs a valid pointer for the decoder.
  std::uint8_t scratch = 0;
  auto result = BrotliDecoderDecompress(stream.size(), stream.data(), &outSize,
                                        expectedSize ? out.data() : &scratch);
  if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != expectedSize) return std::nullopt;
  return out;
}

std::string contentTypeFor(std::string_view key, std::span<const std::uint8_t> body) {
  static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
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
