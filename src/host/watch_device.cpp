#include "host/watch_device.h"

#include <algorithm>
#include <utility>

#include "pc/time_of_day.h"

namespace snake {

namespace {

constexpr uint64_t kMicrosPerSecond = 1000000;

// The unit at which the position shows its next whole second.
uint64_t NextSecondUnit(uint64_t unit) {
  const uint64_t next = (unit * kMicrosecondsPerUnit / kMicrosPerSecond + 1) * kMicrosPerSecond;
  return (next + kMicrosecondsPerUnit - 1) / kMicrosecondsPerUnit;
}

}  // namespace

WatchDevice::WatchDevice(const Script& script, LiveHost& screen, const WatchStart& start,
                         WatchView view)
    : script_(script), screen_(screen), view_(std::move(view)), startFrom_(start.from) {
  state_.speed = start.speed;
  state_.paused = start.paused;
  // The first run goes to the end, for the length.
  target_ = kWatchEnd;
  screen_.SendKeysTo(this);
  BeginRun();
}

WatchDevice::~WatchDevice() {
  screen_.SendKeysTo(nullptr);
  if (sounding_) screen_.StopTone();
}

void WatchDevice::BeginRun() {
  clock_.emplace(script_, static_cast<ScriptTime&>(*this));
  tone_ = 0;
  spanFrom_ = spanTo_ = 0;
  Sound();
}

TimeOfDay WatchDevice::ReadTimeOfDay() {
  return TimeOfDayAfter(script_.clock.value_or(TimeOfDay{0, 0, 0, 0}), clock_->Now());
}

void WatchDevice::StartTone(uint16_t divisor) {
  tone_ = divisor;
  Sound();
}

void WatchDevice::StopTone() {
  tone_ = 0;
  Sound();
}

// The speaker sounds what the program sounds only while the game goes at
// its own pace; seeking, paused or at another speed it is silent.
void WatchDevice::Sound() {
  const bool audible = !target_ && !state_.paused && !state_.ended && state_.speed == kGameSpeed;
  const uint16_t wanted = audible ? tone_ : 0;
  if (wanted == sounding_) return;
  if (wanted)
    screen_.StartTone(wanted);
  else
    screen_.StopTone();
  sounding_ = wanted;
}

void WatchDevice::Press(KeyPress press) {
  const WatchControl control = ControlOfPress(press);
  if (control != WatchControl::None) Control(control);
}

void WatchDevice::Control(WatchControl control) {
  requests_.push_back({control, 0});
}

void WatchDevice::SeekTo(uint64_t unit) {
  requests_.push_back({WatchControl::None, unit});
}

uint64_t WatchDevice::Position() const {
  if (state_.paused || state_.ended) return anchorUnit_;
  const uint64_t passed = screen_.ActiveMicros() - anchorMicros_;
  return anchorUnit_ +
         passed * kWatchQuarters[static_cast<size_t>(state_.speed)] / (4 * kMicrosecondsPerUnit);
}

void WatchDevice::Anchor(uint64_t unit) {
  anchorUnit_ = unit;
  anchorMicros_ = screen_.ActiveMicros();
  state_.position = unit;
}

// The seek is over: the position is where it was going, and the canvas is
// the program's there, drawn anew from the start perhaps, so shown whole.
void WatchDevice::Land(uint64_t unit) {
  target_.reset();
  Anchor(unit);
  screen_.ShowWholeNext();
  Sound();
}

// The wait ends once the position reaches its end; while paused it stands,
// also at the end of the wait, so that the picture is the one of that unit.
void WatchDevice::Pass(uint64_t from, uint64_t to) {
  if (target_) {
    if (*target_ > to) return;
    Land(std::max(from, *target_));
  } else if (Position() >
             from + kLargestLag * kWatchQuarters[static_cast<size_t>(state_.speed)] / 4) {
    // A position far ahead of the program (the machine was busy) starts
    // again from here rather than racing to catch up, as the window's own
    // waits do.
    Anchor(from);
  }
  spanFrom_ = from;
  spanTo_ = to;
  for (;;) {
    switch (TakeRequests()) {
      case Turn::Stay:
        break;
      case Turn::SeekOn:
        return;
      case Turn::Restart:
        throw WatchRestart{};
      case Turn::Leave:
        throw WatchLeave{};
    }
    const uint64_t at = std::min(Position(), to);
    if (!state_.paused && at >= to) return;
    ShowState(at);
    // What the view asked for is taken before any sleep.
    if (requests_.empty()) screen_.AwaitScreen(WakeFor(at, to));
  }
}

bool WatchDevice::RunOver() {
  const uint64_t end = clock_->Now();
  target_.reset();
  tone_ = 0;
  if (!lengthKnown_) {
    lengthKnown_ = true;
    state_.length = end;
    if (startFrom_ < end) {
      target_ = startFrom_;
      return true;
    }
  }
  state_.ended = true;
  state_.position = state_.length;
  screen_.ShowWholeNext();
  Sound();
  for (;;) {
    switch (TakeRequests()) {
      case Turn::Leave:
        return false;
      case Turn::Restart:
        return true;
      case Turn::Stay:
      case Turn::SeekOn:
        break;
    }
    ShowState(state_.length);
    if (requests_.empty()) screen_.AwaitScreen(std::nullopt);
  }
}

// One request at a time: what comes after a seek waits until it has landed.
WatchDevice::Turn WatchDevice::TakeRequests() {
  while (!requests_.empty()) {
    const Request request = requests_.front();
    requests_.pop_front();
    if (!state_.ended) state_.position = std::clamp(Position(), spanFrom_, spanTo_);
    const bool paused = state_.paused;
    const int speed = state_.speed;
    const WatchMove move = request.control == WatchControl::None
                               ? WatchMove{WatchMove::Kind::Seek, request.seekTo}
                               : ApplyWatchControl(request.control, state_);
    if (state_.paused != paused || state_.speed != speed) {
      Anchor(state_.position);
      Sound();
    }
    const Turn turn = Go(move);
    if (turn != Turn::Stay) return turn;
  }
  return Turn::Stay;
}

// A seek within the wait the program is in moves the position alone; one
// past it lets the program go on at full speed; one before it, or from the
// end, runs the program again from the start.
WatchDevice::Turn WatchDevice::Go(const WatchMove& move) {
  if (move.kind == WatchMove::Kind::Leave) return Turn::Leave;
  if (move.kind != WatchMove::Kind::Seek) return Turn::Stay;
  const uint64_t target = move.target >= state_.length ? kWatchEnd : move.target;
  if (state_.ended) {
    if (target == kWatchEnd) return Turn::Stay;
    state_.ended = false;
    target_ = target;
    return Turn::Restart;
  }
  if (target == kWatchEnd || target > spanTo_) {
    target_ = target;
    Sound();
    return Turn::SeekOn;
  }
  if (target >= spanFrom_) {
    Anchor(target);
    return Turn::Stay;
  }
  target_ = target;
  return Turn::Restart;
}

// Paused, until a key; playing, until the wait's end or the position's next
// second, whichever comes first.
WakeAfter WatchDevice::WakeFor(uint64_t at, uint64_t to) const {
  if (state_.paused) return std::nullopt;
  const uint64_t units = std::min(to, NextSecondUnit(at)) - at;
  const uint64_t quarters = kWatchQuarters[static_cast<size_t>(state_.speed)];
  return (units * 4 * kMicrosecondsPerUnit + quarters - 1) / quarters;
}

void WatchDevice::ShowState(uint64_t at) {
  state_.position = at;
  const auto second = [](uint64_t unit) { return unit * kMicrosecondsPerUnit / kMicrosPerSecond; };
  if (shown_ && second(shown_->position) == second(at) && shown_->length == state_.length &&
      shown_->speed == state_.speed && shown_->paused == state_.paused &&
      shown_->ended == state_.ended)
    return;
  shown_ = state_;
  if (view_) view_(state_);
}

}  // namespace snake
