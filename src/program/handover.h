// Every way out of a screen, in one place. A screen is left for good either by
// entering the main menu afresh or by a stop with an exit code; both unwind the
// stack to the one dispatcher in the program's entry (shell/program.cpp), so
// that however long a session runs, screens never nest deeper.
#pragma once

#include "pc/stop.h"

namespace snake {

// Thrown by EnterMainMenu; caught only by the dispatcher, which runs the main
// menu again from its first step: the screen that was left is abandoned.
struct MainMenuHandOver {};

[[noreturn]] void EnterMainMenu();

// The normal end: a wipe, then exit code 0.
[[noreturn]] void ExitProgram();

// Halt(code), the stop with an exit code, comes from the console (pc/stop.h),
// which also stops on a break and on a run-time error.

}  // namespace snake
