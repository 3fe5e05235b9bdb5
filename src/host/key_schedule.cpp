#include "host/key_schedule.h"

#include <algorithm>

namespace snake {

// Each press goes to the console, full buffer or not, since a replay of the
// recording delivers (and drops) it the same way.
void KeySchedule::HandOver(uint64_t unit) {
  for (const Held& held : held_) {
    if (held.breakKey) {
      DeliverBreak();
      if (log_) log_->Break(unit);
    } else {
      DeliverPress(held.press);
      if (log_) log_->Press(unit, held.press);
    }
  }
  held_.clear();
}

// A unit after the clock (the replay's clock has already handed over what is
// at it) and no later than the deadline (after it the program draws again).
void KeySchedule::DuringWait(uint64_t active, uint64_t deadline) {
  if (held_.empty() || deadline <= now_) return;
  HandOver(std::clamp(active, now_ + 1, deadline));
}

void KeySchedule::EndWait(uint64_t deadline) {
  now_ = std::max(now_, deadline);
}

bool KeySchedule::WhileBlocked(uint64_t active) {
  if (!held_.empty()) {
    now_ = std::max(active, now_ + 1);
    HandOver(now_);
  }
  return KeyWaitingInConsole();
}

}  // namespace snake
