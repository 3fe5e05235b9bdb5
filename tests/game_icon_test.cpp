/*
 * Draws icons at several sides and reads single pixels back by row and column, at points worked
 * out as sixteenths of the side. One table of expected colours thus serves the small and the large
 * sizes alike. Other tests compare whole pictures pixel by pixel, scaled up or set into a maskable
 * icon. The last one looks at the shared canvas, which drawing an icon must leave closed and
 * blank.
 */
#include "app/game_icon.h"

#include <gtest/gtest.h>

#include "pc/canvas.h"
#include "pc/palette.h"

namespace snake {
namespace {

// The picture, whatever its size: a pipe in the corner, then a board of three
// cells by three, a quarter of the side each, starting 3/16 of the way in.
struct Picture {
  IconPicture icon;
  uint8_t At(int x, int y) const { return icon.pixels[static_cast<size_t>(y * icon.side + x)]; }
  // Cells count from 1, and the centre is two sixteenths into a cell: at side 16 the three centres
  // are 5, 9 and 13, at side 64 they are 20, 36 and 52.
  int CellCentre(int index) const { return icon.side * (5 + 4 * (index - 1)) / 16; }
  // The line's pixel is the one on the boundary: at side 16 the lines after cells 1 and 2 are at 7
  // and 11.
  int GridLineAfter(int index) const { return icon.side * (3 + 4 * index) / 16; }
  uint8_t Cell(int column, int row) const { return At(CellCentre(column), CellCentre(row)); }
};

class GameIconTest : public ::testing::TestWithParam<int> {};

TEST_P(GameIconTest, ShowsTheSameSnakeAtEverySize) {
  const int side = GetParam();
  const IconPicture icon = DrawGameIcon(side);
  // These two stop the test on failure, since At() indexes the pixels without a range check.
  ASSERT_EQ(icon.side, side);
  ASSERT_EQ(icon.pixels.size(), static_cast<size_t>(side * side));
  const Picture picture{icon};

  EXPECT_EQ(picture.At(0, 0), LightGreen) << "the pipe in the corner";
  EXPECT_EQ(picture.At(side - 1, 0), LightGreen);
  EXPECT_EQ(picture.At(0, side - 1), LightGreen);

  struct CellFact {
    int column, row;
    Colour colour;
    const char* what;
  };
  // All nine cells in the snake's order: right along the top, down the right side, then left to
  // the head, which faces the food.
  const CellFact cells[] = {
      {1, 1, Black, "tail"},     {2, 1, Black, "body"},  {3, 1, Black, "body"},
      {3, 2, Black, "body"},     {3, 3, Black, "body"},  {2, 3, Red, "the head's eye"},
      {1, 3, Brown, "the food"}, {1, 2, White, "empty"}, {2, 2, White, "empty"},
  };
  for (const CellFact& fact : cells)
    EXPECT_EQ(picture.Cell(fact.column, fact.row), fact.colour)
        << fact.what << " at cell " << fact.column << "," << fact.row;

  // The eye is small: a quarter into the head's cell it is the snake again.
  const int quarter = side / 16;
  EXPECT_EQ(picture.At(picture.CellCentre(2) - quarter, picture.CellCentre(3) - quarter), Black);

  // The snake's blocks are joined across the grid lines between them; cells
  // that are not one after the other in the snake keep the grey line.
  struct LineFact {
    int x, y;
    Colour colour;
    const char* what;
  };
  // Each point is on a grid line in one direction and at a cell's centre in the other; at side 32
  // the first is (14, 10).
  const LineFact lines[] = {
      {picture.GridLineAfter(1), picture.CellCentre(1), Black, "tail to body"},
      {picture.GridLineAfter(2), picture.CellCentre(1), Black, "along the top"},
      {picture.CellCentre(3), picture.GridLineAfter(1), Black, "turning down"},
      {picture.CellCentre(3), picture.GridLineAfter(2), Black, "down the right"},
      {picture.GridLineAfter(2), picture.CellCentre(3), Black, "turning to the food"},
      {picture.GridLineAfter(1), picture.CellCentre(3), LightGray, "head and food apart"},
      {picture.CellCentre(2), picture.GridLineAfter(1), LightGray, "body and empty cell"},
      {picture.GridLineAfter(1), picture.CellCentre(2), LightGray, "two empty cells"},
  };
  for (const LineFact& fact : lines)
    EXPECT_EQ(picture.At(fact.x, fact.y), fact.colour) << fact.what;
}

INSTANTIATE_TEST_SUITE_P(DesktopSizes, GameIconTest, ::testing::ValuesIn(kIconSides));

TEST(GameIcon, LargeSizesAreTheWindowPictureInWholePixels) {
  const IconPicture small = DrawGameIcon(64);
  ASSERT_EQ(small.side, 64);
  for (int side : {128, 256}) {
    const IconPicture large = DrawGameIcon(side);
    ASSERT_EQ(large.side, side);
    const int factor = side / 64;
    // Counted and reported once, so that a shifted picture does not print thousands of failures.
    int mismatches = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        mismatches += large.pixels[static_cast<size_t>(y * side + x)] !=
                      small.pixels[static_cast<size_t>((y / factor) * 64 + x / factor)];
    EXPECT_EQ(mismatches, 0) << side;
  }
}

TEST(GameIcon, SmallSizesHaveOnePixelGridLines) {
  for (int side : {16, 32, 48, 64}) {
    const Picture picture{DrawGameIcon(side)};
    const int y = picture.CellCentre(2);
    // The line between two empty cells of the middle row, so both neighbours must be white: at
    // side 16 it is 7, between 6 and 8.
    const int line = picture.GridLineAfter(1);
    EXPECT_EQ(picture.At(line, y), LightGray) << side;
    EXPECT_EQ(picture.At(line - 1, y), White) << side;
    EXPECT_EQ(picture.At(line + 1, y), White) << side;
  }
}

TEST(GameIcon, OtherSizesGiveNoPicture) {
  // 80 and 96 show that being a multiple of 16 is not enough.
  for (int side : {0, -16, 8, 24, 80, 96, 100}) {
    const IconPicture icon = DrawGameIcon(side);
    EXPECT_EQ(icon.side, 0) << side;
    EXPECT_TRUE(icon.pixels.empty()) << side;
  }
}

// A launcher that cuts the icon shows at least a circle of four fifths of
// its side: the snake, its eye and its food must all lie within it.
TEST(GameIcon, TheMaskableIconKeepsTheSnakeInsideTheSafeCircle) {
  for (int side : {128, 256, 512}) {
    const IconPicture icon = DrawMaskableGameIcon(side);
    ASSERT_EQ(icon.side, side);
    // Five eighths of the side, cut down to a multiple of 64: 128 gives 80, so 64 with an offset
    // of 32; 512 gives 320 with an offset of 96.
    const int inner = side * 5 / 8 / 64 * 64, offset = (side - inner) / 2;
    const IconPicture picture = DrawGameIcon(inner);
    int snake = 0, outside = 0, changed = 0;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const uint8_t colour = icon.pixels[static_cast<size_t>(y * side + x)];
        const bool within = x >= offset && x < offset + inner && y >= offset && y < offset + inner;
        const uint8_t expected =
            within ? picture.pixels[static_cast<size_t>((y - offset) * inner + x - offset)]
                   : uint8_t{LightGreen};
        if (colour != expected) ++changed;
        if (colour != Black && colour != Red && colour != Brown) continue;
        ++snake;
        // Measured from the pixel's centre, so that the two middle columns, 63 and 64 at side 128,
        // are equally far from the middle.
        const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
        if (dx * dx + dy * dy > 0.4 * side * 0.4 * side) ++outside;
      }
    EXPECT_EQ(changed, 0) << side << ": the icon's picture, centred on the pipes' green";
    // Without this an icon with no snake at all would pass the circle check.
    EXPECT_GT(snake, side * side / 10) << side;
    EXPECT_EQ(outside, 0) << side << ": pixels of the snake or its food outside the circle";
  }
  for (int side : {0, 64, 192, 200}) EXPECT_EQ(DrawMaskableGameIcon(side).side, 0) << side;
}

TEST(GameIcon, LeavesTheCanvasAsTheProgramFindsIt) {
  OpenCanvas(true);
  // A mark that would still be there if the old contents survived the drawing.
  PutPixel(3, 3, 9);
  DrawGameIcon(32);
  EXPECT_FALSE(TheCanvas.open);
  EXPECT_EQ(TheCanvas.At(3, 3), 0);
  EXPECT_EQ(TheCanvas.At(0, 0), 0);
}

}  // namespace
}  // namespace snake
