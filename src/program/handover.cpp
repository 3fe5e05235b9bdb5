/*
 * Leaves a screen by an exception or a wiped, normal halt.
 */
#include "program/handover.h"

#include "program/wipes.h"

namespace snake {

void EnterMainMenu() {
  throw MainMenuHandOver{};
}

void ExitProgram() {
  WipeScreen();
  Halt(0);
}

}  // namespace snake
