#include "webProcessThreads.h"

#include <dirent.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "threadPriorities.h"

namespace velvor {
namespace {

constexpr unsigned kCheckSeconds = 2;

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The numeric entries of a /proc folder.
std::vector<int> numericEntries(const std::string& folder) {
  std::vector<int> ids;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return ids;
  while (dirent* entry = readdir(dir)) {
    char* end = nullptr;
    long id = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && id > 0) ids.push_back(static_cast<int>(id));
  }
  closedir(dir);
  return ids;
}

void setThreadPriorities() {
  // Each thread lists the children it started; the web process sits below a
  // sandbox launcher or two. Only this process's tree is read, never all of
  // /proc, so each check holds a descriptor only for a moment.
  const auto childrenOf = [](int process) {
    std::vector<int> children;
    const std::string tasks = "/proc/" + std::to_string(process) + "/task/";
    for (int thread : numericEntries(tasks)) {
      for (int child : processIdsIn(readFile(tasks + std::to_string(thread) + "/children"))) children.push_back(child);
    }
    return children;
  };
  for (int process : descendantsOf(static_cast<int>(getpid()), childrenOf)) {
    const std::string tasks = "/proc/" + std::to_string(process) + "/task/";
    for (int thread : numericEntries(tasks)) {
      std::string name = readFile(tasks + std::to_string(thread) + "/comm");
      if (!name.empty() && name.back() == '\n') name.pop_back();
      std::optional<int> wanted = nicenessFor(name);
      if (!wanted) continue;
      errno = 0;
      int niceness = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
      // Raising a priority needs the right to; without it the thread stays as it is.
      if (errno == 0 && niceness != *wanted) setpriority(PRIO_PROCESS, static_cast<id_t>(thread), *wanted);
    }
  }
}

}  // namespace

void keepSoundAheadOfDrawing() {
  g_timeout_add_seconds(kCheckSeconds, +[](gpointer) -> gboolean {
    setThreadPriorities();
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

}  // namespace velvor
