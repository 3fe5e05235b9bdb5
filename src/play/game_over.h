#pragma once

namespace snake {

// The end of a game: the burst, the tone and the record check.
void GameOver();

}  // namespace snake
