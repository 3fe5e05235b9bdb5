#include "shows/about.h"

#include "platform/canvas.h"
#include "platform/console.h"
#include "program/board.h"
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
        {Paint::Block, {8, 1}, {3, 0}, 0, 15},
        {Paint::Eye, {16, 0}, {2, 1}, 0, 0},
        {Paint::Joint, {9, 1}, {3, 0}, 4, 7},
        {Paint::Block, {16, 0}, {3, 1}, 0, 0},
        {Paint::Eye, {16, 0}, {3, 1}, 0, 4},
        {Paint::Joint, {16, 0}, {3, 1}, 1, 0},
        {Paint::Block, {17, -1}, {10, 0}, 0, 15},
        {Paint::Eye, {9, 0}, {11, -1}, 0, 0},
        {Paint::Joint, {16, -1}, {10, 0}, 2, 7},
        {Paint::Block, {9, 0}, {10, -1}, 0, 0},
        {Paint::Eye, {9, 0}, {10, -1}, 0, 4},
        {Paint::Joint, {9, 0}, {10, -1}, 3, 0},
    },
    {
        {Paint::Block, {16, 0}, {2, 1}, 0, 15},
        {Paint::Eye, {17, -1}, {10, 0}, 0, 0},
        {Paint::Joint, {16, 0}, {2, 1}, 3, 7},
        {Paint::Block, {16, -1}, {10, 0}, 0, 0},
        {Paint::Eye, {16, -1}, {10, 0}, 0, 4},
        {Paint::Joint, {17, -1}, {10, 0}, 4, 0},
        {Paint::Block, {9, 0}, {11, -1}, 0, 15},
        {Paint::Eye, {8, 1}, {3, 0}, 0, 0},
        {Paint::Joint, {9, 0}, {11, -1}, 1, 7},
        {Paint::Block, {9, 1}, {3, 0}, 0, 0},
        {Paint::Eye, {9, 1}, {3, 0}, 0, 4},
        {Paint::Joint, {8, 1}, {3, 0}, 2, 0},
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
      PaintBlock(i, snake.row, 0);
      PaintEye(snake.eyeColumn, snake.row, 4);
      PaintJoint(i, snake.row, 2, 0);
    }
    // The joint right of the last block leads nowhere: the grid gets it back.
    PaintJoint(16, snake.row, 2, 7);
  }

  PaintBlock(12, 6, 6);
  PaintBlock(12, 7, 6);
  PaintBlock(13, 6, 6);
  PaintBlock(13, 7, 6);
  PaintJoint(12, 6, 2, 6);
  PaintJoint(12, 7, 1, 6);
  PaintJoint(13, 6, 3, 6);
  PaintJoint(13, 7, 4, 6);
  // Where the four joints meet, the one grid pixel that none of them covers.
  PutPixel(320, 190, 6);

  // In whatever text style the screen before left.
  SetColor(6);
  OutTextXY(95, 340, "Snake - written for the PC by the Snake project team");
  OutTextXY(140, 360, "Source and issues: the project's repository");
  OutTextXY(140, 380, "Questions: ask in the project's issue tracker");

  SetTextStyle(1, 1, 1);
  SetColor(3);
  OutTextXY(30, 100, kPressAnyKey);
  OutTextXY(620, 100, kPressAnyKey);
  SetTextStyle(1, 0, 1);
}

}  // namespace

void RunAboutChase() {
  DrawAboutPicture();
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
