#include "shows/about.h"

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/wipes.h"

namespace snake {

namespace {

constexpr char kPressAnyKey[] = "Press any key to continue";

// A coordinate that moves with the frame number k of a phase: base + perFrame * k.
struct Moving {
  int base, perFrame;
  int At(int k) const { return base + perFrame * k; }
};

enum class Paint { Block, Eye, Joint };

struct ChaseCall {
  Paint paint;
  Moving column, row;
  int side;  // joints only
  int colour;
};

// One frame of the chase, for each of its two phases. Snake A is the one that
// begins the cycle on row 3, snake B the one on row 10. In phase 1 A turns
// down the right side of the ring and B up the left side; in phase 2 A runs
// left along row 10 and B right along row 3. Each snake frees its tail (white
// block, grey grid back), takes the eye off its old head, and paints its new
// head joined to the old one, so neither ever runs into the other.
constexpr ChaseCall kChaseFrame[2][12] = {
    {
        {Paint::Block, {8, 1}, {3, 0}, 0, White},
        {Paint::Eye, {16, 0}, {2, 1}, 0, Black},
        {Paint::Joint, {9, 1}, {3, 0}, 4, LightGray},
        {Paint::Block, {16, 0}, {3, 1}, 0, Black},
        {Paint::Eye, {16, 0}, {3, 1}, 0, Red},
        {Paint::Joint, {16, 0}, {3, 1}, 1, Black},
        {Paint::Block, {17, -1}, {10, 0}, 0, White},
        {Paint::Eye, {9, 0}, {11, -1}, 0, Black},
        {Paint::Joint, {16, -1}, {10, 0}, 2, LightGray},
        {Paint::Block, {9, 0}, {10, -1}, 0, Black},
        {Paint::Eye, {9, 0}, {10, -1}, 0, Red},
        {Paint::Joint, {9, 0}, {10, -1}, 3, Black},
    },
    {
        {Paint::Block, {16, 0}, {2, 1}, 0, White},
        {Paint::Eye, {17, -1}, {10, 0}, 0, Black},
        {Paint::Joint, {16, 0}, {2, 1}, 3, LightGray},
        {Paint::Block, {16, -1}, {10, 0}, 0, Black},
        {Paint::Eye, {16, -1}, {10, 0}, 0, Red},
        {Paint::Joint, {17, -1}, {10, 0}, 4, Black},
        {Paint::Block, {9, 0}, {11, -1}, 0, White},
        {Paint::Eye, {8, 1}, {3, 0}, 0, Black},
        {Paint::Joint, {9, 0}, {11, -1}, 1, LightGray},
        {Paint::Block, {9, 1}, {3, 0}, 0, Black},
        {Paint::Eye, {9, 1}, {3, 0}, 0, Red},
        {Paint::Joint, {8, 1}, {3, 0}, 2, Black},
    },
};

void Perform(const ChaseCall& call, int k) {
  int column = call.column.At(k), row = call.row.At(k);
  switch (call.paint) {
    case Paint::Block:
      PaintBlock(column, row, call.colour);
      break;
    case Paint::Eye:
      PaintEye(column, row, call.colour);
      break;
    case Paint::Joint:
      PaintJoint(column, row, call.side, call.colour);
      break;
  }
}

struct StartingSnake {
  int row, eyeColumn;
};

void DrawAboutPicture() {
  // The eye is painted again at every turn; on row 3 the last block covers
  // it, and it comes back at once.
  for (StartingSnake snake : {StartingSnake{3, 16}, StartingSnake{10, 9}}) {
    for (int i = 9; i <= 16; ++i) {
      PaintBlock(i, snake.row, Black);
      PaintEye(snake.eyeColumn, snake.row, Red);
      PaintJoint(i, snake.row, 2, Black);
    }
    // The joint right of the last block leads nowhere: the grid gets it back.
    PaintJoint(16, snake.row, 2, LightGray);
  }

  PaintBlock(12, 6, Brown);
  PaintBlock(12, 7, Brown);
  PaintBlock(13, 6, Brown);
  PaintBlock(13, 7, Brown);
  PaintJoint(12, 6, 2, Brown);
  PaintJoint(12, 7, 1, Brown);
  PaintJoint(13, 6, 3, Brown);
  PaintJoint(13, 7, 4, Brown);
  // Where the four joints meet, the one grid pixel that none of them covers.
  PutPixel(320, 190, Brown);

  // In whatever text style the screen before left.
  SetColor(Brown);
  OutTextXY(95, 340, "Snake - written for the PC by the Snake project team");
  OutTextXY(140, 360, "Source and issues: the project's repository");
  OutTextXY(140, 380, "Questions: ask in the project's issue tracker");

  SetTextStyle(1, 1, 1);
  SetColor(Cyan);
  OutTextXY(30, 100, kPressAnyKey);
  OutTextXY(620, 100, kPressAnyKey);
  SetTextStyle(1, 0, 1);
}

}  // namespace

void RunAboutChase() {
  // The picture comes on the board each time, so it is kept
  // (pc/kept_drawing.h).
  static KeptDrawing picture;
  DrawKept(picture, DrawAboutPicture, {BytesOf(CellOrigin)});
  for (;;) {
    for (const auto& frame : kChaseFrame) {
      for (int k = 1; k <= 7; ++k) {
        Delay(10000);
        for (const ChaseCall& call : frame) Perform(call, k);
        if (KeyPressed()) return;
      }
    }
    if (KeyPressed()) return;
  }
}

void ShowAbout() {
  WipeScreen();
  DrawBoard();
  RunAboutChase();
  ReadKey();
  EnterMainMenu();
}

}  // namespace snake
