/*
 * Passes lines from callers to a descriptor through a bounded queue that one thread empties. write
 * adds a line under lock_ and wakes run, which takes it out, releases the lock for the system call
 * and takes it again to settle the byte count. idle_ tells drain when the queue, the write in hand
 * and the drop notice are all done.
 */
#include "consoleOutput.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "consoleLine.h"

namespace velvor {

ConsoleOutput::ConsoleOutput(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), thread_([this] { run(); }) {}

ConsoleOutput::~ConsoleOutput() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
  }
  // run looks at stopping_ only once the queue is empty, so lines still queued are taken out
  // before the join returns.
  wake_.notify_all();
  thread_.join();
}

void ConsoleOutput::write(std::string line) {
  line += '\n';
  {
    std::lock_guard hold(lock_);
    // The line being written still counts, as run subtracts it only afterwards. With a capacity of
    // 10 and 6 bytes held, a 5-byte line makes 11 and is dropped.
    if (queuedBytes_ + line.size() > capacity_) {
      ++droppedSinceNotice_;
      ++droppedTotal_;
      return;
    }
    if (droppedSinceNotice_ > 0) {
      // The notice itself is never dropped.
      std::string notice = droppedMessagesLine(droppedSinceNotice_) + '\n';
      queuedBytes_ += notice.size();
      queue_.push_back(std::move(notice));
      droppedSinceNotice_ = 0;
    }
    // Counted before the move, which may leave line empty.
    queuedBytes_ += line.size();
    queue_.push_back(std::move(line));
  }
  wake_.notify_one();
}

bool ConsoleOutput::drain(std::chrono::milliseconds timeout) {
  std::unique_lock hold(lock_);
  return idle_.wait_for(hold, timeout, [this] { return queue_.empty() && !writing_ && droppedSinceNotice_ == 0; });
}

std::uint64_t ConsoleOutput::dropped() const {
  std::lock_guard hold(lock_);
  return droppedTotal_;
}

void ConsoleOutput::run() {
  // A reader that has gone makes write() fail with EPIPE here instead of
  // ending the process.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

  std::unique_lock hold(lock_);
  for (;;) {
    wake_.wait(hold, [this] { return stopping_ || !queue_.empty() || droppedSinceNotice_ > 0; });
    if (queue_.empty() && droppedSinceNotice_ > 0) {
      // The flood has passed: say how much of it was lost.
      queue_.push_back(droppedMessagesLine(droppedSinceNotice_) + '\n');
      queuedBytes_ += queue_.back().size();
      droppedSinceNotice_ = 0;
    }
    if (queue_.empty()) {
      if (stopping_) return;
      continue;
    }
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    writing_ = true;
    // Callers can go on queueing during the write; writing_ keeps drain from taking the empty
    // queue for the end.
    hold.unlock();
    writeAll(line);
    hold.lock();
    writing_ = false;
    queuedBytes_ -= line.size();
    if (queue_.empty() && droppedSinceNotice_ == 0) idle_.notify_all();
  }
}

bool ConsoleOutput::writeAll(const std::string& bytes) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;  // nobody reads any more: the line is lost
    }
    // The descriptor may take only part of the bytes; the next round goes on from there.
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace velvor
