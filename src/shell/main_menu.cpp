#include "shell/main_menu.h"

#include "options/options_menu.h"
#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "play/game_start.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/highlight_menu.h"
#include "program/wipes.h"
#include "records/records_table.h"
#include "shows/about.h"
#include "shows/intro.h"

namespace snake {

namespace {

// Menu items count from 1, so item k is kItems[k - 1]; the order must match the cases in
// PerformMainMenuItem.
constexpr const char* kItems[] = {"NEW GAME",      "OPTIONS", "SEE ANIMATION",
                                  "CLEAN RECORDS", "ABOUT",   "EXIT"};

struct Frame {
  int x1, y1, x2, y2, colour;
};

// The main menu's own wipe: the pause comes before each line, not after it.
void WipeForMainMenu() {
  for (int y = 0; y <= 479; ++y) {
    SetColor(Black);
    Delay(100);
    Line(0, y, 639, y);
  }
}

void PerformMainMenuItem(int item) {
  switch (item) {
    case 1:
      StartNewGame();
    case 2:
      WipeScreen();
      DrawBoard();
      DrawTitleLetters();
      // Ctrl+U comes back here: the options screen stays, and the menu's
      // loop goes on reading keys.
      RunOptionsMenu();
      break;
    case 3:
      WipeScreen();
      ShowIntro();
      EnterMainMenu();
    case 4:
      ConfirmClearRecords();
      break;
    case 5:
      // ShowAbout never returns, as it ends by entering the main menu, so control does not run on
      // into EXIT.
      ShowAbout();
    case 6:
      ExitProgram();
  }
}

// The items in their colours and the frames round them.
void DrawMenuItemsAndFrames() {
  for (int k = 1; k <= 6; ++k) {
    SetColor(MainMenu.ItemColours[k]);
    OutTextXY(269, 30 + 10 * k, kItems[k - 1]);
  }
  SetColor(Red);
  Rectangle(0, 0, 639, 479);
  Rectangle(2, 2, 637, 477);
  static constexpr Frame kFrames[] = {
      {255, 26, 385, 112, Red},   {256, 27, 384, 111, Green}, {257, 28, 383, 110, Green},
      {258, 29, 382, 109, White}, {259, 30, 381, 108, Green}, {260, 31, 380, 107, Green},
  };
  for (const Frame& frame : kFrames) {
    SetColor(frame.colour);
    Rectangle(frame.x1, frame.y1, frame.x2, frame.y2);
  }
  SetColor(Blue);
  Line(3, 140, 636, 140);
  Line(3, 142, 636, 142);
}

}  // namespace

// The menu is drawn again over itself at every move of the highlight, so its
// items and frames are kept (pc/kept_drawing.h).
void DrawMainMenu() {
  OptionsFromGame = 0;
  static KeptDrawing itemsAndFrames;
  DrawKept(itemsAndFrames, DrawMenuItemsAndFrames, {BytesOf(MainMenu.ItemColours)});
  DrawRecordsTable();
}

void RunMainMenu() {
  Game.Score = 0;
  Game.Heading = 0;
  Game.HasMoved = 0;
  WipeForMainMenu();
  EnterHighlight(MainMenu);
  DrawMainMenu();
  for (;;) {
    ReadMenuKey(MainMenu, DrawMainMenu);
    if (MainMenu.MenuKey == kKeyEnter) PerformMainMenuItem(MainMenu.HighlightIndex);
    if (MainMenu.MenuKey == kKeyEsc) ExitProgram();
  }
}

}  // namespace snake
