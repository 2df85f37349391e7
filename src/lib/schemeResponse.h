#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pageStore.h"

namespace velvor {

class DecodedAhead;

// The answer to one request on the page's origin.
struct SchemeResponse {
  std::vector<std::uint8_t> bytes;
  std::string mime;
  int status = 200;
};

// Answers a request path from the store: the entry that PageStore::resolve
// finds, decompressed (200). 404 only when not even the entry document is
// stored; 500 when the entry's stream fails to decompress. A failure is
// never answered as a success. With `ahead` (made over `store`), the bytes
// come from it.
SchemeResponse answerPageRequest(const PageStore& store, std::string_view path, DecodedAhead* ahead = nullptr);

// The type of a stored file by its kind; PNG data is recognised by its
// signature, since the icon is PNG despite its ".ico" name. Files of no
// known kind are raw bytes ("application/octet-stream").
std::string mimeTypeFor(std::string_view key, std::span<const std::uint8_t> body);

}  // namespace velvor
