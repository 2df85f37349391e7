#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velvor {

// Why the web process ended, as the web view reports it.
enum class WebProcessEnd { Crashed, ExceededMemoryLimit, Unresponsive, TerminatedByHost };

// What the host does when its web process ends: the page is reloaded once;
// an end within kCrashWindow of the previous one ends the host (a page that
// takes its web process down at once would otherwise loop for ever).
class WebProcessCrashes {
 public:
  static constexpr std::chrono::seconds kCrashWindow{60};

  enum class Action { Reload, GiveUp };
  struct Response {
    Action action;
    std::string message;  // for standard error
  };

  Response onEnd(WebProcessEnd reason, std::chrono::steady_clock::time_point now);

 private:
  std::optional<std::chrono::steady_clock::time_point> previous_;
};

}  // namespace velvor
