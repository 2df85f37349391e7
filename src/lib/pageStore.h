#pragma once

#include <cstdint>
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

// The immutable table of page files compiled into the executable. Keys begin
// with "/" and are compared byte for byte.
class PageStore {
 public:
  static constexpr std::string_view kEntryDocument = "/index.html";

  PageStore(std::vector<PageStoreEntry> entries, std::string scriptHashSource);

  const PageStoreEntry* find(std::string_view key) const;
  std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const;

  // The entry that answers a request path: the path itself, then
  // path + ".html", then path + "/index.html", then the entry document;
  // nothing only when not even the entry document is stored.
  const PageStoreEntry* resolve(std::string_view path) const;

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

}  // namespace velvor
