/*
 * Checks the board's drawing by reading pixels back from the shared canvas. The fixture gives each
 * test an opened canvas, a cleared game state and rebuilt cell origins. Expected places are fixed
 * screen coordinates or offsets from CellOrigin, where a cell's own pixels run from 0 to 13 and
 * its grid lines lie at -1 and 14.
 */
#include "program/board.h"

#include <gtest/gtest.h>

#include "pc/canvas.h"
#include "program/game_state.h"

namespace snake {
namespace {

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenCanvas(true);
    Game = GameState{};
    BuildCellOrigins();
  }
  void TearDown() override { ResetCanvas(); }
  static uint8_t At(int x, int y) { return TheCanvas.At(x, y); }
  // A cell is 14 by 14, so a count of 196 means that all of it has the colour; the grid lines are
  // left out.
  static int CountInCell(int column, int row, uint8_t colour) {
    PixelPoint o = CellOrigin[column][row];
    int count = 0;
    for (int y = o.y; y < o.y + 14; ++y)
      for (int x = o.x; x < o.x + 14; ++x) count += At(x, y) == colour;
    return count;
  }
};

// Cells repeat every 15 pixels, 14 of cell and one of grid: 141 + 23 * 15 = 486 across and 101 +
// 11 * 15 = 266 down.
TEST_F(BoardTest, CellOriginsSpanTheBoard) {
  EXPECT_EQ(CellOrigin[1][1].x, 141);
  EXPECT_EQ(CellOrigin[1][1].y, 101);
  EXPECT_EQ(CellOrigin[24][12].x, 486);
  EXPECT_EQ(CellOrigin[24][12].y, 266);
}

TEST_F(BoardTest, DrawBoardPaintsBorderPipesBoardGridAndFrame) {
  DrawBoard();
  struct Fact {
    int x, y;
    uint8_t colour;
    const char* what;
  };
  const Fact facts[] = {
      {0, 0, 2, "outer border"},
      {2, 240, 2, "inner border"},
      {1, 240, 0, "between the borders"},
      {3, 3, 0, "inside the border"},
      {170, 87, 10, "top pipe"},
      {300, 92, 10, "top pipe middle"},
      {126, 200, 10, "left pipe"},
      {200, 289, 10, "bottom pipe"},
      {510, 200, 10, "right pipe"},
      {300, 84, 0, "above the top pipe"},
      {124, 200, 0, "left of the left pipe"},
      {516, 200, 0, "right of the right pipe"},
      {300, 296, 0, "below the bottom pipe"},
      {132, 95, 10, "a knob"},
      {139, 200, 8, "frame over the left pipe's inner line"},
      {300, 99, 8, "frame over the top pipe's inner line"},
      {501, 200, 8, "frame on the right"},
      {300, 281, 8, "frame at the bottom"},
      {140, 107, 7, "first vertical grid line"},
      {500, 107, 7, "last vertical grid line"},
      {147, 100, 7, "first horizontal grid line"},
      {499, 280, 7, "horizontal line ends at 499"},
      {147, 107, 15, "a cell is white"},
      {492, 273, 15, "the last cell is white"},
  };
  for (const Fact& fact : facts) EXPECT_EQ(At(fact.x, fact.y), fact.colour) << fact.what;
  EXPECT_EQ(TheCanvas.colour, 8);
  EXPECT_EQ(TheCanvas.fillColour, 15);
}

// The steps build on one another in cell (3,3): the eye is put on a cell already black, which is
// what the second black fill is tested on. Their order matters.
TEST_F(BoardTest, PaintBlockCoversEyeFoodAndWhiteButNotABlackCell) {
  DrawBoard();
  PaintBlock(3, 3, 6);
  EXPECT_EQ(CountInCell(3, 3, 6), 196) << "food on white";
  PaintBlock(3, 3, 0);
  EXPECT_EQ(CountInCell(3, 3, 0), 196) << "black over food";
  PaintEye(3, 3, 4);
  EXPECT_EQ(CountInCell(3, 3, 4), 4);
  PaintBlock(3, 3, 0);
  EXPECT_EQ(CountInCell(3, 3, 4), 4) << "a black cell keeps its eye: the seed is already black";
  PaintBlock(3, 3, 15);
  EXPECT_EQ(CountInCell(3, 3, 15), 196) << "white over an eye";
  EXPECT_EQ(At(CellOrigin[3][3].x - 1, CellOrigin[3][3].y + 5), 7) << "grid untouched";
  EXPECT_EQ(TheCanvas.colour, 15);
}

