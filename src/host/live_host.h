// A host that runs in real time, the window or the page: what both do alike,
// so that a game played on either replays exactly on the script device.
//
// - Time: the console's clock in units moves only in waits, as the script
//   device's does; real time is the host's monotonic clock less the time
//   without focus (time stands still then) and less what a stall let go. The
//   time of day is the wall clock read once at the start of the run plus the
//   units that have passed.
// - Keys: presses that arrive while the program draws are held and handed
//   over at a unit inside its next wait (the key schedule), and written to
//   the recording, if there is one.
// - Presents: the canvas's changed areas are shown when they changed, at most
//   once a display frame while time passes and always before the program
//   blocks for a key. Short waits do not wake more often than that: a wait
//   sleeps to the next frame even past its own end, and the waits whose ends
//   have passed by then end at once, as the program catches up with the
//   clock (a wipe of a line every 3 ms wakes once a frame, and each frame
//   shows every line drawn by then).
//
// A host supplies the rest: its events, its way of sleeping until the next
// one, and its way of showing the canvas.
//
// A device that runs the program itself and only shows it on a live host
// (watching a recording, host/watch_device.h) takes the host's keys and
// waits on its screen instead: see KeyListener and AwaitScreen.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "files/recording.h"
#include "host/key_schedule.h"
#include "host/keyboard.h"
#include "host/monotonic_clock.h"
#include "pc/canvas.h"
#include "pc/device.h"

namespace snake {

// A wait in microseconds; none is for ever.
using WakeAfter = std::optional<uint64_t>;

// Where a host's keys go instead of the program's console.
class KeyListener {
 public:
  virtual ~KeyListener() = default;
  virtual void Press(KeyPress press) = 0;
  virtual void Break() = 0;
  // The window was closed.
  virtual void Closed() = 0;
};

class LiveHost : public Device {
 public:
  // The presses the console receives also go to `log`, when there is one.
  explicit LiveHost(PressLog* log = nullptr);

  uint64_t Now() final { return schedule_.Now(); }
  // Presses wait for the program's next wait, so there is nothing to collect
  // between two: the events are taken in by the waits that sleep.
  void Poll() final {}
  void WaitUntil(uint64_t deadline) final;
  void WaitForKey() final;
  TimeOfDay ReadTimeOfDay() final;

  // The time of day when the run started.
  TimeOfDay StartTimeOfDay() const { return startOfDay_; }

  // The host's keys (and the window's closing) go to `listener` from now
  // on, and no longer to the program; nullptr gives them back.
  void SendKeysTo(KeyListener* listener) { listener_ = listener; }
  // One look at the host for a device that runs the program itself: takes
  // the events in, shows what changed when a present is due (at once when
  // `wake` is none: nothing will change while it sleeps), and sleeps until
  // an event arrives or `wake` microseconds have passed (without focus,
  // until an event).
  void AwaitScreen(WakeAfter wake);
  // The host's clock less the time without focus, in microseconds.
  uint64_t ActiveMicros() const;
  // The next present shows the whole canvas (the screen was exposed or
  // resized, or the canvas was drawn anew from the start).
  void ShowWholeNext() { wholePending_ = true; }

 protected:
  // A new run of the program on the same host: unit 0 from now, the time of
  // day read anew, nothing held.
  void BeginRun();

  // A key as the host names it: its presses (and a break) are held for the
  // next wait; the rest of what it means is the host's to do.
  KeyMeaning ReceiveKey(const HostKey& key);
  void ReceivePresses(const std::vector<KeyPress>& presses);

  // The window was closed: the program stops at once with 255, as on a
  // break, unless the keys go elsewhere.
  void WindowClosed();

  // Without focus time stands still; it goes on when focus returns.
  void SetFocus(bool focused);
  bool Focused() const { return focused_; }

  // Shows what changed now.
  void PresentNow();
  // How often the screen shows a new frame.
  void SetFrameMicros(uint64_t micros) { frameMicros_ = micros; }

  // The host's monotonic clock.
  uint64_t RealMicros() const { return clock_.Micros(); }
  const MonotonicClock& Clock() const { return clock_; }

  // Whether there is a screen to show the canvas on.
  virtual bool HasScreen() const = 0;
  // Sleeps until the host's next event arrives or `wake` has passed (at once
  // when events have arrived already), and takes in every event there is;
  // `forKey` while the program is blocked for a key.
  virtual void AwaitEvent(WakeAfter wake, bool forKey) = 0;
  // Shows the areas of the canvas that changed (all of it when `whole`);
  // false when it could not, so that the next present shows it whole.
  virtual bool Show(const ChangedAreas& changed, bool whole) = 0;
  // When the host itself must wake next (a frame to fit, pads to read).
  virtual WakeAfter HostWake() const { return std::nullopt; }

 private:
  bool CanvasChanged() const;
  uint64_t NextPresentMicros() const { return lastPresentMicros_ + frameMicros_; }
  bool PresentDue() const { return CanvasChanged() && clock_.Micros() >= NextPresentMicros(); }
  // When to wake from a wait that would end after `wait`: not before the
  // next frame, at it while a present is pending, and sooner for the host.
  WakeAfter WakeFor(WakeAfter wait) const;

  MonotonicClock clock_;
  KeySchedule schedule_;
  TimeOfDay startOfDay_;
  uint64_t runStartMicros_ = 0;
  uint64_t stalledTotal_ = 0;  // time the schedule was too far behind to catch up

  bool focused_ = true;
  uint64_t unfocusedSince_ = 0;
  uint64_t unfocusedTotal_ = 0;

  uint64_t presentedVersion_ = 0;
  bool wholePending_ = true;
  uint64_t lastPresentMicros_ = 0;
  uint64_t frameMicros_ = 16667;

  KeyListener* listener_ = nullptr;
};

}  // namespace snake
