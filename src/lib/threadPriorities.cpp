/*
 * Picks a niceness from a thread's name, and separately finds the processes below a root.
 * processIdsIn parses one list of children, while descendantsOf walks the tree through a callback
 * that supplies such lists.
 */
#include "threadPriorities.h"

#include <algorithm>
#include <charconv>

namespace velvor {

namespace {

bool isRasterizerThread(std::string_view threadName) {
  constexpr std::string_view kPrefix = "llvmpipe-";
  // At least one digit must follow the prefix, so a bare "llvmpipe-" is not a worker.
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

std::vector<int> descendantsOf(int root, const std::function<std::vector<int>(int)>& childrenOf) {
  std::vector<int> found;
  std::vector<int> generation{root};
  while (!generation.empty()) {
    std::vector<int> next;
    for (int process : generation) {
      for (int child : childrenOf(process)) {
        // Ids reused while the lists were read can make a cycle.
        if (child == root || std::find(found.begin(), found.end(), child) != found.end() ||
            std::find(next.begin(), next.end(), child) != next.end()) {
          continue;
        }
        // New children wait in their own list because the loop is still walking the current
        // generation. If 1 has children 2 and 3, and 2 has child 4, the result is 2, 3, 4.
        next.push_back(child);
      }
    }
    // Copied before the move below, which gives the list's contents away.
    found.insert(found.end(), next.begin(), next.end());
    generation = std::move(next);
  }
  return found;
}

std::vector<int> processIdsIn(std::string_view text) {
  std::vector<int> ids;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
    int id = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), id);
    // Ends the scan at the first text that is no number, or after trailing blanks, and keeps the
    // ids read so far.
    if (error != std::errc() || end == text.data() + at) break;
    if (id > 0) ids.push_back(id);
    at = static_cast<std::size_t>(end - text.data());
  }
  return ids;
}

}  // namespace velvor
