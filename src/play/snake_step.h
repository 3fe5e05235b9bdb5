#pragma once

#include "program/game_state.h"

namespace snake {

// A step request: the snake steps in the direction until a key is waiting,
// the request is refused, or the game ends (which enters the main menu).
void StepSnake(Direction direction);
void PlaceFood();
void AwardPoints();

}  // namespace snake
