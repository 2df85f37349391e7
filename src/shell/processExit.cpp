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
  // done so already.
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

// This process's children (the web view's helper processes), each held by a
// process descriptor opened while it was known to be a child.
std::vector<ChildHandle> openChildren() {
  std::vector<ChildHandle> children;
  const int self = getpid();
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    std::string_view name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    int pid = std::atoi(entry->d_name);
    if (parentProcessId(readFile("/proc/" + std::string(name) + "/status")) != self) continue;
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) continue;
    ChildHandle child(fd);
    // The id may have been reaped and reused in between: keep it only if
    // the process it names now is still this one's child.
    if (parentProcessId(readFile("/proc/" + std::string(name) + "/status")) == self) {
      children.push_back(std::move(child));
    }
  }
  closedir(proc);
  return children;
}

void endChildren() {
  // A child may start another while it is being ended; look again until
  // none is left.
  for (int round = 0; round < 3; ++round) {
    std::vector<ChildHandle> children = openChildren();
    if (children.empty()) return;
    for (const auto& child : children) child.signal(SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kGracePeriod;
    for (const auto& child : children) {
      while (!child.hasEnded() && std::chrono::steady_clock::now() < deadline) usleep(10'000);
      if (!child.hasEnded()) child.signal(SIGKILL);
      child.reap();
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
  return image;
}

void endProcess(const AppExit& exit, const ProcessImage& image) {
  std::fflush(nullptr);
  if (exit.restart) restartProcess(image);
  std::_Exit(exitStatusFor(exit.code));
}

void restartProcess(const ProcessImage& image) {
  std::fflush(nullptr);
  endChildren();
  closeDescriptorsOnExec();
  std::vector<char*> arguments;
  for (const auto& argument : image.arguments) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  execv(image.executable.c_str(), arguments.data());
  // The file may have been replaced or removed since start-up; the running
  // image is still there.
  execv("/proc/self/exe", arguments.data());
  std::fprintf(stderr, "velvor: restart failed: %s\n", std::strerror(errno));
  std::fflush(stderr);
  std::_Exit(kFailureExitStatus);
}

}  // namespace velvor
