#pragma once

namespace snake {

// NEW GAME from the main menu: the board emptied, the screen wiped, a game.
[[noreturn]] void StartNewGame();
[[noreturn]] void StartGame();
// Reads keys and dispatches them for as long as the game lasts.
[[noreturn]] void GameKeyLoop();

}  // namespace snake
