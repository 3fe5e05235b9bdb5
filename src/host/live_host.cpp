#include "host/live_host.h"

#include <algorithm>

#include "pc/console.h"
#include "pc/stop.h"
#include "pc/time_of_day.h"

namespace snake {

namespace {

WakeAfter Sooner(WakeAfter a, WakeAfter b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

LiveHost::LiveHost(PressLog* log) : schedule_(log), startOfDay_(WallTimeOfDay()) {}

void LiveHost::BeginRun() {
  schedule_.Restart();
  startOfDay_ = WallTimeOfDay();
  runStartMicros_ = clock_.Micros();
  stalledTotal_ = 0;
  unfocusedTotal_ = 0;
  unfocusedSince_ = runStartMicros_;
}

uint64_t LiveHost::ActiveMicros() const {
  const uint64_t real = clock_.Micros();
  const uint64_t away = unfocusedTotal_ + (focused_ ? 0 : real - unfocusedSince_);
  return real - runStartMicros_ - away - stalledTotal_;
}

TimeOfDay LiveHost::ReadTimeOfDay() {
  return TimeOfDayAfter(startOfDay_, schedule_.Now());
}

KeyMeaning LiveHost::ReceiveKey(const HostKey& key) {
  KeyMeaning meaning = MeaningOfKey(key);
  ReceivePresses(meaning.presses);
  if (meaning.breakKey) {
    if (listener_)
      listener_->Break();
    else
      schedule_.ReceiveBreak();
  }
  return meaning;
}

void LiveHost::ReceivePresses(const std::vector<KeyPress>& presses) {
  for (const KeyPress& press : presses) {
    if (listener_)
      listener_->Press(press);
    else
      schedule_.Receive(press);
  }
}

void LiveHost::WindowClosed() {
  if (!listener_) Halt(255);
  listener_->Closed();
}

void LiveHost::SetFocus(bool focused) {
  if (focused == focused_) return;
  const uint64_t real = clock_.Micros();
  if (focused)
    unfocusedTotal_ += real - unfocusedSince_;
  else
    unfocusedSince_ = real;
  focused_ = focused;
}

bool LiveHost::CanvasChanged() const {
  return HasScreen() && (wholePending_ || TheCanvas.version != presentedVersion_);
}

void LiveHost::PresentNow() {
  if (!CanvasChanged()) return;
  presentedVersion_ = TheCanvas.version;
  lastPresentMicros_ = clock_.Micros();
  // A present that fails (a window's surface went with a resize) is tried
  // again in full a frame later rather than at once.
  wholePending_ = !Show(TakeChangedAreas(), wholePending_);
}

// What the program draws before the next present is not seen before it, so
// a wait need not end sooner than that: while a present is pending, the wait
// wakes for it, sooner or later than its own end; otherwise a wait that would
// end before the next frame sleeps to the frame.
WakeAfter LiveHost::WakeFor(WakeAfter wait) const {
  if (HasScreen()) {
    const uint64_t real = clock_.Micros(), next = NextPresentMicros();
    const uint64_t toFrame = next > real ? next - real : 0;
    if (CanvasChanged())
      wait = toFrame;
    else if (wait)
      wait = std::max(*wait, toFrame);
  }
  return Sooner(wait, HostWake());
}

// A wait whose end has passed when it begins (the one before it slept to a
// frame past the ends of short waits) ends at once: it neither looks at the
// events nor presents, so that the program catches up with the clock and the
// next wait that sleeps shows everything drawn by then. A wait that sleeps
// presents first, when a present is due, and takes the events in as they
// come. Held presses are handed over in every wait, at a unit inside it.
void LiveHost::WaitUntil(uint64_t deadline) {
  const uint64_t until = deadline * kMicrosecondsPerUnit;
  // A schedule far behind the previous deadline (the machine was busy or
  // stopped) starts again from the present instead of racing to catch up:
  // the time beyond that deadline is let go, and this wait lasts in full.
  const uint64_t since = schedule_.Now() * kMicrosecondsPerUnit;
  if (ActiveMicros() > since + kLargestLag * kMicrosecondsPerUnit)
    stalledTotal_ += ActiveMicros() - since;
  for (;;) {
    const uint64_t now = ActiveMicros();
    schedule_.DuringWait(now / kMicrosecondsPerUnit, deadline);
    if (now >= until) break;
    if (PresentDue()) PresentNow();
    // Time stands still without focus: then only a present can be due.
    AwaitEvent(WakeFor(focused_ ? WakeAfter(until - now) : std::nullopt), false);
  }
  schedule_.EndWait(deadline);
}

void LiveHost::AwaitScreen(WakeAfter wake) {
  if (CanvasChanged() && (!wake || clock_.Micros() >= NextPresentMicros())) PresentNow();
  AwaitEvent(WakeFor(focused_ ? wake : std::nullopt), false);
}

void LiveHost::WaitForKey() {
  for (;;) {
    if (schedule_.WhileBlocked(ActiveMicros() / kMicrosecondsPerUnit)) return;
    PresentNow();
    AwaitEvent(WakeFor(std::nullopt), true);
  }
}

}  // namespace snake
