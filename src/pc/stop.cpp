/*
 * Ends the program by an exception, after flushing buffered standard output.
 */
#include "pc/stop.h"

#include <cstdio>

namespace snake {

void Halt(int code) {
  std::fflush(stdout);
  throw ProgramStop{code};
}

}  // namespace snake
