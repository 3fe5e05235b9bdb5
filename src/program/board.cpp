#include "program/board.h"

#include "pc/canvas.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "program/game_state.h"

namespace snake {

void BuildCellOrigins() {
  // Cell (1, 1) starts at pixel (141, 101), just inside the grid lines at 140 and 100. The step of
  // 15 is 14 pixels of interior and one of grid line.
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      CellOrigin[column][row] = {static_cast<int16_t>(126 + 15 * column),
                                 static_cast<int16_t>(86 + 15 * row)};
}

// The outline first, so that the fill from inside its corner stops at it.
void PaintBlock(int column, int row, int colour) {
  PixelPoint o = CellOrigin[column][row];
  SetColor(colour);
  Rectangle(o.x, o.y, o.x + 13, o.y + 13);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, colour);
  FloodFill(o.x + 1, o.y + 1, colour);
}

void PaintEye(int column, int row, int colour) {
  PixelPoint o = CellOrigin[column][row];
  SetColor(colour);
  // A 2x2 square with six pixels left on each side; at this size the outline leaves nothing to
  // fill.
  Rectangle(o.x + 6, o.y + 6, o.x + 7, o.y + 7);
}

void PaintJoint(int column, int row, int side, int colour) {
  PixelPoint o = CellOrigin[column][row];
  SetColor(colour);
  // A joint covers the grid line between two cells, which lies just outside the 14-pixel block: at
  // offset -1 for top and left, 14 for right and bottom.
  switch (side) {
    case 1:
      Line(o.x, o.y - 1, o.x + 13, o.y - 1);
      break;
    case 2:
      Line(o.x + 14, o.y, o.x + 14, o.y + 13);
      break;
    case 3:
      Line(o.x, o.y + 14, o.x + 13, o.y + 14);
      break;
    case 4:
      Line(o.x - 1, o.y, o.x - 1, o.y + 13);
      break;
    default:
      break;
  }
}

void PaintTailFrame(int colour) {
  // Reads the tail from the body table, so it must be called before the body shifts.
  Cell tail = Game.SnakeBody[Game.SnakeLength];
  PixelPoint o = CellOrigin[tail.column][tail.row];
  SetColor(colour);
  Rectangle(o.x - 1, o.y - 1, o.x + 14, o.y + 14);
}

void PaintKnob(int x, int y, int radius, int colour) {
  SetColor(colour);
  Circle(x, y, radius);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, colour);
  FloodFill(x + 1, y + 1, colour);
}

namespace {

struct Pipe {
  int x1, y1, x2, y2;  // first line
  int x3, y3, x4, y4;  // second line
  int seedX, seedY;
};

// The pipes' lines take the colour that the knobs left current, and their
// fills stop at it: the lines and the knob discs enclose each pipe.
void DrawPipe(const Pipe& pipe) {
  Line(pipe.x1, pipe.y1, pipe.x2, pipe.y2);
  Line(pipe.x3, pipe.y3, pipe.x4, pipe.y4);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, LightGreen);
  FloodFill(pipe.seedX, pipe.seedY, LightGreen);
}

// The board as the game draws it; DrawBoard keeps it.
void DrawWholeBoard() {
  SetColor(Green);
  Rectangle(0, 0, 639, 479);
  Rectangle(2, 2, 637, 477);

  PaintKnob(145, 105, 20, LightGreen);
  PaintKnob(495, 105, 20, LightGreen);
  PaintKnob(145, 275, 20, LightGreen);
  PaintKnob(495, 275, 20, LightGreen);

  static constexpr Pipe kPipes[] = {
      {150, 85, 490, 85, 150, 99, 490, 99, 170, 87},       // top
      {125, 103, 125, 278, 139, 103, 139, 278, 126, 200},  // left
      {150, 281, 490, 281, 150, 295, 490, 295, 200, 289},  // bottom
      {515, 103, 515, 278, 501, 103, 501, 278, 510, 200},  // right
  };
  for (const Pipe& pipe : kPipes) DrawPipe(pipe);

  SetColor(White);
  Rectangle(140, 100, 500, 280);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, White);
  FloodFill(141, 101, White);

  SetColor(LightGray);
  for (int x = 140; x <= 500; x += 15) Line(x, 100, x, 280);
  for (int y = 100; y <= 280; y += 15) Line(140, y, 499, y);

  SetColor(DarkGray);
  Rectangle(139, 99, 501, 281);
}

}  // namespace

// Every screen that shows the board draws it on a blank canvas: it is drawn
// once and from then on copied.
void DrawBoard() {
  static KeptDrawing board;
  DrawKept(board, DrawWholeBoard);
}

}  // namespace snake
