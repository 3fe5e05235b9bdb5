#include "shell/program.h"

#include "pc/canvas.h"
#include "pc/console.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/program_state.h"
#include "program/records_state.h"
#include "program/settings.h"
#include "shell/main_menu.h"
#include "shows/intro.h"

namespace snake {

void RunStartUp() {
  Records.PlayerName.clear();
  Game.Score = 0;
  BuildCellOrigins();
  RegisterBGIdriver(EgaVgaDriver);
  int driver = kDetect;
  int mode = 3;
  InitGraph(driver, mode, "");
  ApplyStartUpSettings();
  Game.SnakeLength = 5;
  Delay(65535);
  ShowIntro();
  EnterMainMenu();
}

// The one dispatcher: every hand-over to the main menu unwinds to here and the
// menu runs again from its first step, so screens never pile up on the stack.
int RunProgram() {
  ResetProgramState();
  ResetCanvas();
  ResetConsole();
  try {
    try {
      RunStartUp();
    } catch (const MainMenuHandOver&) {
    }
    for (;;) {
      try {
        RunMainMenu();
      } catch (const MainMenuHandOver&) {
      }
    }
  } catch (const ProgramStop& stop) {
    return stop.code;
  }
}

}  // namespace snake
