#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velvor {

// Without a GPU the web process draws on the software rasterizer's worker
// threads ("llvmpipe-0", ...), which can keep both cores busy for a whole
// frame, while the threads that play the sound must deliver every few tens
// of milliseconds or the music drops out. So the rasterizer runs behind
// (niceness 10) and the sound ahead (niceness -10, where the system allows
// it) of everything else.
inline constexpr int kRasterizerNiceness = 10;
inline constexpr int kSoundNiceness = -10;

// The niceness a thread of the web process should run at, by its name;
// nothing for a thread that stays as it is.
std::optional<int> nicenessFor(std::string_view threadName);

// Every process below `root`, given each process's children: children
// first, then their children, and so on; each once.
std::vector<int> descendantsOf(int root, const std::function<std::vector<int>(int)>& childrenOf);

// The process ids in the text of /proc/<pid>/task/<tid>/children ("12 345 ").
std::vector<int> processIdsIn(std::string_view text);

}  // namespace velvor
