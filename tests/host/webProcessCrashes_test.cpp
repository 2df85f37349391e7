#include <gtest/gtest.h>

#include "webProcessCrashes.h"
#include "webProcessMemory.h"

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
            "velvor: the web process was ended: memory limit exceeded again within 60 s of the last time; the show "
            "cannot run, ending with exit status 1");
  WebProcessCrashes later;
  EXPECT_EQ(later.onEnd(WebProcessEnd::Unresponsive, now).message,
            "velvor: the web process was ended: not responding; reloading the page");
}

TEST(WebProcessMemory, LimitsLieWellAboveTheShowAndInWebKitsOrder) {
  const auto& limits = kWebProcessMemoryLimits;
  const double limit = static_cast<double>(limits.limitMiB) * (1 << 20);
  const double peak = static_cast<double>(kShowPeakBytes);
  // The show never makes the web process release memory, let alone end:
  // the first threshold leaves room for a screen twice as large as 720p.
  EXPECT_GE(limits.conservativeFraction * limit, 2 * peak);
  EXPECT_GE(limits.killFraction * limit, 4 * peak);
  // WebKit takes the thresholds only in this order, and a kill threshold
  // of 0 would mean none.
  EXPECT_LT(0, limits.conservativeFraction);
  EXPECT_LT(limits.conservativeFraction, limits.strictFraction);
  EXPECT_LT(limits.strictFraction, limits.killFraction);
  // A runaway page is measured often enough to be caught within seconds.
  EXPECT_LE(limits.pollSeconds, 2.0);
}

}  // namespace
}  // namespace velvor
