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

void ScriptDevice::Shot(const ScriptEvent& event) {
  const uint8_t* pixels = TheCanvas.pixels.data();
  snapshots_.push_back({event.path, clock_.Now(), {pixels, pixels + TheCanvas.pixels.size()}});
  if (!WriteIndexedPng(event.path, pixels, kCanvasWidth, kCanvasHeight))
    throw PictureNotWritten{event.path, errno};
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

void ScriptDevice::WaitUntil(uint64_t deadline) {
  clock_.WaitUntil(deadline);
}

// A key wait that the script's end cuts short still shows what the program
// drew before it: that picture stands for as long as one looks.
void ScriptDevice::WaitForKey() {
  ++keyWaits_;
  char probe = 0;
  deepestKeyWait_ = std::min(deepestKeyWait_, reinterpret_cast<uintptr_t>(&probe));
  const uint64_t from = clock_.Now();
  try {
    clock_.WaitForKey();
  } catch (const ScriptEnded&) {
    ShowDuring(from, UINT64_MAX);
    throw;
  }
}

TimeOfDay ScriptDevice::ReadTimeOfDay() {
  return TimeOfDayAfter(start_, clock_.Now());
}

void ScriptDevice::StartTone(uint16_t divisor) {
  if (soundLog_)
    *soundLog_ << clock_.Now() << " sound " << (kSpeakerClock + divisor / 2) / divisor << "\n";
}

void ScriptDevice::StopTone() {
  if (soundLog_) *soundLog_ << clock_.Now() << " nosound\n";
}

}  // namespace snake
