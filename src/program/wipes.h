// The two wipes that every screen may use.
#pragma once

namespace snake {

// The whole screen blackened from the top down.
void WipeScreen();
// The box under the board blackened from the bottom up.
void WipeBox();

}  // namespace snake
