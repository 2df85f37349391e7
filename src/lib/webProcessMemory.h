#pragma once

#include <cstdint>

namespace velvor {

// The memory-pressure settings of the web process. The show's web process
// peaks at about 0.8 GiB at 1280 x 720 and grows with the screen's pixels
// (its render targets); it starts to give back caches only far above that,
// and a page that runs away is ended when it passes the limit, with the
// reason "memory limit exceeded", long before the kernel has to pick a
// process to kill.
struct WebProcessMemoryLimits {
  std::uint32_t limitMiB;
  double conservativeFraction;  // of the limit: release what is cheap to release
  double strictFraction;        // of the limit: release all it can
  double killFraction;          // of the limit: the process is ended
  double pollSeconds;           // how often the process measures itself
};

inline constexpr WebProcessMemoryLimits kWebProcessMemoryLimits{
    .limitMiB = 4096, .conservativeFraction = 0.5, .strictFraction = 0.75, .killFraction = 1.0, .pollSeconds = 1.0};

// The show's own peak at 1280 x 720, measured.
inline constexpr std::uint64_t kShowPeakBytes = 850ull << 20;

}  // namespace velvor
