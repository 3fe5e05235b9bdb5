// Watching a recording: the program runs on the recording's presses by the
// script clock's rule (host/script_clock.h), exactly as snake-replay runs
// it, while a live host (the window, the page) shows it and takes the
// viewer's keys as the watch's controls (host/watch_controls.h).
//
// What differs from snake-replay is only how the time of each wait passes:
// paced by the host's clock at the chosen speed, standing while paused or
// while the host has no focus, and at once while seeking. A seek is a
// replay from the start at full speed up to the position, or from where the
// program stands for a seek forward; a seek within the wait the program is
// in moves the position alone. Whichever way it got there, the program has
// done what snake-replay's does up to that unit, and the picture is the one
// a `shot` at that unit takes. Tones sound at the game's own speed only.
//
// A seek back cannot undo what the program did: the wait throws
// WatchRestart, and whoever runs the program (app/watch_run.h) runs it
// again from the start, on the same table, and calls BeginRun first.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "files/recording_reader.h"
#include "host/live_host.h"
#include "host/script_clock.h"
#include "host/watch_controls.h"
#include "pc/device.h"

namespace snake {

// Thrown from a wait: the program must run again from the start.
struct WatchRestart {};
// Thrown from a wait: the viewer leaves.
struct WatchLeave {};

// Where the watch's state is shown as it changes (the window's title, the
// page's controls): at least at every new second of the position.
using WatchView = std::function<void(const WatchState&)>;

// Where and how the watch begins.
struct WatchStart {
  uint64_t from = 0;  // a unit on the recording's clock; kWatchEnd for the end
  int speed = kGameSpeed;
  bool paused = false;
};

class WatchDevice final : public Device, private ScriptTime, private KeyListener {
 public:
  // The script and the screen must outlive the device, which takes the
  // screen's keys while it lives.
  WatchDevice(const Script& script, LiveHost& screen, const WatchStart& start, WatchView view);
  ~WatchDevice() override;
  WatchDevice(const WatchDevice&) = delete;
  WatchDevice& operator=(const WatchDevice&) = delete;

  // Before every run of the program: the clock at unit 0, no tone.
  void BeginRun();
  // The run is over at the clock's unit (the program stopped, or the script
  // ended with it waiting). The first run, which goes there at once, finds
  // the length; then the watch goes where it was asked to begin. At the end
  // the last picture stands until a control moves the viewer. True when the
  // program must run again (after BeginRun), false when the viewer leaves.
  bool RunOver();

  // A control that does not come as a key (the page's buttons, its position
  // bar): taken at the next look at the screen, after those before it.
  void Control(WatchControl control);
  void SeekTo(uint64_t unit);

  const WatchState& State() const { return state_; }

  // Whether the screen opened: without it nothing was shown.
  bool DisplayOpened() const { return opened_; }

  bool OpenDisplay() override {
    opened_ = screen_.OpenDisplay();
    return opened_;
  }
  uint64_t Now() override { return clock_->Now(); }
  void Poll() override { clock_->Poll(); }
  void WaitUntil(uint64_t deadline) override { clock_->WaitUntil(deadline); }
  void WaitForKey() override { clock_->WaitForKey(); }
  TimeOfDay ReadTimeOfDay() override;
  void StartTone(uint16_t divisor) override;
  void StopTone() override;
  // The game's files are the scratch folder's: nothing of them is kept.
  void FilesChanged() override {}

 private:
  // A control or a seek asked for, waiting its turn.
  struct Request {
    WatchControl control = WatchControl::None;
    uint64_t seekTo = 0;  // when control is None
  };
  // What the requests taken so far ask of the program.
  enum class Turn { Stay, SeekOn, Restart, Leave };

  void Pass(uint64_t from, uint64_t to) override;
  void Shot(const ScriptEvent& /*event*/) override {}
  void Press(KeyPress press) override;
  void Break() override { Control(WatchControl::Leave); }
  void Closed() override { Control(WatchControl::Leave); }

  uint64_t Position() const;
  void Anchor(uint64_t unit);
  void Land(uint64_t unit);
  Turn TakeRequests();
  Turn Go(const WatchMove& move);
  WakeAfter WakeFor(uint64_t at, uint64_t to) const;
  void Sound();
  void ShowState(uint64_t at);

  const Script& script_;
  LiveHost& screen_;
  WatchView view_;
  std::optional<ScriptClock> clock_;
  WatchState state_;
  uint64_t startFrom_;
  bool lengthKnown_ = false;
  bool opened_ = false;
  // Seeking: the unit to reach as fast as the program goes (kWatchEnd: the end).
  std::optional<uint64_t> target_;
  // The wait the program is in, from its unit to its end.
  uint64_t spanFrom_ = 0, spanTo_ = 0;
  // The position at the host's active time `anchorMicros_`.
  uint64_t anchorUnit_ = 0, anchorMicros_ = 0;
  std::deque<Request> requests_;
  uint16_t tone_ = 0;      // what the program sounds
  uint16_t sounding_ = 0;  // what the speaker sounds
  std::optional<WatchState> shown_;
};

}  // namespace snake
