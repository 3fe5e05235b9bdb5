// The two ways the program leaves a screen for good: a stop with an exit code,
// and the hand-over to the main menu. Both unwind the stack to the one
// dispatcher in the program's entry (shell/program.cpp), so that however long a
// session runs, screens never nest deeper.
#pragma once

namespace snake {

// Thrown by Halt; caught only by the dispatcher, which returns the code.
struct ProgramStop {
  int code;
};

// Ends the program with the exit code. Nothing on the display is restored.
[[noreturn]] void Halt(int code);

}  // namespace snake
