// The board and the painting of its cells: every moving picture of the game
// is made of these primitives.
#pragma once

namespace snake {

void BuildCellOrigins();
void PaintBlock(int column, int row, int colour);
void PaintEye(int column, int row, int colour);
// Side 1 top, 2 right, 3 bottom, 4 left; any other side only sets the colour.
void PaintJoint(int column, int row, int side, int colour);
// The four grid segments around the snake's tail cell.
void PaintTailFrame(int colour);
void PaintKnob(int x, int y, int radius, int colour);
void DrawBoard();

}  // namespace snake
