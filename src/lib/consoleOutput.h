#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace velvor {

// The console lines that may wait for a slow reader of standard output.
inline constexpr std::size_t kConsoleBacklogBytes = 1 << 20;

// The page's console lines on their way to a descriptor (standard output),
// written by a thread of its own so that a reader that is slow, blocked or
// gone never holds up the caller. At most `capacity` bytes of lines wait;
// a line that does not fit is dropped and counted, and droppedMessagesLine
// of the count follows the lines that were already waiting.
class ConsoleOutput {
 public:
  ConsoleOutput(int fd, std::size_t capacity);
  // Waits for the writing thread: a write blocked on the descriptor blocks
  // this too, so a process that must end uses drain and ends without it.
  ~ConsoleOutput();
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // Queues one line (a line feed is added); never waits for the descriptor.
  void write(std::string line);

  // Waits until every queued line is written, or for at most `timeout`;
  // true when all were written.
  bool drain(std::chrono::milliseconds timeout);

  // Lines dropped so far.
  std::uint64_t dropped() const;

 private:
  void run();
  bool writeAll(const std::string& bytes) const;

  const int fd_;
  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::string> queue_;
  std::size_t queuedBytes_ = 0;
  std::uint64_t droppedSinceNotice_ = 0;
  std::uint64_t droppedTotal_ = 0;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last, so it starts after everything it uses
};

}  // namespace velvor
