#include "threadPriorities.h"

#include <algorithm>

namespace velvor {

namespace {

bool isRasterizerThread(std::string_view threadName) {
  constexpr std::string_view kPrefix = "llvmpipe-";
  if (!threadName.starts_with(kPrefix) || threadName.size() == kPrefix.size()) return false;
  for (char c : threadName.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Web Audio's rendering and streaming threads and the sound server client's loop.
bool isSoundThread(std::string_view threadName) {
  return threadName == "webaudioSrcTask" || threadName == "webaudioSrc:src" || threadName == "threaded-ml";
}

}  // namespace

std::optional<int> nicenessFor(std::string_view threadName) {
  if (isRasterizerThread(threadName)) return kRasterizerNiceness;
  if (isSoundThread(threadName)) return kSoundNiceness;
  return std::nullopt;
}

std::vector<int> descendantsOf(int root, const std::vector<std::pair<int, int>>& parents) {
  std::vector<int> found;
  std::vector<int> generation{root};
  while (!generation.empty()) {
    std::vector<int> next;
    for (const auto& [process, parent] : parents) {
      if (process == root) continue;
      for (int member : generation) {
        if (parent == member) {
          next.push_back(process);
          break;
        }
      }
    }
    // A table read while processes come and go may hold a cycle of reused ids.
    std::erase_if(next, [&](int process) { return std::find(found.begin(), found.end(), process) != found.end(); });
    found.insert(found.end(), next.begin(), next.end());
    generation = std::move(next);
  }
  return found;
}

}  // namespace velvor
