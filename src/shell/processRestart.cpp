/*
 * Starts the running executable again in the same process, without its original arguments; the
 * lines after execv are reached only when it fails.
 */
#include "processRestart.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commandDispatch.h"

namespace velvor {

void restartProcess() {
  char path[] = "/proc/self/exe";
  char* const arguments[] = {path, nullptr};
  execv(path, arguments);
  std::fprintf(stderr, "velvor: restart failed: %s\n", std::strerror(errno));
  std::fflush(stderr);
  std::_Exit(kRestartExitCode);
}

}  // namespace velvor
