// The window's game pad: what an SDL game controller event means to the game,
// as the keys a player would press for it. A pure function, so that the whole
// table is tested without a pad.
//
//   d-pad, left stick   arrows (the stick: one press each time it is pushed
//                       into a new direction, past a dead zone)
//   A                   Enter
//   B, Back             Esc
//   Start               Space
//   Y, X                "Y", "N" (the records' clearing prompt)
#pragma once

#include <SDL.h>

#include <vector>

#include "pc/console.h"

namespace snake {

enum class StickDirection { None, Up, Down, Left, Right };

// What one pad's earlier events leave behind: where its left stick is.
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

// Controller button-down and axis events of one pad; every other event, and
// buttons without a meaning, give nothing.
std::vector<KeyPress> TranslatePadEvent(const SDL_Event& event, PadState& state);

}  // namespace snake
