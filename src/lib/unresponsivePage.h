#pragma once

#include <chrono>
#include <optional>

namespace velvor {

// What the host does about a web process that stops answering (a page in an
// endless loop): the web view reports it unresponsive once an input event
// has gone unanswered for a while. Still unresponsive kEndAfter later, the
// web process is ended and the crash policy takes over. Escape is the
// user's way out: pressed while the page does not answer, or shortly before
// the page is found not answering, it ends the program with 0.
class UnresponsivePage {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kEndAfter{7};
  static constexpr std::chrono::seconds kEscapeWindow{5};

  enum class Action { None, EndWebProcess, ExitProgram };

  // Escape reached the window.
  Action onEscape(Clock::time_point now);
  // The web view's report changed.
  Action onResponsive(bool responsive, Clock::time_point now);
  // A timer kEndAfter after the page became unresponsive.
  Action onCheck(Clock::time_point now) const;

 private:
  std::optional<Clock::time_point> unresponsiveSince_;
  std::optional<Clock::time_point> escapeAt_;
};

}  // namespace velvor
