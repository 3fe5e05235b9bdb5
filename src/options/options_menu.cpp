#include "options/options_menu.h"

#include <cstdint>
#include <string>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/highlight_menu.h"
#include "program/settings.h"

namespace snake {

namespace {

constexpr int kItemX = 285;
constexpr int kMarkerX = 275;
constexpr int kWallsItem = 6;
constexpr int kOkItem = 7;
constexpr int kWallsY = 400;
constexpr int kOkY = 420;

// The box shows "Very hard" and "Very easy", but the scoring and the records
// compare the stored names, which have a capital second word.
struct Level {
  const char* shown;
  const char* stored;
  uint16_t delay;
  int y;
};

// Levels[1..5]; entry 0 is never used.
constexpr Level kLevels[] = {{},
                             {"Very hard", "Very Hard", 400, 340},
                             {"Hard", "Hard", 700, 350},
                             {"Normal", "Normal", 1100, 360},
                             {"Easy", "Easy", 1500, 370},
                             {"Very easy", "Very Easy", 1800, 380}};

// The new label is drawn over the old one without a background, so the old
// letters it does not cover are blackened by seed fills on their strokes:
// "ff" of "Walls off" (top rows of the eighth and ninth letters), or the two
// legs of the "n" of "Walls on" (its sixth row) that the "f" would not hide.
struct WallsSwitch {
  const char* oldLabel;
  uint8_t wallsOn;
  const char* wallsText;
  PixelPoint seeds[2];
};

constexpr WallsSwitch kWallsSwitches[] = {
    {"Walls off", 1, "On", {{345, 400}, {354, 400}}},
    {"Walls on", 0, "Off", {{347, 405}, {342, 405}}},
};

// The game's side texts change with the settings while a game waits behind
// the box.
void RewriteGameLevel() {
  SetColor(Black);
  for (int x = 20; x <= 100; ++x) Line(x, 115, x, 125);
  SetColor(White);
  OutTextXY(20, 115, Settings.LevelName);
}

void RewriteGameWalls() {
  SetColor(Black);
  for (int y = 165; y <= 175; ++y) Line(20, y, 42, y);
  SetColor(White);
  OutTextXY(20, 165, Settings.WallsText);
}

void ChooseLevel(int k) {
  for (int level = 1; level <= 5; ++level) Settings.LevelMarkers[level] = 0;
  Settings.LevelMarkers[k] = Yellow;
  Settings.LevelDelay = kLevels[k].delay;
  Settings.LevelName = kLevels[k].stored;
  if (OptionsFromGame == 1) RewriteGameLevel();
}

void ToggleWalls() {
  const WallsSwitch& change =
      WallsLabel == kWallsSwitches[0].oldLabel ? kWallsSwitches[0] : kWallsSwitches[1];
  Settings.WallsText = change.wallsText;
  Settings.WallsOn = change.wallsOn;
  if (OptionsFromGame == 1) RewriteGameWalls();
  // The user pattern is solid, so this is a solid black fill.
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, Black);
  for (const PixelPoint& seed : change.seeds) FloodFill(seed.x, seed.y, Black);
}

// Not WipeBox: this wipe covers exactly the MenuBox.
void WipeOptionsBox() {
  SetColor(Black);
  for (int y = 439; y >= 310; --y) {
    Line(245, y, 395, y);
    Delay(100);
  }
}

void DrawOptionsItems() {
  for (int k = 1; k <= 5; ++k) {
    SetColor(OptionsMenu.ItemColours[k]);
    OutTextXY(kItemX, kLevels[k].y, kLevels[k].shown);
    PaintKnob(kMarkerX, kLevels[k].y + 3, 3, Settings.LevelMarkers[k]);
  }
  SetColor(OptionsMenu.ItemColours[kWallsItem]);
  OutTextXY(kItemX, kWallsY, WallsLabel);
  SetColor(OptionsMenu.ItemColours[kOkItem]);
  OutTextXY(kItemX, kOkY, "Ok");
  SetColor(Red);
  OutTextXY(265, 320, "CHOOSE A LEVEL");
  DrawMenuBox();
}

}  // namespace

void DrawMenuBox() {
  SetColor(Red);
  Rectangle(245, 310, 395, 439);
}

// The box is drawn again over itself at every move of the highlight, so it
// is kept (pc/kept_drawing.h).
void DrawOptionsBox() {
  WallsLabel = Settings.WallsOn == 1 ? "Walls on" : "Walls off";
  static KeptDrawing box;
  DrawKept(box, DrawOptionsItems,
           {BytesOf(OptionsMenu.ItemColours), BytesOf(Settings.LevelMarkers),
            BytesOf(Settings.WallsOn)});
}

void RunOptionsMenu() {
  EnterHighlight(OptionsMenu);
  for (;;) {
    DrawOptionsBox();
    ReadMenuKey(OptionsMenu, DrawOptionsBox);
    if (OptionsMenu.MenuKey == kKeyEnter) {
      const int item = OptionsMenu.HighlightIndex;
      if (item <= 5) {
        ChooseLevel(item);
      } else if (item == kOkItem) {
        if (OptionsFromGame == 0) EnterMainMenu();
        WipeOptionsBox();
        return;
      } else {
        ToggleWalls();
      }
    }
    if (OptionsMenu.MenuKey == kKeyCtrlU) return;
  }
}

}  // namespace snake
