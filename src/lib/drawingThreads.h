#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace velvor {

// Without a GPU the web process draws on the software rasterizer's worker
// threads ("llvmpipe-0", "llvmpipe-1", ...), which can keep both cores busy
// for a whole frame; the threads that play the sound then wait their turn
// and the music drops out. Those workers run at a lower priority, so that
// the sound's threads win the cores whenever they are ready.
bool isRasterizerThread(std::string_view threadName);

// The niceness the rasterizer's workers run at (0 is the default, 19 the least).
inline constexpr int kRasterizerNiceness = 10;

// Every process below `root`, given (process, parent) pairs: children first,
// then their children, and so on.
std::vector<int> descendantsOf(int root, const std::vector<std::pair<int, int>>& parents);

}  // namespace velvor
