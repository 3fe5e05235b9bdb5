// The controls of watching a recording, the same in every host: which key
// does what, the speeds, times on the recording's clock as the viewer writes
// and reads them, the words of the window's title, and what each control
// does from where the viewer stands.
//
// Keys (as the keyboard rule gives them, so the keypad's and a pad's too):
// Space pauses and plays, Left and Right go back and forward 10 s, Page Up
// and Page Down 60 s, Up and Down step the speed through 0.25x .. 16x, Home
// goes to the start, End to the end, Esc leaves.
//
// The end is where the recorded run is over: the program stopped, or the
// recording ran out with the program waiting (as snake-replay ends). There
// the last picture stands, paused, until a key: Space plays again from the
// start, the keys back seek from the end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/console.h"

namespace snake {

enum class WatchControl {
  None,
  PlayPause,
  Back10,
  Forward10,
  Back60,
  Forward60,
  Faster,
  Slower,
  ToStart,
  ToEnd,
  Leave,
};

// The control a key press means; None for every other key.
WatchControl ControlOfPress(KeyPress press);

// The speeds, in quarters of the game's own: 0.25x, 0.5x, 1x, 2x, 4x, 8x, 16x.
constexpr std::array<uint64_t, 7> kWatchQuarters = {1, 2, 4, 8, 16, 32, 64};
constexpr int kGameSpeed = 2;  // 1x, the game's own pace: the one with tones
constexpr int kSlowestSpeed = 0;
constexpr int kFastestSpeed = static_cast<int>(kWatchQuarters.size()) - 1;

// "0.25", "0.5", "1", "2", "4", "8" or "16", with or without an "x".
std::optional<int> ParseWatchSpeed(std::string_view text);
// "0.25x" .. "16x".
std::string WatchSpeedText(int speed);

// A time on the recording's clock, as the first unit at or after it:
// seconds ("95.5"), MM:SS or HH:MM:SS (the seconds may have a fraction;
// minutes and seconds after a colon are below 60).
std::optional<uint64_t> ParseWatchTime(std::string_view text);
// MM:SS, or HH:MM:SS with `hours`, of the whole seconds.
std::string WatchTimeText(uint64_t units, bool hours);

// The first unit at or after a time in microseconds, or in whole seconds;
// a time written and read back is then the same whole second.
constexpr uint64_t UnitsOfMicros(uint64_t micros) {
  return (micros + kMicrosecondsPerUnit - 1) / kMicrosecondsPerUnit;
}
constexpr uint64_t UnitsOfSeconds(uint64_t seconds) {
  return UnitsOfMicros(seconds * 1000000);
}

struct WatchState {
  uint64_t position = 0;  // on the recording's clock, in units
  uint64_t length = 0;    // where the recorded run is over
  int speed = kGameSpeed;
  bool paused = false;
  bool ended = false;  // at the end: paused there, with the last picture
};

// "01:23 / 05:00" (with hours when the length has them).
std::string WatchPositionText(const WatchState& state);
// What the window's title says: the recording's name, the position and the
// length, the speed, and "paused" or "ended".
std::string WatchTitle(std::string_view name, const WatchState& state);

// Where a control takes the viewer.
struct WatchMove {
  enum class Kind { Stay, Seek, Leave };
  Kind kind = Kind::Stay;
  uint64_t target = 0;  // for a seek: a unit before the length, or kWatchEnd
};
// A seek's target that is the end itself, however far it lies.
constexpr uint64_t kWatchEnd = UINT64_MAX;

// What a control does: it may pause, play or change the speed in `state`,
// and says where to go.
WatchMove ApplyWatchControl(WatchControl control, WatchState& state);

}  // namespace snake