TEST_F(BoardTest, PaintEyeIsTheTwoByTwoDotInTheMiddle) {
  DrawBoard();
  PaintEye(5, 5, 4);
  PixelPoint o = CellOrigin[5][5];
  for (int dy = 6; dy <= 7; ++dy)
    for (int dx = 6; dx <= 7; ++dx) EXPECT_EQ(At(o.x + dx, o.y + dy), 4);
  // Four in the whole cell, so the eye has no pixels beyond those checked above.
  EXPECT_EQ(CountInCell(5, 5, 4), 4);
}

TEST_F(BoardTest, PaintJointBlackensTheGridSegmentOnEachSide) {
  struct Side {
    int side;
    int x1, y1, x2, y2;  // relative to the origin
  };
  // Side 1 is above, 2 right, 3 below and 4 left. Each entry gives the two ends of the segment, on
  // the grid line just outside the cell.
  const Side sides[] = {
      {1, 0, -1, 13, -1}, {2, 14, 0, 14, 13}, {3, 0, 14, 13, 14}, {4, -1, 0, -1, 13}};
  for (const Side& s : sides) {
    // Starts afresh for each side, so that a black segment cannot be left from an earlier turn.
    SetUp();
    DrawBoard();
    PaintJoint(7, 7, s.side, 0);
    PixelPoint o = CellOrigin[7][7];
    EXPECT_EQ(At(o.x + s.x1, o.y + s.y1), 0) << "side " << s.side;
    EXPECT_EQ(At(o.x + s.x2, o.y + s.y2), 0) << "side " << s.side;
    // The crossings of the grid stay grey.
    EXPECT_EQ(At(o.x - 1, o.y - 1), 7) << "side " << s.side;
    EXPECT_EQ(At(o.x + 14, o.y + 14), 7) << "side " << s.side;
  }
}

TEST_F(BoardTest, PaintJointOnAnotherSideOnlySetsTheColour) {
  DrawBoard();
  auto before = TheCanvas.pixels;
  PaintJoint(7, 7, 5, 3);
  PaintJoint(7, 7, 0, 3);
  EXPECT_EQ(TheCanvas.pixels, before);
  EXPECT_EQ(TheCanvas.colour, 3);
}

TEST_F(BoardTest, PaintTailFrameRedrawsTheGridAroundTheTail) {
  DrawBoard();
  Game.SnakeLength = 3;
  // The tail is the entry at index SnakeLength. PaintTailFrame is given only a colour, so it has
  // to find the cell through Game.
  Game.SnakeBody[3] = {10, 6};
  // Blackened first, or the grey left by DrawBoard would pass the checks without any redrawing.
  for (int side = 1; side <= 4; ++side) PaintJoint(10, 6, side, 0);
  PaintTailFrame(7);
  PixelPoint o = CellOrigin[10][6];
  // Running from -1 to 14 takes in the corners, where the grid lines cross.
  for (int d = -1; d <= 14; ++d) {
    EXPECT_EQ(At(o.x + d, o.y - 1), 7);
    EXPECT_EQ(At(o.x + d, o.y + 14), 7);
    EXPECT_EQ(At(o.x - 1, o.y + d), 7);
    EXPECT_EQ(At(o.x + 14, o.y + d), 7);
  }
}

// No board is drawn here, so the pixel just past the radius is still 0: 275 + 3 = 278 is in the
// disc, 279 is not.
TEST_F(BoardTest, PaintKnobIsASolidDisc) {
  PaintKnob(275, 363, 3, 14);
  EXPECT_EQ(At(275, 363), 14);
  EXPECT_EQ(At(278, 363), 14);
  EXPECT_EQ(At(275, 360), 14);
  EXPECT_EQ(At(279, 363), 0);
  EXPECT_EQ(TheCanvas.fillColour, 14);
}

}  // namespace
}  // namespace snake
