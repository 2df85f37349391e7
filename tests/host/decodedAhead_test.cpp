#include "decodedAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "storeFixture.h"

namespace velvor {
namespace {

// Entries large enough that decoding them takes a while, so that requests
// meet the thread before, during and after each one.
StoreFixture largeFixture() {
  StoreFixture fixture;
  for (int i = 0; i < 6; ++i) {
    std::string text;
    for (int line = 0; text.size() < 300'000; ++line) text += std::to_string(line * (i + 7) % 9973) + " ";
    fixture.add("/file" + std::to_string(i) + ".bin", text);
  }
  fixture.addDamaged("/damaged.bin", "a file long enough to be cut in half when it is stored");
  return fixture;
}

TEST(DecodedAhead, HandsOutWhatDecompressionGivesWhenEverItIsAsked) {
  const StoreFixture fixture = largeFixture();
  const PageStore store = fixture.store();
  const auto& entries = store.entries();
  std::vector<std::optional<std::vector<std::uint8_t>>> expected;
  for (const auto& entry : entries) expected.push_back(brotliDecompress(entry.brotli, entry.uncompressedSize));

  // At once, in reverse (the thread has not reached most), after a pause, and
  // each entry twice (the second from the caller's own decoding).
  for (int start : {0, 1, 2}) {
    DecodedAhead ahead(store);
    if (start == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (int round = 0; round < 2; ++round) {
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::size_t i = start == 1 ? entries.size() - 1 - k : k;
        EXPECT_EQ(ahead.take(entries[i]), expected[i]) << entries[i].key << " start " << start << " round " << round;
      }
    }
  }
  EXPECT_FALSE(expected.front().has_value()) << "the damaged entry sorts first and fails";
}

TEST(DecodedAhead, DecodesAnotherStoresEntryAndEndsWhileDecoding) {
  const StoreFixture fixture = largeFixture();
  const PageStore store = fixture.store();
  StoreFixture otherFixture;
  otherFixture.add("/other.txt", "another store");
  const PageStore other = otherFixture.store();

  DecodedAhead ahead(store);
  const auto bytes = ahead.take(other.entries().front());
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "another store");
  // Destroyed now, with entries still to decode: it stops without waiting for them.
}

}  // namespace
}  // namespace velvor
