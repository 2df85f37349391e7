#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "consoleOutput.h"

namespace velvor {
namespace {

using namespace std::chrono_literals;

// A pipe whose buffer holds one page, so that a reader that does not read
// blocks the writer soon.
struct SmallPipe {
  int read = -1;
  int write = -1;
  SmallPipe() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    read = ends[0];
    write = ends[1];
    fcntl(write, F_SETPIPE_SZ, 4096);
  }
  ~SmallPipe() {
    if (read >= 0) close(read);
    if (write >= 0) close(write);
  }
  // Everything written until the write end is closed, read on a thread.
  std::thread readAll(std::string& into) const {
    return std::thread([fd = read, &into] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) into.append(buffer, static_cast<std::size_t>(n));
    });
  }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ConsoleOutput, WritesLinesInOrder) {
  SmallPipe pipe;
  std::string written;
  std::thread reader = pipe.readAll(written);
  {
    ConsoleOutput output(pipe.write, 1 << 16);
    for (const char* line : {"[console] one", "[console] two", "[page error] three"}) output.write(line);
    EXPECT_TRUE(output.drain(5s));
    EXPECT_EQ(output.dropped(), 0u);
  }
  close(std::exchange(pipe.write, -1));
  reader.join();
  EXPECT_EQ(written, "[console] one\n[console] two\n[page error] three\n");
}

TEST(ConsoleOutput, AReaderThatDoesNotReadCostsDroppedLinesNotTimeOrMemory) {
  SmallPipe pipe;
  constexpr int kLines = 2000;
  constexpr std::size_t kCapacity = 8192;
  ConsoleOutput output(pipe.write, kCapacity);
  const std::string filler(90, 'x');
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) output.write("[console] " + std::to_string(i) + " " + filler);
  // Nobody reads: writing never waited for the reader, and what waits
  // stays within the capacity (about 80 lines of the 2000).
  EXPECT_LT(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_FALSE(output.drain(100ms));
  const auto dropped = output.dropped();
  EXPECT_GT(dropped, kLines - 200u);

  // The reader comes back: the lines that waited, then the count of the rest.
  std::string written;
  std::thread reader = pipe.readAll(written);
  EXPECT_TRUE(output.drain(5s));
  output.write("[console] after");
  EXPECT_TRUE(output.drain(5s));
  close(std::exchange(pipe.write, -1));
  reader.join();

  // The writer may have got a line out between drops: then there is a count
  // for each run of drops, and the counts add up.
  auto lines = linesOf(written);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(" messages dropped")) << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "[console] after");
  lines.pop_back();
  std::uint64_t counted = 0;
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    std::uint64_t count = 0;
    if (std::sscanf(line.c_str(), "[console] %lu messages dropped", &count) == 1 && line.ends_with(" messages dropped")) {
      counted += count;
    } else {
      kept.push_back(line);
    }
  }
  EXPECT_EQ(counted, dropped);
  EXPECT_EQ(kept.size() + dropped, static_cast<std::size_t>(kLines));
  // What was kept came out whole and in order.
  int previous = -1;
  for (const std::string& line : kept) {
    int number = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[console] %d ", &number), 1) << line;
    EXPECT_GT(number, previous);
    EXPECT_EQ(line, "[console] " + std::to_string(number) + " " + filler);
    previous = number;
  }
}

TEST(ConsoleOutput, AReaderThatHasGoneEndsNothing) {
  SmallPipe pipe;
  close(std::exchange(pipe.read, -1));
  ConsoleOutput output(pipe.write, 1 << 16);
  for (int i = 0; i < 100; ++i) output.write("[console] into the void");
  // Without a reader the writes fail (EPIPE) and the process lives on.
  EXPECT_TRUE(output.drain(5s));
}

}  // namespace
}  // namespace velvor
