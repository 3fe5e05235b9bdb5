// When a recorded press reaches the console: the one rule for every host
// that plays a script, the script device of snake-replay, the tests and the
// hall, and watching a recording in the window or the page. So a game
// watched is, wait for wait, the game that snake-replay plays.
//
// The program's clock moves only in its waits. An event at unit T happens
// when the clock reaches T: a Delay that passes T delivers it on the way
// (the canvas does not change during a Delay, so where in the wait does not
// matter), and a wait for a key with none in the console moves the clock
// from event to event until the console has one. The script is over when its
// events have happened and the program has read every key they typed; the
// run then ends at the next wait for a key, or at the first Delay that would
// run more than kRunOnUnits past the script's end.
//
// How the time of a wait passes is the host's own: the script device lets
// it go at once, watching lets it pass at the pace the viewer chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "files/recording_reader.h"

namespace snake {

// How long the program runs on after the script is over, at most: enough for
// the wipe and the stop that a last Esc begins.
constexpr uint64_t kRunOnUnits = 100000;

// Thrown by the clock when the script has nothing left and the program
// waits; it unwinds the program to whoever runs it.
struct ScriptEnded {
  uint64_t unit;
};

// What a host does while the script's time passes.
class ScriptTime {
 public:
  virtual ~ScriptTime() = default;
  // The program waits from unit `from` until `to`: returns once that time
  // has passed on the host's own terms. The events of a Delay have happened
  // by then, so the clock may stand past `from` already.
  virtual void Pass(uint64_t from, uint64_t to) = 0;
  // A `shot` line is reached, at the clock's unit.
  virtual void Shot(const ScriptEvent& event) = 0;
};

class ScriptClock {
 public:
  // The script must outlive the clock.
  ScriptClock(const Script& script, ScriptTime& time) : script_(script), time_(time) {}

  uint64_t Now() const { return now_; }
  // Between waits: the events at or before the clock happen.
  void Poll() { HappenUpTo(now_); }
  // A Delay until `deadline`.
  void WaitUntil(uint64_t deadline);
  // A wait for a key, which ends when the console has one.
  void WaitForKey();

  // Presses that found the key buffer full.
  int DroppedPresses() const { return dropped_; }
  // Units the clock jumped while the program waited for a key with none there.
  uint64_t KeyWaitUnits() const { return keyWaitUnits_; }

 private:
  bool Finished();
  uint64_t RunOnUntil() const;
  void HappenUpTo(uint64_t unit);
  void Happen(const ScriptEvent& event);

  const Script& script_;
  ScriptTime& time_;
  size_t next_ = 0;
  uint64_t now_ = 0;
  std::optional<uint64_t> finishedAt_;
  int dropped_ = 0;
  uint64_t keyWaitUnits_ = 0;
};

}  // namespace snake
