#include "host/script_clock.h"

#include <algorithm>

namespace snake {

void ScriptClock::Happen(const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Kind::Press:
      if (!DeliverPress(event.press)) ++dropped_;
      break;
    case ScriptEvent::Kind::Text:
      for (char c : event.text)
        if (!DeliverPress({static_cast<uint8_t>(c), 0})) ++dropped_;
      break;
    case ScriptEvent::Kind::Break:
      DeliverBreak();
      break;
    case ScriptEvent::Kind::Shot:
      time_.Shot(event);
      break;
  }
}

void ScriptClock::HappenUpTo(uint64_t unit) {
  while (next_ < script_.events.size() && script_.events[next_].unit <= unit) {
    if (script_.events[next_].unit > now_) now_ = script_.events[next_].unit;
    Happen(script_.events[next_++]);
  }
}

// The script is over when all its events have happened and the program has
// read every key it typed: keys typed ahead are still the script's to give.
bool ScriptClock::Finished() {
  if (next_ < script_.events.size() || KeyWaitingInConsole()) return false;
  if (!finishedAt_) finishedAt_ = now_;
  return true;
}

// After the script is over the program runs on a little, so that what its
// last key began (a wipe, the way out, a game's end) can finish.
uint64_t ScriptClock::RunOnUntil() const {
  return std::max(script_.end, finishedAt_.value_or(now_)) + kRunOnUnits;
}

void ScriptClock::WaitUntil(uint64_t deadline) {
  const uint64_t from = now_;
  // Most waits of a game pass no event: they cost no more than a look.
  if (next_ < script_.events.size() && script_.events[next_].unit <= deadline) HappenUpTo(deadline);
  if (Finished() && deadline > RunOnUntil()) throw ScriptEnded{now_};
  time_.Pass(from, deadline);
  if (deadline > now_) now_ = deadline;
}

// Waiting for a key with none buffered, the clock jumps to the next event.
void ScriptClock::WaitForKey() {
  HappenUpTo(now_);
  while (!KeyWaitingInConsole()) {
    if (Finished()) throw ScriptEnded{now_};
    const uint64_t before = now_, next = script_.events[next_].unit;
    time_.Pass(before, next);
    HappenUpTo(next);
    keyWaitUnits_ += now_ - before;
  }
}

}  // namespace snake
