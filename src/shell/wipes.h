#pragma once

namespace snake {

// The whole screen blackened from the top down.
void WipeScreen();
// The box under the board blackened from the bottom up.
void WipeBox();
// The normal end: a wipe, then exit code 0.
[[noreturn]] void ExitProgram();

}  // namespace snake
