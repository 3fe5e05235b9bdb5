#include "script/script_device.h"

#include <errno.h>

#include <algorithm>
#include <ostream>
#include <utility>

#include "files/png.h"
#include "pc/canvas.h"

namespace snake {

namespace {

bool TakesShots(const Script& script) {
  return std::any_of(script.events.begin(), script.events.end(), [](const ScriptEvent& event) {
    return event.kind == ScriptEvent::Kind::Shot;
  });
}

}  // namespace

ScriptDevice::ScriptDevice(Script script, TimeOfDay start, std::ostream* soundLog,
                           FrameSink* frames, FinalPicture finalPicture)
    : script_(std::move(script)),
      start_(start),
      soundLog_(soundLog),
      frames_(frames),
      looked_(finalPicture == FinalPicture::Kept || frames || TakesShots(script_)) {}

void ScriptDevice::Happen(const ScriptEvent& event) {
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
    case ScriptEvent::Kind::Shot: {
      const uint8_t* pixels = TheCanvas.pixels.data();
      snapshots_.push_back({event.path, now_, {pixels, pixels + TheCanvas.pixels.size()}});
      if (!WriteIndexedPng(event.path, pixels, kCanvasWidth, kCanvasHeight))
        throw PictureNotWritten{event.path, errno};
      break;
    }
  }
}

void ScriptDevice::HappenUpTo(uint64_t unit) {
  while (next_ < script_.events.size() && script_.events[next_].unit <= unit) {
    if (script_.events[next_].unit > now_) now_ = script_.events[next_].unit;
    Happen(script_.events[next_++]);
  }
}

void ScriptDevice::Poll() {
  HappenUpTo(now_);
}

// The script is over when all its events have happened and the program has
// read every key it typed: keys typed ahead are still the script's to give.
bool ScriptDevice::Finished() {
  if (next_ < script_.events.size() || KeyWaitingInConsole()) return false;
  if (!finishedAt_) finishedAt_ = now_;
  return true;
}

// After the script is over the program runs on a little, so that what its
// last key began (a wipe, the way out, a game's end) can finish.
uint64_t ScriptDevice::RunOnUntil() const {
  return std::max(script_.end, finishedAt_.value_or(now_)) + kRunOnUnits;
}

// A wait from `from` to `until` shows a changed canvas at its start, or as
// soon as the last picture has had its frame, if that is within the wait.
void ScriptDevice::ShowDuring(uint64_t from, uint64_t until) {
  if (!frames_ || (shownAt_ && TheCanvas.version == shownVersion_)) return;
  const uint64_t at = shownAt_ ? std::max(from, *shownAt_ + kFrameUnits) : from;
  if (at > until) return;
  if (!frames_->Show(at, TheCanvas.pixels.data())) throw FramesNotWritten{errno};
  shownAt_ = at;
  shownVersion_ = TheCanvas.version;
}

// The canvas does not change during a wait, so events that fall inside it
// happen on the way with the picture as it stands.
void ScriptDevice::WaitUntil(uint64_t deadline) {
  if (next_ < script_.events.size() && script_.events[next_].unit <= deadline) HappenUpTo(deadline);
  if (Finished() && deadline > RunOnUntil()) throw ScriptEnded{now_};
  if (frames_) ShowDuring(now_, deadline);
  if (deadline > now_) now_ = deadline;
}

// Waiting for a key with none buffered, the clock jumps to the next event.
void ScriptDevice::WaitForKey() {
  ++keyWaits_;
  char probe = 0;
  deepestKeyWait_ = std::min(deepestKeyWait_, reinterpret_cast<uintptr_t>(&probe));
  HappenUpTo(now_);
  const uint64_t from = now_;
  while (!KeyWaitingInConsole()) {
    if (Finished()) {
      ShowDuring(from, UINT64_MAX);
      throw ScriptEnded{now_};
    }
    const uint64_t before = now_;
    HappenUpTo(script_.events[next_].unit);
    keyWaitUnits_ += now_ - before;
  }
  ShowDuring(from, now_);
}

TimeOfDay ScriptDevice::ReadTimeOfDay() {
  return TimeOfDayAfter(start_, now_);
}

void ScriptDevice::StartTone(uint16_t divisor) {
  if (soundLog_) *soundLog_ << now_ << " sound " << (kSpeakerClock + divisor / 2) / divisor << "\n";
}

void ScriptDevice::StopTone() {
  if (soundLog_) *soundLog_ << now_ << " nosound\n";
}

}  // namespace snake
