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

WakeAfter LiveHost::WakeFor(WakeAfter wait) const {
  if (CanvasChanged()) {
    const uint64_t real = clock_.Micros(), next = NextPresentMicros();
    wait = Sooner(wait, next > real ? next - real : 0);
  }
  return Sooner(wait, HostWake());
}

// Events are taken in at the start of the wait and again only when one has
// arrived: a wait that sleeps to its end looks at them once.
void LiveHost::WaitUntil(uint64_t deadline) {
  const uint64_t until = deadline * kMicrosecondsPerUnit;
  // A schedule far behind the previous deadline (the machine was busy or
  // stopped) starts again from the present instead of racing to catch up:
  // the time beyond that deadline is let go, and this wait lasts in full.
  const uint64_t since = schedule_.Now() * kMicrosecondsPerUnit;
  if (ActiveMicros() > since + kLargestLag * kMicrosecondsPerUnit)
    stalledTotal_ += ActiveMicros() - since;
  bool take = true;
  for (;;) {
    if (take) TakeEvents();
    schedule_.DuringWait(ActiveMicros() / kMicrosecondsPerUnit, deadline);
    if (CanvasChanged() && clock_.Micros() >= NextPresentMicros()) PresentNow();
    const uint64_t now = ActiveMicros();
    if (now >= until) break;
    // Time stands still without focus: then only a present can be due.
    take = AwaitEvent(WakeFor(focused_ ? WakeAfter(until - now) : std::nullopt), false);
  }
  schedule_.EndWait(deadline);
}

void LiveHost::AwaitScreen(WakeAfter wake) {
  TakeEvents();
  if (CanvasChanged() && (!wake || clock_.Micros() >= NextPresentMicros())) PresentNow();
  AwaitEvent(WakeFor(focused_ ? wake : std::nullopt), false);
}

void LiveHost::WaitForKey() {
  bool take = true;
  for (;;) {
    if (take) TakeEvents();
    if (schedule_.WhileBlocked(ActiveMicros() / kMicrosecondsPerUnit)) return;
    PresentNow();
    take = AwaitEvent(WakeFor(std::nullopt), true);
  }
}

}  // namespace snake
