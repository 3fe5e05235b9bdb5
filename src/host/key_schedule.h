// The window's keys on the replay's clock. The script device lets time pass
// only in waits: a Delay moves its clock to the deadline, a wait for a key to
// the unit of the key that ends it, and presses reach the console only there.
// The window receives presses at any moment, also while the program draws; so
// that its run can be replayed exactly, it holds them until the program next
// waits and hands them over at a unit inside that wait, and its clock (the
// console's Now and the time of day) moves as the script device's would.
#pragma once

#include <cstdint>
#include <vector>

#include "files/recording.h"
#include "pc/console.h"

namespace snake {

class KeySchedule {
 public:
  // Every hand-over is also written to the log, when there is one.
  explicit KeySchedule(PressLog* log = nullptr) : log_(log) {}

  // The console's clock in units.
  uint64_t Now() const { return now_; }
  // A new run of the program: its clock starts at 0, and what was held for
  // the one before is let go.
  void Restart() {
    held_.clear();
    now_ = 0;
  }

  // A press or a break as the keyboard gives it, held for the next wait.
  void Receive(KeyPress press) { held_.push_back({false, press}); }
  void ReceiveBreak() { held_.push_back({true, {}}); }

  // During a wait until `deadline`, with `active` units of real time passed:
  // hands the held presses over.
  void DuringWait(uint64_t active, uint64_t deadline);
  // The wait is over: the clock stands at its deadline.
  void EndWait(uint64_t deadline);
  // Blocked for a key with `active` units passed: hands the held presses over
  // and moves the clock to them. True when the console has a key.
  bool WhileBlocked(uint64_t active);

 private:
  struct Held {
    bool breakKey;
    KeyPress press;
  };
  void HandOver(uint64_t unit);

  PressLog* log_;
  std::vector<Held> held_;
  uint64_t now_ = 0;
};

}  // namespace snake
