#pragma once

namespace snake {

// NEW GAME from the main menu: the board emptied, the screen wiped, a game.
[[noreturn]] void StartNewGame();
[[noreturn]] void StartGame();
// Reads keys and dispatches them for as long as the game lasts.
[[noreturn]] void GameKeyLoop();

// The yellow prompt under the board while a game runs, and the black strip
// that takes it away (wider than the prompt, so nothing of it is left).
void DrawGamePrompt();
void EraseGamePrompt();

}  // namespace snake
