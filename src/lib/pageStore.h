#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velvor {

// One file of the page: its path below the page root and its Brotli stream.
struct PageStoreEntry {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
  std::size_t uncompressedSize;
};

struct PageResponse {
  std::vector<std::uint8_t> body;
  std::string contentType;
  std::string resolvedKey;
};

// The immutable table of page files compiled into the executable. Keys begin
// with "/" and are compared byte for byte.
class PageStore {
 public:
  static constexpr std::string_view kEntryDocument = "/index.html";

  PageStore(std::vector<PageStoreEntry> entries, std::string scriptHashSource);

  const PageStoreEntry* find(std::string_view key) const;
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  // Answers a request path: the path itself, then path + ".html", then
  // path + "/index.html", then the entry document. Throws std::runtime_error
  // when not even the entry document is stored or a stream is damaged.
  PageResponse respond(std::string_view path) const;

  const std::string& scriptHashSource() const { return scriptHashSource_; }
  const std::vector<PageStoreEntry>& entries() const { return entries_; }

 private:
  std::vector<PageStoreEntry> entries_;  // sorted by key
  std::string scriptHashSource_;
};

// Decompresses one complete Brotli stream; nothing when it is damaged,
// truncated or longer than expectedSize.
std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> stream,
                                                          std::size_t expectedSize);

// Content type by file kind; PNG data is recognised by its signature, since
// the icon is PNG despite its ".ico" name.
std::string contentTypeFor(std::string_view key, std::span<const std::uint8_t> body);

}  // namespace velvor
