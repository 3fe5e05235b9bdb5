#include "shell/program.h"

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/stop.h"
#include "play/board.h"
#include "play/game_state.h"
#include "records/records_state.h"
#include "shell/handover.h"
#include "shell/highlight_menu.h"
#include "shell/main_menu.h"
#include "shell/settings.h"
#include "shows/intro.h"

namespace snake {

GameState Game;
std::array<std::array<PixelPoint, BoardRows + 1>, BoardCols + 1> CellOrigin{};
SettingsState Settings;
RecordsState Records;
HighlightMenu MainMenu{6};
HighlightMenu OptionsMenu{7};
HighlightMenu LocalMenu{4};
uint8_t OptionsFromGame = 0;

void ResetProgramState() {
  Game = GameState{};
  CellOrigin = {};
  Settings = SettingsState{};
  Records = RecordsState{};
  MainMenu = HighlightMenu{6};
  OptionsMenu = HighlightMenu{7};
  LocalMenu = HighlightMenu{4};
  OptionsFromGame = 0;
}

void EnterMainMenu() {
  throw MainMenuHandOver{};
}

void RunStartUp() {
  Records.PlayerName.clear();
  Game.Score = 0;
  BuildCellOrigins();
  RegisterBGIdriver(EgaVgaDriver);
  int driver = kDetect;
  int mode = 3;
  InitGraph(driver, mode, "");
  Settings.LevelDelay = 1100;
  Settings.LevelMarkers[3] = 14;
  Settings.LevelName = "Normal";
  Settings.WallsText = "Off";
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
