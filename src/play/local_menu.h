// The local menu: Esc in a game stops the snake and offers to go on, to change
// the options, to leave for the main menu or to quit.
#pragma once

namespace snake {

// Run by the game's key loop on Esc; returns to it on "Continue" and Ctrl+U,
// with the snake standing until the next key.
void OpenLocalMenu();
void RunLocalMenu();
void DrawLocalMenu();

}  // namespace snake
