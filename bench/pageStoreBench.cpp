// Times a full decompression of the largest entry of the embedded store.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "embeddedPageStore.h"

int main() {
  auto store = velvor::embeddedPageStore();
  const velvor::PageStoreEntry* largest = nullptr;
  for (const auto& entry : store->entries()) {
    // The compressed size decides, not the plain one; of equally large entries the first stays.
    if (!largest || entry.brotli.size() > largest->brotli.size()) largest = &entry;
  }
  constexpr int kRuns = 15;
  std::vector<double> millis;
  for (int i = 0; i < kRuns; ++i) {
    // Just the decompression lies between the two clock readings; checking the result, storing the
    // time and freeing the bytes fall outside.
    auto start = std::chrono::steady_clock::now();
    auto bytes = velvor::brotliDecompress(largest->brotli, largest->uncompressedSize);
    auto stop = std::chrono::steady_clock::now();
    if (!bytes) return 1;
    millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(millis.begin(), millis.end());
  // The times are sorted, so with 15 runs index 7 is the median, seven on either side, and index 0
  // the fastest. Keys are printed by explicit length and need no terminating zero.
  std::printf("largest entry %.*s: %zu bytes stored, %zu bytes plain; decompression median %.2f ms, min %.2f ms\n",
              static_cast<int>(largest->key.size()), largest->key.data(), largest->brotli.size(),
              largest->uncompressedSize, millis[kRuns / 2], millis[0]);
  for (const auto& entry : store->entries()) {
    std::printf("  %-40.*s %10zu stored %10zu plain\n", static_cast<int>(entry.key.size()), entry.key.data(),
                entry.brotli.size(), entry.uncompressedSize);
  }
  return 0;
}
