#include "play/local_menu.h"

#include "options/options_menu.h"
#include "pc/canvas.h"
#include "play/game_start.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/highlight_menu.h"
#include "program/wipes.h"

namespace snake {

namespace {

constexpr int kItemX = 275;

struct Item {
  const char* text;
  int y;
};

// Items[1..4]; entry 0 is never used.
constexpr Item kItems[] = {
    {}, {"Continue", 338}, {"Options", 358}, {"Exit to menu", 378}, {"Exit game", 398}};

enum Choice { kContinue = 1, kOptions = 2, kExitToMenu = 3, kExitGame = 4 };

}  // namespace

void OpenLocalMenu() {
  EraseGamePrompt();
  DrawMenuBox();
  RunLocalMenu();
}

void DrawLocalMenu() {
  OptionsFromGame = 1;
  for (int k = kContinue; k <= kExitGame; ++k) {
    SetColor(LocalMenu.ItemColours[k]);
    OutTextXY(kItemX, kItems[k].y, kItems[k].text);
  }
  DrawMenuBox();
}

void RunLocalMenu() {
  EnterHighlight(LocalMenu);
  for (;;) {
    DrawLocalMenu();
    ReadMenuKey(LocalMenu, DrawLocalMenu);
    if (LocalMenu.MenuKey == kKeyEnter) {
      switch (LocalMenu.HighlightIndex) {
        case kContinue:
          WipeBox();
          DrawGamePrompt();
          return;
        case kOptions:
          // The options come back here after their "Ok" or Ctrl+U; MenuKey
          // still holds this Enter, so the loop goes on with "Options"
          // highlighted.
          WipeBox();
          RunOptionsMenu();
          break;
        case kExitToMenu:
          // The game is dropped: no game over and no record check.
          Game.SnakeLength = 5;
          EnterMainMenu();
        case kExitGame:
          ExitProgram();
      }
    }
    if (LocalMenu.MenuKey == kKeyCtrlU) return;
  }
}

}  // namespace snake
