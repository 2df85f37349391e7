#pragma once

#include <brotli/encode.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pageStore.h"

namespace velvor {

// A page store made in memory from plain texts; the fixture owns the keys
// and streams that the store refers to.
class StoreFixture {
 public:
  StoreFixture& add(std::string key, std::string_view text) { return keep(std::move(key), text, false); }
  // An entry whose stream is cut short, as a damaged build would leave it.
  StoreFixture& addDamaged(std::string key, std::string_view text) { return keep(std::move(key), text, true); }

  PageStore store() const {
    std::vector<PageStoreEntry> entries;
    for (std::size_t i = 0; i < keys_.size(); ++i) entries.push_back({keys_[i], streams_[i], sizes_[i]});
    return PageStore(std::move(entries), "'sha256-fixture'");
  }

  static std::vector<std::uint8_t> compress(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()),
                          &size, out.data());
    out.resize(size);
    return out;
  }

 private:
  StoreFixture& keep(std::string key, std::string_view text, bool damaged) {
    keys_.push_back(std::move(key));
    streams_.push_back(compress(text));
    if (damaged) streams_.back().resize(streams_.back().size() / 2);
    sizes_.push_back(text.size());
    return *this;
  }

  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> streams_;
  std::vector<std::size_t> sizes_;
};

}  // namespace velvor
