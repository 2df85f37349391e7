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

// What a restart starts again: this executable with the command line and
// the environment it was started with. Taken at start-up, before anything
// can change them (the host sets variables for its web process).
struct ProcessImage {
  std::string executable;  // the file itself, so the program keeps its name
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value"

  static ProcessImage ofThisProcess(int argc, char** argv);
};

// Ends the process as `exit` says: with exitStatusFor(code), or by starting
// `image` again. Either way the web view's helper processes are ended and
// reaped first, so none outlives the program.
[[noreturn]] void endProcess(const AppExit& exit, const ProcessImage& image);

// Replaces this process with a fresh start of `image`, leaving nothing
// behind: helper processes are ended and reaped, and every descriptor but
// 0-2 is closed on exec.
[[noreturn]] void restartProcess(const ProcessImage& image);

}  // namespace velvor
