/*
 * Combines two remembered times, the start of the current unresponsive spell and the last Escape,
 * into the action to take.
 */
#include "unresponsivePage.h"

namespace velvor {

UnresponsivePage::Action UnresponsivePage::onEscape(Clock::time_point now) {
  escapeAt_ = now;
  return unresponsiveSince_ ? Action::ExitProgram : Action::None;
}

UnresponsivePage::Action UnresponsivePage::onResponsive(bool responsive, Clock::time_point now) {
  if (responsive) {
    unresponsiveSince_.reset();
    return Action::None;
  }
  // Repeated reports keep the first time, so onCheck measures the whole spell.
  if (!unresponsiveSince_) unresponsiveSince_ = now;
  return escapeAt_ && now - *escapeAt_ <= kEscapeWindow ? Action::ExitProgram : Action::None;
}

UnresponsivePage::Action UnresponsivePage::onCheck(Clock::time_point now) const {
  return unresponsiveSince_ && now - *unresponsiveSince_ >= kEndAfter ? Action::EndWebProcess : Action::None;
}

}  // namespace velvor
