/*
 * Replays short timelines of events against UnresponsivePage and compares the action returned for
 * each one. The object gets the time with every call and reads no clock here, so the limits can be
 * tested to the millisecond without waiting. What it returns depends on earlier events: when the
 * page stopped answering and when Escape was last pressed.
 */
#include <gtest/gtest.h>

#include "unresponsivePage.h"

namespace velvor {
namespace {

using Action = UnresponsivePage::Action;
using std::chrono::milliseconds;

// Events at times in milliseconds: Escape, the web view's report, or the
// check the host makes kEndAfter after the page became unresponsive.
struct Event {
  enum Kind { Escape, Unresponsive, Responsive, Check } kind;
  int at;
};

TEST(UnresponsivePage, EndsAHungWebProcessAndLetsEscapeEndTheProgram) {
  // The limits are taken from the class, so the rows built on them follow when it changes.
  constexpr int kEnd = std::chrono::duration_cast<milliseconds>(UnresponsivePage::kEndAfter).count();
  constexpr int kWindow = std::chrono::duration_cast<milliseconds>(UnresponsivePage::kEscapeWindow).count();
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<Action> actions;
  };
  // Each event yields one action, so both lists in a row have equal length. In the row with a
  // later hang, the check at kEnd belongs to the first hang, which is over; the second began at
  // 2000, so only the check at 2000 + kEnd ends the process. The Escape window includes its last
  // millisecond: kWindow still exits, kWindow + 1 does not.
  const Case cases[] = {
      {"hung past the limit", {{Event::Unresponsive, 0}, {Event::Check, kEnd}}, {Action::None, Action::EndWebProcess}},
      {"answers again in time",
       {{Event::Unresponsive, 0}, {Event::Responsive, 4000}, {Event::Check, kEnd}},
       {Action::None, Action::None, Action::None}},
      {"a later hang is timed afresh",
       {{Event::Unresponsive, 0}, {Event::Responsive, 1000}, {Event::Unresponsive, 2000}, {Event::Check, kEnd},
        {Event::Check, 2000 + kEnd}},
       {Action::None, Action::None, Action::None, Action::None, Action::EndWebProcess}},
      {"Escape on a page that does not answer", {{Event::Unresponsive, 0}, {Event::Escape, 100}},
       {Action::None, Action::ExitProgram}},
      // Escape goes unanswered: the web view says so about 3 s later.
      {"Escape, then found unresponsive", {{Event::Escape, 0}, {Event::Unresponsive, 3000}},
       {Action::None, Action::ExitProgram}},
      {"Escape just inside the window", {{Event::Escape, 0}, {Event::Unresponsive, kWindow}},
       {Action::None, Action::ExitProgram}},
      {"Escape long before", {{Event::Escape, 0}, {Event::Unresponsive, kWindow + 1}}, {Action::None, Action::None}},
      {"Escape on a page that answers", {{Event::Escape, 0}, {Event::Responsive, 50}}, {Action::None, Action::None}},
      {"Escape after the page answered again",
       {{Event::Unresponsive, 0}, {Event::Responsive, 1000}, {Event::Escape, 2000}},
       {Action::None, Action::None, Action::None}},
  };
  // An hour past the clock's zero keeps the events well away from a default-constructed time
  // point.
  const auto start = UnresponsivePage::Clock::time_point{} + std::chrono::hours(1);
  for (const auto& c : cases) {
    // A new object for each row, so that no Escape or hang carries over into the next.
    UnresponsivePage page;
    std::vector<Action> actions;
    for (const auto& event : c.events) {
      auto now = start + milliseconds(event.at);
      switch (event.kind) {
        case Event::Escape: actions.push_back(page.onEscape(now)); break;
        case Event::Unresponsive: actions.push_back(page.onResponsive(false, now)); break;
        case Event::Responsive: actions.push_back(page.onResponsive(true, now)); break;
        case Event::Check: actions.push_back(page.onCheck(now)); break;
      }
    }
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

}  // namespace
}  // namespace velvor
