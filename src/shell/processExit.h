#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velvor {

// How the event loop ended: the page's exit code, or a restart.
struct AppExit {
  std::int32_t code = 0;
  bool restart = false;
};

// What a restart starts again: this executable with the command line it was
// started with. Taken at start-up, before anything can change either.
struct ProcessImage {
  std::string executable;  // the file itself, so the program keeps its name
  std::vector<std::string> arguments;

  static ProcessImage ofThisProcess(int argc, char** argv);
};

// Ends the process as `exit` says: with exitStatusFor(code), or by starting
// `image` again.
[[noreturn]] void endProcess(const AppExit& exit, const ProcessImage& image);

// Replaces this process with a fresh start of `image`, leaving nothing
// behind: helper processes are ended and reaped, and every descriptor but
// 0-2 is closed on exec.
[[noreturn]] void restartProcess(const ProcessImage& image);

}  // namespace velvor
