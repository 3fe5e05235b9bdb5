// The window's game pads: SDL game controller events named as the host
// core's pad names buttons and the stick (host/pad.h), which says what they
// mean to the game.
#pragma once

#include <SDL.h>

#include <vector>

#include "host/pad.h"

namespace snake {

// Controller button-down and axis events of one pad; every other event, and
// buttons and axes without a meaning, give nothing.
std::vector<KeyPress> TranslatePadEvent(const SDL_Event& event, PadState& state);

}  // namespace snake
