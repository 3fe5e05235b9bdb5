#pragma once

namespace snake {

// The start-up; ends by entering the main menu.
[[noreturn]] void RunStartUp();
// The program on the installed device: the start-up, then the main menu for
// as long as it runs. Returns the exit code.
int RunProgram();

}  // namespace snake
