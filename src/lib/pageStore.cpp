/*
 * Keeps compressed files sorted by key and finds them by binary search. resolve maps a request
 * path to an entry by trying several keys through find, and brotliDecompress unpacks an entry's
 * stream. The entry pointers handed out point into the store's own vector, so they last no longer
 * than the store.
 */
#include "pageStore.h"

#include <brotli/decode.h>

#include <algorithm>

namespace velvor {

PageStore::PageStore(std::vector<PageStoreEntry> entries, std::string scriptHashSource)
    : entries_(std::move(entries)), scriptHashSource_(std::move(scriptHashSource)) {
  // find relies on this order.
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

const PageStoreEntry* PageStore::resolve(std::string_view path) const {
  std::string base(path.empty() ? "/" : path);
  const PageStoreEntry* entry = find(base);
  if (!entry) entry = find(base + ".html");
  if (!entry) {
    std::string withIndex = base;
    if (!withIndex.empty() && withIndex.back() == '/') withIndex.pop_back();
    // "/docs/" is tried as "/docs/", "/docs/.html" and "/docs/index.html"; without the pop the
    // last would have a double slash.
    entry = find(withIndex + "/index.html");
  }
  // An unknown path gets the entry document, so the result is null only when the store lacks that
  // too.
  if (!entry) entry = find(kEntryDocument);
  return entry;
}

std::optional<std::vector<std::uint8_t>> brotliDecompress(std::span<const std::uint8_t> stream,
                                                          std::size_t expectedSize) {
  std::vector<std::uint8_t> out(expectedSize);
  std::size_t outSize = expectedSize;
  // An empty output buffer still needs a valid pointer for the decoder.
  std::uint8_t scratch = 0;
  auto result = BrotliDecoderDecompress(stream.size(), stream.data(), &outSize,
                                        expectedSize ? out.data() : &scratch);
  // outSize went in as the buffer's size and now holds the bytes written: a longer result fails in
  // the decoder, a shorter one fails the comparison.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || outSize != expectedSize) return std::nullopt;
  return out;
}

}  // namespace velvor
