/*
 * Chooses between reloading and giving up by the time since the previous end, and words the
 * message to match.
 */
#include "webProcessCrashes.h"

#include "exitStatus.h"

namespace velvor {
namespace {

std::string describe(WebProcessEnd reason) {
  switch (reason) {
    case WebProcessEnd::Crashed: return "crashed";
    case WebProcessEnd::ExceededMemoryLimit: return "was ended: memory limit exceeded";
    case WebProcessEnd::Unresponsive: return "was ended: not responding";
    case WebProcessEnd::TerminatedByHost: return "was terminated";
  }
  return "ended";
}

}  // namespace

WebProcessCrashes::Response WebProcessCrashes::onEnd(WebProcessEnd reason, std::chrono::steady_clock::time_point now) {
  // Must be read before the time is overwritten. Ends at 0 s and 50 s give up on the second;
  // exactly 60 s apart still reloads. The reason plays no part.
  bool again = previous_ && now - *previous_ < kCrashWindow;
  previous_ = now;
  std::string what = "velvor: the web process " + describe(reason);
  if (again) {
    return {Action::GiveUp, what + " again within " + std::to_string(kCrashWindow.count()) +
                                " s of the last time; the show cannot run, ending with exit status " +
                                std::to_string(kFailureExitStatus)};
  }
  return {Action::Reload, what + "; reloading the page"};
}

}  // namespace velvor
