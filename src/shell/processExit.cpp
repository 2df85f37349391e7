#include "processExit.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

#include "exitStatus.h"
#include "processStatus.h"

#ifndef P_PIDFD
#define P_PIDFD static_cast<idtype_t>(3)
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace velvor {
namespace {

constexpr auto kGracePeriod = std::chrono::seconds(2);

// A descriptor that refers to one child process for as long as it is open,
// so that no signal can reach another process that took the same id.
class ChildHandle {
 public:
  explicit ChildHandle(int fd) : fd_(fd) {}
  ChildHandle(ChildHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
  ChildHandle& operator=(ChildHandle&&) = delete;
  ~ChildHandle() {
    if (fd_ >= 0) close(fd_);
  }

  void signal(int number) const { syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0); }
  bool hasEnded() const {
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    return poll(&ready, 1, 0) > 0;
  }
  // Collects the ended child; another waiter (GLib's child watch) may have
  // done so already, and a grandchild is its own parent's to collect.
  void reap() const {
    siginfo_t info{};
    while (waitid(P_PIDFD, static_cast<id_t>(fd_), &info, WEXITED) < 0 && errno == EINTR) {
    }
  }

 private:
  int fd_;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every process below this one (the web view's helper processes and the
// sandbox's own), each held by a process descriptor opened while it was
// known to be where it was in the tree.
std::vector<ChildHandle> openDescendants() {
  std::vector<ChildHandle> descendants;
  std::map<int, int> parents;
  DIR* proc = opendir("/proc");
  if (!proc) return descendants;
  while (dirent* entry = readdir(proc)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    if (auto parent = parentProcessId(readFile("/proc/" + std::string(name) + "/status"))) {
      parents[std::atoi(entry->d_name)] = *parent;
    }
  }
  closedir(proc);
  std::vector<int> tree{getpid()};
  for (std::size_t at = 0; at < tree.size(); ++at) {
    for (const auto& [pid, parent] : parents) {
      if (parent != tree[at]) continue;
      tree.push_back(pid);
      int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
      if (fd < 0) continue;
      ChildHandle process(fd);
      // The id may have been reaped and reused in between: keep it only if
      // the process it names now still has the same parent.
      if (parentProcessId(readFile("/proc/" + std::to_string(pid) + "/status")) == parent) {
        descendants.push_back(std::move(process));
      }
    }
  }
  return descendants;
}

void endChildren() {
  // A helper may start another while it is being ended; look again until
  // none is left.
  for (int round = 0; round < 3; ++round) {
    std::vector<ChildHandle> processes = openDescendants();
    if (processes.empty()) return;
    for (const auto& process : processes) process.signal(SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kGracePeriod;
    for (const auto& process : processes) {
      while (!process.hasEnded() && std::chrono::steady_clock::now() < deadline) usleep(10'000);
      if (!process.hasEnded()) process.signal(SIGKILL);
      process.reap();
    }
  }
}

void closeDescriptorsOnExec() {
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0) return;
  DIR* descriptors = opendir("/proc/self/fd");
  if (!descriptors) return;
  const int own = dirfd(descriptors);
  while (dirent* entry = readdir(descriptors)) {
    int fd = std::atoi(entry->d_name);
    if (fd > 2 && fd != own) fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  }
  closedir(descriptors);
}

}  // namespace

ProcessImage ProcessImage::ofThisProcess(int argc, char** argv) {
  ProcessImage image;
  std::array<char, 4096> path{};
  ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  image.executable = length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : "/proc/self/exe";
  image.arguments.assign(argv, argv + argc);
  if (image.arguments.empty()) image.arguments.push_back(image.executable);
  for (char** variable = environ; variable && *variable; ++variable) image.environment.emplace_back(*variable);
  return image;
}

void endProcess(const AppExit& exit, const ProcessImage& image) {
  std::fflush(nullptr);
  if (exit.restart) restartProcess(image);
  endChildren();
  std::_Exit(exitStatusFor(exit.code));
}

void restartProcess(const ProcessImage& image) {
  std::fflush(nullptr);
  endChildren();
  closeDescriptorsOnExec();
  auto pointers = [](const std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (const auto& text : texts) list.push_back(const_cast<char*>(text.c_str()));
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> arguments = pointers(image.arguments);
  std::vector<char*> environment = pointers(image.environment);
  execve(image.executable.c_str(), arguments.data(), environment.data());
  // The file may have been replaced or removed since start-up; the running
  // image is still there.
  execve("/proc/self/exe", arguments.data(), environment.data());
  std::fprintf(stderr, "velvor: restart failed: %s\n", std::strerror(errno));
  std::fflush(stderr);
  std::_Exit(kFailureExitStatus);
}

}  // namespace velvor
