#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "pageStore.h"

namespace velvor {

// The page's files decompressed on a thread of their own from the moment the
// host asks for the page, while the web process is still starting: a request
// then finds its bytes ready instead of decompressing them on the UI thread,
// where they would share the cores with the page preparing its first frame.
class DecodedAhead {
 public:
  // Starts decoding every entry of `store`, which must outlive this, in store order.
  explicit DecodedAhead(const PageStore& store);
  // Stops after the entry in hand.
  ~DecodedAhead();
  DecodedAhead(const DecodedAhead&) = delete;
  DecodedAhead& operator=(const DecodedAhead&) = delete;

  // The plain bytes of `entry`, nothing when its stream is damaged, exactly as
  // brotliDecompress gives them. Each entry's decoded bytes are handed out
  // once, so that they move into the response; a later request for it, one
  // the thread has not reached yet, or an entry of another store is decoded
  // on the caller's thread. Waits only for an entry being decoded.
  std::optional<std::vector<std::uint8_t>> take(const PageStoreEntry& entry);

 private:
  enum class State { waiting, decoding, ready, handedOut };
  struct Slot {
    explicit Slot(const PageStoreEntry& entry) : entry(&entry) {}
    const PageStoreEntry* entry;
    State state = State::waiting;
    std::optional<std::vector<std::uint8_t>> bytes;
  };

  void decodeAll();

  std::mutex lock_;
  std::condition_variable decoded_;
  std::vector<Slot> slots_;  // one per entry, in store order
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the slots are in place
};

}  // namespace velvor
