/*
 * Shares decompression between a worker thread and callers through a state per entry, guarded by
 * lock_. decodeAll claims a waiting slot, decodes it unlocked and publishes it as ready. take
 * collects a ready result, waits for one in progress, or claims the slot and decodes the entry
 * itself.
 */
#include "decodedAhead.h"

#include <algorithm>

namespace velvor {

DecodedAhead::DecodedAhead(const PageStore& store) {
  for (const auto& entry : store.entries()) slots_.emplace_back(entry);
  worker_ = std::thread([this] { decodeAll(); });
}

DecodedAhead::~DecodedAhead() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  worker_.join();
}

void DecodedAhead::decodeAll() {
  for (Slot& slot : slots_) {
    {
      std::lock_guard hold(lock_);
      if (stopping_) return;
      // A request came first and decoded it itself.
      if (slot.state != State::waiting) continue;
      slot.state = State::decoding;
    }
    // Unlocked, so take can serve other entries meanwhile; the decoding state keeps it away from
    // this slot's bytes.
    auto bytes = brotliDecompress(slot.entry->brotli, slot.entry->uncompressedSize);
    {
      std::lock_guard hold(lock_);
      slot.bytes = std::move(bytes);
      slot.state = State::ready;
    }
    decoded_.notify_all();
  }
}

std::optional<std::vector<std::uint8_t>> DecodedAhead::take(const PageStoreEntry& entry) {
  std::unique_lock hold(lock_);
  // Matched by address, so a copy of an entry finds no slot.
  auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.entry == &entry; });
  if (slot != slots_.end()) {
    if (slot->state == State::waiting) slot->state = State::handedOut;  // the thread passes it by
    decoded_.wait(hold, [&] { return slot->state != State::decoding; });
    if (slot->state == State::ready) {
      slot->state = State::handedOut;
      return std::move(slot->bytes);
    }
  }
  hold.unlock();
  return brotliDecompress(entry.brotli, entry.uncompressedSize);
}

}  // namespace velvor
