// A game pad, as the keys a player would press for it, for every host: the
// window's SDL game controllers and the page's Gamepad API name their
// buttons and stick in these words.
//
//   d-pad, left stick   arrows (the stick: one press each time it is pushed
//                       into a new direction, past a dead zone)
//   A                   Enter
//   B, Back             Esc
//   Start               Space
//   Y, X                "Y", "N" (the records' clearing prompt)
#pragma once

#include <vector>

#include "pc/console.h"

namespace snake {

enum class PadButton { A, B, X, Y, Back, Start, DPadUp, DPadDown, DPadLeft, DPadRight, Other };

enum class StickDirection { None, Up, Down, Left, Right };

// What one pad's earlier moves leave behind: where its left stick is.
struct PadState {
  int x = 0, y = 0;  // the stick's axes, -32768..32767, y growing downwards
  StickDirection direction = StickDirection::None;
};

// The stick counts as pushed beyond kStickPress and as let go below
// kStickRelease, so that a stick resting near the edge of the dead zone does
// not press again and again. A pushed direction gives way to the other axis
// only when that one leads by kStickSwitchMargin.
constexpr int kStickPress = 16000;
constexpr int kStickRelease = 10000;
constexpr int kStickSwitchMargin = 4000;

// A button pressed (its release gives nothing).
std::vector<KeyPress> PadButtonPressed(PadButton button);

// The left stick moved along one axis to `value`.
enum class StickAxis { Across, Along };
std::vector<KeyPress> PadStickMoved(StickAxis axis, int value, PadState& stick);

}  // namespace snake
