// The script device: a virtual clock, key presses from a script, and PNG
// snapshots of the canvas. snake-replay and the scenario tests run the real
// program on it; a replay of the same script gives the same screens and files
// every time. When each press reaches the console is the script clock's rule
// (host/script_clock.h), which watching a recording follows too; here the
// time of every wait passes at once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "files/frame_sink.h"
#include "files/recording_reader.h"
#include "host/script_clock.h"
#include "pc/console.h"
#include "pc/device.h"
#include "pc/time_of_day.h"

namespace snake {

// Thrown by the device when a picture the script asked for cannot be
// written: the run ends there, and snake-replay fails.
struct PictureNotWritten {
  std::string path;
  int error;
};

// Thrown by the device when the pictures of the run (its FrameSink) cannot
// be written: the run ends there, and snake-replay fails.
struct FramesNotWritten {
  int error;
};

struct Snapshot {
  std::string path;
  uint64_t unit;
  std::vector<uint8_t> pixels;
};

// Whether the canvas is looked at once a run is over: snake-replay's
// --final, a caller that reads TheCanvas. When it is not, and the run takes
// no pictures on the way (no shot, no frames), nothing is drawn.
enum class FinalPicture { Kept, NotNeeded };

class ScriptDevice final : public Device, private ScriptTime {
 public:
  ScriptDevice(Script script, TimeOfDay start, std::ostream* soundLog, FrameSink* frames = nullptr,
               FinalPicture finalPicture = FinalPicture::Kept);
  // The clock holds on to the script and to the device.
  ScriptDevice(const ScriptDevice&) = delete;
  ScriptDevice& operator=(const ScriptDevice&) = delete;

  bool OpenDisplay() override { return true; }
  bool CanvasLookedAt() override { return looked_; }
  uint64_t Now() override { return clock_.Now(); }
  void Poll() override { clock_.Poll(); }
  void WaitUntil(uint64_t deadline) override;
  void WaitForKey() override;
  TimeOfDay ReadTimeOfDay() override;
  void StartTone(uint16_t divisor) override;
  void FilesChanged() override {}
  void StopTone() override;

  // Every snapshot taken so far, also written to its file.
  const std::vector<Snapshot>& Snapshots() const { return snapshots_; }
  // Presses that found the key buffer full.
  int DroppedPresses() const { return clock_.DroppedPresses(); }
  // The deepest stack address at which the program waited for a key: a long
  // session that hands over from screen to screen must leave it where it was.
  uintptr_t DeepestKeyWait() const { return deepestKeyWait_; }
  // Units the clock jumped while the program waited for a key with none there.
  uint64_t KeyWaitUnits() const { return clock_.KeyWaitUnits(); }
  // How many times the program waited for a key with none there.
  uint64_t KeyWaits() const { return keyWaits_; }

 private:
  // The time of a wait passes at once; the pictures of the run are shown
  // on the way, from where the wait's events have moved the clock.
  void Pass(uint64_t /*from*/, uint64_t to) override {
    if (frames_) ShowDuring(clock_.Now(), to);
  }
  void Shot(const ScriptEvent& event) override;
  void ShowDuring(uint64_t from, uint64_t until);

  Script script_;
  ScriptClock clock_{script_, *this};
  TimeOfDay start_;
  std::ostream* soundLog_;
  std::vector<Snapshot> snapshots_;
  uintptr_t deepestKeyWait_ = UINTPTR_MAX;
  FrameSink* frames_;
  bool looked_;
  std::optional<uint64_t> shownAt_;
  uint64_t shownVersion_ = 0;
  uint64_t keyWaits_ = 0;
};

}  // namespace snake
