// The stop with an exit code: the console's break, a run-time error, the
// canvas's graphics error and the program's own exit all end here. It unwinds
// the stack to the dispatcher in the program's entry, which returns the code.
#pragma once

namespace snake {

// Thrown by Halt; caught only by the dispatcher.
struct ProgramStop {
  int code;
};

// Ends the program with the exit code. Nothing on the display is restored.
[[noreturn]] void Halt(int code);

}  // namespace snake
