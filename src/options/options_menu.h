// The options box: the level and the walls, chosen from the main menu or from
// a game's local menu.
#pragma once

namespace snake {

// MenuBox: the red frame of the options box, which the local menu shares.
void DrawMenuBox();

void DrawOptionsBox();
// Returns after "Ok" when opened from a game, and on Ctrl+U; "Ok" from the
// main menu enters the main menu afresh.
void RunOptionsMenu();

}  // namespace snake
