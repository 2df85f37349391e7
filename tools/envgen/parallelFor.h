#pragma once

// Runs work(0) ... work(count - 1) on all hardware threads. Items are handed
// out one at a time, so uneven items balance; each item writes only its own
// part of the output.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velvor::environment {

inline void parallelFor(int count, const std::function<void(int)>& work) {
  const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::max(count, 1));
  std::atomic<int> next{0};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto run = [&] {
    try {
      for (int item = next++; item < count; item = next++) {
        work(item);
      }
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      next = count;
    }
  };
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) {
    pool.emplace_back(run);
  }
  run();
  for (auto& thread : pool) {
    thread.join();
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace velvor::environment
