#include "shows/intro.h"

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/settings.h"

namespace snake {

namespace {

struct TitleCell {
  int column, row;
  bool eye;
};

// SNAKE in black blocks, letter by letter, then the zigzag under it. An eye
// sits on a block of its own letter, so it is painted right after that block.
constexpr TitleCell kTitleCells[] = {
    // S
    {2, 2, false},
    {3, 2, false},
    {4, 2, true},
    {2, 3, false},
    {2, 4, false},
    {3, 4, false},
    {4, 4, false},
    {4, 5, false},
    {4, 6, false},
    {3, 6, false},
    {2, 6, true},
    // N
    {6, 2, false},
    {6, 3, false},
    {6, 4, false},
    {6, 5, false},
    {6, 6, true},
    {7, 3, false},
    {7, 4, false},
    {8, 4, false},
    {8, 5, false},
    {9, 2, true},
    {9, 3, false},
    {9, 4, false},
    {9, 5, false},
    {9, 6, false},
    // A
    {11, 3, false},
    {11, 4, false},
    {11, 5, false},
    {11, 6, true},
    {12, 2, false},
    {13, 2, false},
    {12, 4, false},
    {13, 4, false},
    {14, 3, false},
    {14, 4, false},
    {14, 5, false},
    {14, 6, true},
    // K
    {16, 2, true},
    {16, 3, false},
    {16, 4, false},
    {16, 5, false},
    {16, 6, true},
    {17, 4, false},
    {18, 3, false},
    {18, 5, false},
    {19, 2, true},
    {19, 6, true},
    // E
    {21, 2, false},
    {21, 3, false},
    {21, 4, false},
    {21, 5, false},
    {21, 6, false},
    {22, 2, false},
    {23, 2, true},
    {22, 4, false},
    {23, 4, true},
    {22, 6, false},
    {23, 6, true},
    // the zigzag
    {2, 8, false},
    {3, 9, false},
    {4, 8, false},
    {5, 9, false},
    {6, 8, false},
    {7, 9, false},
    {8, 8, false},
    {9, 9, false},
    {10, 8, false},
};

// The head's road to the food, one straight run at a time. A run that turns
// begins on the cell where the one before it ended, so the head shows there
// twice in a row.
struct CrawlSegment {
  int column, row;  // the first cell
  int columnStep, rowStep;
  int steps;
};

constexpr CrawlSegment kCrawlPath[] = {
    {1, 11, 1, 0, 23},   // right along row 11
    {23, 11, 0, -1, 4},  // up to row 8
    {23, 8, -1, 0, 5},   // left to column 19
    {19, 9, 0, 1, 1},    // down one
    {19, 9, -1, 0, 3},   // left, up to the food
};

constexpr int kFoodColumn = 16, kFoodRow = 9;
constexpr int kLastColumn = 17, kLastRow = 9;

struct BurstSquare {
  int left, top;
  uint16_t size;
};

// Both squares lie round the grid line between the food and the head.
constexpr BurstSquare kBursts[] = {{355, 203, 50}, {365, 213, 30}};

void PaintTitleCells() {
  for (const TitleCell& cell : kTitleCells) {
    PaintBlock(cell.column, cell.row, Black);
    if (cell.eye) PaintEye(cell.column, cell.row, Red);
  }
}

}  // namespace

// The title comes on the board each time, so it is kept (pc/kept_drawing.h).
void DrawTitleLetters() {
  static KeptDrawing title;
  DrawKept(title, PaintTitleCells, {BytesOf(CellOrigin)});
}

void RunCrawl() {
  PaintBlock(kFoodColumn, kFoodRow, Brown);
  for (const CrawlSegment& segment : kCrawlPath) {
    for (int step = 0; step < segment.steps; ++step) {
      int column = segment.column + step * segment.columnStep;
      int row = segment.row + step * segment.rowStep;
      PaintBlock(column, row, Black);
      PaintEye(column, row, Red);
      Delay(Settings.LevelDelay);
      PaintEye(column, row, Black);
      // The key is left for the prompt to read.
      if (KeyPressed()) return;
    }
  }
  PaintEye(kLastColumn, kLastRow, Red);
  for (const BurstSquare& burst : kBursts) {
    for (int n = 0; n < 1000; ++n) {
      // Two statements: x takes its number from the generator before y does.
      int x = burst.left + Random(burst.size);
      int y = burst.top + Random(burst.size);
      PutPixel(x, y, Red);
    }
  }
  Sound(300);
  Delay(10000);
  NoSound();
}

// The screen is not cleared: at start-up the canvas is still black, and the
// main menu wipes it before SEE ANIMATION.
void ShowIntro() {
  DrawBoard();
  DrawTitleLetters();
  RunCrawl();
  SetColor(Brown);
  SetTextStyle(1, 0, 0);
  OutTextXY(225, 350, "Press Any Key To Continue");
  ReadKey();
}

}  // namespace snake
