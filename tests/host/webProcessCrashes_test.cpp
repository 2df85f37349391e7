#include <gtest/gtest.h>

#include "webProcessCrashes.h"

namespace velvor {
namespace {

using Action = WebProcessCrashes::Action;
using std::chrono::seconds;

TEST(WebProcessCrashes, ReloadsOnceAndGivesUpOnASecondEndWithinAMinute) {
  struct Case {
    const char* name;
    std::vector<int> endsAt;  // seconds
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"one end", {5}, {Action::Reload}},
      {"again soon", {5, 20}, {Action::Reload, Action::GiveUp}},
      {"again just inside", {0, 59}, {Action::Reload, Action::GiveUp}},
      {"again after a minute", {0, 60}, {Action::Reload, Action::Reload}},
      {"every seventy seconds", {0, 70, 140, 210}, {Action::Reload, Action::Reload, Action::Reload, Action::Reload}},
      {"late, then soon", {0, 70, 100}, {Action::Reload, Action::Reload, Action::GiveUp}},
  };
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (const auto& c : cases) {
    WebProcessCrashes crashes;
    std::vector<Action> actions;
    for (int at : c.endsAt) actions.push_back(crashes.onEnd(WebProcessEnd::Crashed, start + seconds(at)).action);
    EXPECT_EQ(actions, c.actions) << c.name;
  }
}

TEST(WebProcessCrashes, SaysWhatHappenedAndWhatFollows) {
  WebProcessCrashes crashes;
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(crashes.onEnd(WebProcessEnd::Crashed, now).message,
            "velvor: the web process crashed; reloading the page");
  EXPECT_EQ(crashes.onEnd(WebProcessEnd::ExceededMemoryLimit, now + seconds(1)).message,
            "velvor: the web process exceeded its memory limit again within 60 s of the last time; the show cannot "
            "run, ending with exit status 1");
}

}  // namespace
}  // namespace velvor
