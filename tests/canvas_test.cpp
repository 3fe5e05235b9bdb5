#include "pc/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "pc/font8x8.h"
#include "pc/stop.h"
#include "support/stdout_capture.h"

namespace snake {
namespace {

class CanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenCanvas(true); }
  void TearDown() override { ResetCanvas(); }
  // Looks at the whole canvas, so a pixel painted in a wrong place spoils the count too. It works
  // as a check on one shape only if the colour is not used for anything else on the canvas.
  static int Count(uint8_t colour) {
    int count = 0;
    for (uint8_t pixel : TheCanvas.pixels) count += pixel == colour;
    return count;
  }
};

TEST_F(CanvasTest, OpensWhiteOnBlackWithSolidPatternAndDefaultStyle) {
  EXPECT_EQ(TheCanvas.colour, 15);
  FillPattern pattern;
  GetFillPattern(pattern);
  for (uint8_t row : pattern.rows) EXPECT_EQ(row, 0xFF);
  EXPECT_EQ(TheCanvas.style.font, 0);
  EXPECT_EQ(TheCanvas.style.direction, 0);
  EXPECT_EQ(TheCanvas.style.size, 1);
  EXPECT_EQ(Count(0), kCanvasWidth * kCanvasHeight);
}

struct LineCase {
  int x1, y1, x2, y2;
  int pixels;                        // how many land on the canvas
  int firstX, firstY, lastX, lastY;  // both ends, where they are on the canvas
  const char* what;
};

TEST_F(CanvasTest, LinesDrawBothEndsAndClipToTheCanvas) {
  // The pixel counts include both ends and leave out what is clipped. From x = -10 to 5 is 16
  // points, of which 0..5 remain, so 6; from 630 to 650 only 630..639 remain, so 10; from y = -5
  // to 600 the full height of 480 remains.
  const LineCase cases[] = {
      {10, 10, 20, 10, 11, 10, 10, 20, 10, "horizontal"},
      {20, 10, 10, 10, 11, 10, 10, 20, 10, "horizontal drawn backwards"},
      {5, 5, 5, 9, 5, 5, 5, 5, 9, "vertical"},
      {0, 0, 7, 7, 8, 0, 0, 7, 7, "diagonal"},
      {7, 3, 7, 3, 1, 7, 3, 7, 3, "a single point"},
      {-10, 479, 5, 479, 6, 0, 479, 5, 479, "off the left edge"},
      {630, 0, 650, 0, 10, 630, 0, 639, 0, "off the right edge"},
      {100, -5, 100, 600, 480, 100, 0, 100, 479, "through the whole height"},
      {-20, -20, -1, -1, 0, 0, 0, 0, 0, "wholly off the canvas"},
  };
  for (const LineCase& c : cases) {
    // The cases share colour 12, so each needs a blank canvas or its count would include the lines
    // before it.
    SetUp();
    SetColor(12);
    Line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(Count(12), c.pixels) << c.what;
    // A line wholly off the canvas has no end to look at, and its zeros in the table would wrongly
    // ask for colour 12 at (0, 0).
    if (c.pixels > 0) {
      EXPECT_EQ(TheCanvas.At(c.firstX, c.firstY), 12) << c.what;
      EXPECT_EQ(TheCanvas.At(c.lastX, c.lastY), 12) << c.what;
    }
  }
}

TEST_F(CanvasTest, RectangleIsItsFourEdges) {
  SetColor(4);
  Rectangle(10, 20, 13, 22);
  // Columns 10..13 and rows 20..22 make 4 * 3 = 12 pixels, less the 2 inside at (11, 21) and (12,
  // 21). Corners shared by two edges count once.
  EXPECT_EQ(Count(4), 10);
  EXPECT_EQ(TheCanvas.At(11, 21), 0);
  EXPECT_EQ(TheCanvas.At(13, 22), 4);
}

TEST_F(CanvasTest, PutPixelIgnoresPointsOffTheCanvas) {
  PutPixel(-1, 0, 9);
  // In a flat row-by-row array x = 640 of row 10 is the same element as x = 0 of row 11, so a
  // check of the index alone would let this point through. The count of 1 below would show it.
  PutPixel(640, 10, 9);
  PutPixel(10, 480, 9);
  PutPixel(639, 479, 9);
  EXPECT_EQ(Count(9), 1);
  EXPECT_EQ(TheCanvas.At(639, 479), 9);
}

TEST_F(CanvasTest, CircleIsRoundAndAFillStaysInsideItsDiagonalSteps) {
  SetColor(10);
  Circle(200, 200, 20);
  // The four points at exactly the radius from the centre, where no rounding is involved.
  for (auto [x, y] : {std::pair{220, 200}, {180, 200}, {200, 220}, {200, 180}})
    EXPECT_EQ(TheCanvas.At(x, y), 10) << x << "," << y;
  FillPattern pattern;
  // Reading the pattern first and setting it back keeps the solid rows the canvas opened with and
  // changes only the fill colour.
  GetFillPattern(pattern);
  SetFillPattern(pattern, 10);
  // The outline is closed only by diagonal steps in places. A fill that moved diagonally would
  // slip through them and paint the canvas outside.
  FloodFill(201, 201, 10);
  // Nothing outside the outline; everything well inside it.
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) {
      int dx = x - 200, dy = y - 200;
      // Squared distances keep the test in whole numbers. Pixels from 19 to 21 away from the
      // centre (361 to 441 squared) are left unchecked, since rounding decides which of them
      // belong to the outline.
      int distance2 = dx * dx + dy * dy;
      if (distance2 > 21 * 21) {
        ASSERT_EQ(TheCanvas.At(x, y), 0) << x << "," << y;
      }
      if (distance2 < 19 * 19) {
        ASSERT_EQ(TheCanvas.At(x, y), 10) << x << "," << y;
      }
    }
}

TEST_F(CanvasTest, FloodFillPaintsUpToTheBorderOverOtherColours) {
  SetColor(2);
  Rectangle(10, 10, 30, 30);
  SetColor(5);
  Line(15, 15, 25, 15);  // another colour inside is painted over
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, 14);
  FloodFill(20, 20, 2);
  // The edges lie at 10 and 30, so the inside is 11..29, 19 pixels each way. The 361 include the
  // 11 pixels of the line in colour 5, which only the border colour could have protected.
  EXPECT_EQ(Count(14), 19 * 19);
  EXPECT_EQ(TheCanvas.At(10, 10), 2);
  EXPECT_EQ(TheCanvas.At(31, 20), 0);
}

TEST_F(CanvasTest, FloodFillFromASeedOfTheBorderColourPaintsNothing) {
  SetColor(2);
  Rectangle(10, 10, 30, 30);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, 14);
  uint64_t before = TheCanvas.version;
  // (10, 20) is on the left edge of the box. The version must stay the same as well as the pixels,
  // so a fill that paints nothing does not pass for a change of the canvas.
  FloodFill(10, 20, 2);
  EXPECT_EQ(Count(14), 0);
  EXPECT_EQ(TheCanvas.version, before);
}

TEST_F(CanvasTest, FontKeepsTheRowsOfFAndNAndDrawsZeroAsCapitalO) {
  // One byte a row from the top, with the highest bit leftmost: 0x1E is 00011110, which lights
  // columns 3..6.
  const Glyph f{0x1E, 0x30, 0x7C, 0x30, 0x30, 0x30, 0x30, 0x00};
  const Glyph n{0x00, 0x00, 0xFC, 0xC6, 0xC6, 0xC6, 0xC6, 0x00};
  EXPECT_EQ(kFont8x8['f'], f);
  EXPECT_EQ(kFont8x8['n'], n);
  EXPECT_EQ(kFont8x8['0'], kFont8x8['O']);
  // And the text on the canvas shows exactly those rows.
  SetColor(15);
  OutTextXY(100, 50, "fn");
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) {
      const size_t r = static_cast<size_t>(row);
      // Comparing the two truths checks clear bits as well as set ones, so an extra pixel fails
      // just as a missing one does. The second character starts one cell of 8 pixels further
      // right, at 108.
      EXPECT_EQ(TheCanvas.At(100 + column, 50 + row) == 15, ((f[r] >> (7 - column)) & 1) == 1);
      EXPECT_EQ(TheCanvas.At(108 + column, 50 + row) == 15, ((n[r] >> (7 - column)) & 1) == 1);
    }
}

TEST_F(CanvasTest, TextPaintsOnlyGlyphPixelsInTheCurrentColour) {
  SetColor(1);
  // Row 54 is row 4 of a glyph drawn from y = 50. For 'n' that row is 0xC6, 11000110: column 0 is
  // set and takes the text colour, column 7 is clear and must keep the line's colour 1.
  Line(0, 54, 639, 54);
  SetColor(14);
  OutTextXY(40, 50, "n");
  // The background line survives where the glyph has no pixels.
  EXPECT_EQ(TheCanvas.At(40 + 7, 54), 1);
  EXPECT_EQ(TheCanvas.At(40 + 0, 54), 14);
}

struct BoxCase {
  int font, direction, size;
  int x, y;
  size_t length;
  int left, top, right, bottom;  // the box the text covers
  const char* what;
};

TEST_F(CanvasTest, TextCoversItsBoxInEitherDirection) {
  // A cell is 8 pixels square times the size. 25 characters at size 1 cover 200 pixels, x =
  // 225..424; 3 at size 2 cover 48 by 16, x = 10..57 and y = 10..25. Vertical text ends just left
  // of x, so x = 30 gives columns 22..29, and it starts at y and extends downwards from there.
  const BoxCase cases[] = {
      {0, 0, 1, 225, 350, 25, 225, 350, 424, 357, "horizontal at size 1"},
      {0, 1, 1, 30, 100, 25, 22, 100, 29, 299, "vertical reads upward left of x"},
      {0, 0, 2, 10, 10, 3, 10, 10, 57, 25, "size 2 doubles the cells"},
      {1, 1, 1, 620, 100, 25, 612, 100, 619, 299, "font 1 falls back, keeps direction"},
      {7, 0, 7, 300, 30, 5, 300, 30, 339, 37, "font 7 at size 7 falls back to size 1"},
  };
  const std::string block(40, '\xDB');  // the full block glyph fills its cell
  for (const BoxCase& c : cases) {
    SetUp();
    SetTextStyle(c.font, c.direction, c.size);
    SetColor(11);
    OutTextXY(c.x, c.y, block.substr(0, c.length));
    int inside = 0;
    for (int y = 0; y < kCanvasHeight; ++y)
      for (int x = 0; x < kCanvasWidth; ++x) {
        bool in = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
        if (TheCanvas.At(x, y) == 11) {
          // Stops at the first stray pixel instead of reporting each one.
          ASSERT_TRUE(in) << c.what << " at " << x << "," << y;
          ++inside;
        }
      }
    // No pixel was found outside the box, so a count equal to its area means that the box is
    // covered without a gap.
    EXPECT_EQ(inside, (c.right - c.left + 1) * (c.bottom - c.top + 1)) << c.what;
  }
}

TEST_F(CanvasTest, VerticalTextTurnsGlyphsCounterClockwiseFirstCharacterLowest) {
  SetTextStyle(1, 1, 1);
  SetColor(3);
  OutTextXY(30, 100, "fn");
  // The first character sits lowest (y 108..115), the second above it.
  // A quarter turn counter-clockwise puts glyph row r in column x-8+r and
  // glyph column c in row bottom-c.
  auto check = [](const Glyph& glyph, int top) {
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        bool set = (glyph[static_cast<size_t>(row)] >> (7 - column)) & 1;
        // The row in the glyph becomes the column on the canvas, starting at 30 - 8 = 22, and
        // glyph column 0 goes to the lowest row. The top row of 'f' has columns 3..6 set, so it
        // appears at x = 22, from y = 108 + 7 - 3 = 112 up to 109.
        EXPECT_EQ(TheCanvas.At(22 + row, top + 7 - column) == 3, set) << row << "," << column;
      }
  };
  check(kFont8x8['f'], 108);
  check(kFont8x8['n'], 100);
}

// Painted or not (a replay that no one looks at paints nothing), as the
// graphics library did.
TEST(CanvasClosedTest, DrawingOnACanvasThatDidNotOpenStopsWithTheGraphicsError) {
  for (const bool painted : {true, false}) {
    OpenCanvas(false, painted);
    testing::StdoutCapture capture;
    int code = -1;
    try {
      Line(0, 0, 10, 10);
    } catch (const ProgramStop& stop) {
      code = stop.code;
    }
    EXPECT_EQ(capture.Finish(), "BGI Error: Graphics not initialized (use InitGraph)\n") << painted;
    EXPECT_EQ(code, 1) << painted;
  }
  ResetCanvas();
}

using Pixels = std::array<uint8_t, kCanvasWidth * kCanvasHeight>;

// The pixels lie row by row. The point must be on the canvas, as nothing is checked here.
bool Differs(const Pixels& before, int x, int y) {
  return before[static_cast<size_t>(y) * kCanvasWidth + static_cast<size_t>(x)] !=
         TheCanvas.At(x, y);
}

// x + w and y + h are the first column and row outside the area, so an area with no width or
// height holds nothing.
bool Inside(const CanvasArea& area, int x, int y) {
  return x >= area.x && x < area.x + area.w && y >= area.y && y < area.y + area.h;
}

// What the changed areas must be, found by looking at every pixel: every
// pixel that differs from `before` lies in one of them, each area has a
// differing pixel on each of its four edges (so it copies no row or column
// more than it must), and none lies off the canvas.
void ExpectAreasHoldTheChanges(const Pixels& before, const ChangedAreas& changed,
                               const char* what) {
  // Comes before the loops because they index the kept areas by this count. A failed ASSERT leaves
  // only this function; the test that called it goes on.
  ASSERT_LE(changed.count, kChangedAreasKept) << what;
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) {
      if (!Differs(before, x, y)) continue;
      bool held = false;
      for (int i = 0; i < changed.count && !held; ++i)
        held = Inside(changed.areas[static_cast<size_t>(i)], x, y);
      ASSERT_TRUE(held) << what << ": (" << x << ", " << y << ") changed outside every area";
    }
  for (int i = 0; i < changed.count; ++i) {
    const CanvasArea& a = changed.areas[static_cast<size_t>(i)];
    // Has to come before the edges are examined, since Differs would read outside the arrays for
    // an area that leaves the canvas.
    ASSERT_TRUE(a.w > 0 && a.h > 0 && a.x >= 0 && a.y >= 0 && a.x + a.w <= kCanvasWidth &&
                a.y + a.h <= kCanvasHeight)
        << what;
    // One differing pixel is enough for an edge, and a corner pixel serves two. If an edge has
    // none, the area could be a row or column smaller.
    bool left = false, right = false, top = false, bottom = false;
    for (int y = a.y; y < a.y + a.h; ++y) {
      left = left || Differs(before, a.x, y);
      right = right || Differs(before, a.x + a.w - 1, y);
    }
    for (int x = a.x; x < a.x + a.w; ++x) {
      top = top || Differs(before, x, a.y);
      bottom = bottom || Differs(before, x, a.y + a.h - 1);
    }
    EXPECT_TRUE(left && right && top && bottom) << what << ": area " << i << " is not tight";
  }
}

// Every primitive, drawn over a canvas that already has things on it, leaves
// changed areas that hold what it changed and no more.
TEST_F(CanvasTest, ChangedAreasHoldWhatDrawingChanged) {
  // Plotted point by point, a shape may leave several areas.
  constexpr int kAnyCount = -1;
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing and set their own
    // colours and styles.
    void (*draw)();
    int areas;
  } cases[] = {
      {"nothing", [] {}, 0},
      {"a pixel", [] { PutPixel(33, 44, 5); }, 1},
      {"a pixel of the colour already there", [] { PutPixel(200, 100, 2); }, 0},
      {"a pixel off the canvas", [] { PutPixel(-1, 700, 5); }, 0},
      {"a row clipped at both sides",
       [] {
         SetColor(9);
         Line(-50, 7, 900, 7);
       },
       1},
      {"a row drawn right to left",
       [] {
         SetColor(9);
         Line(300, 8, 120, 8);
       },
       1},
      {"a row partly of its colour already",
       [] {
         SetColor(2);
         // Columns 200..300 have this colour already, so just 150..199 and 301..400 change. Both
         // ends differ, and one area from 150 to 400 is still tight.
         Line(150, 100, 400, 100);
       },
       1},
      {"a row wholly of its colour already",
       [] {
         SetColor(2);
         Line(200, 100, 300, 100);
       },
       0},
      {"a column clipped at the bottom",
       [] {
         SetColor(3);
         Line(17, 470, 17, 1000);
       },
       1},
      {"a column drawn upwards",
       [] {
         SetColor(3);
         Line(18, 300, 18, 40);
       },
       1},
      {"a column crossing a row of its colour",
       [] {
         SetColor(2);
         Line(250, 90, 250, 110);
       },
       1},
      {"a slanted line",
       [] {
         SetColor(4);
         Line(10, 10, 90, 47);
       },
       kAnyCount},
      {"a slanted line off the canvas",
       [] {
         SetColor(4);
         Line(600, 400, 700, 520);
       },
       1},
      {"a rectangle",
       [] {
         SetColor(4);
         Rectangle(400, 300, 420, 310);
       },
       1},
      {"a circle over the edge",
       [] {
         SetColor(6);
         Circle(5, 240, 20);
       },
       kAnyCount},
      {"text",
       [] {
         SetColor(14);
         OutTextXY(500, 200, "Snake");
       },
       1},
      {"vertical text",
       [] {
         SetTextStyle(0, 1, 2);
         SetColor(14);
         OutTextXY(100, 300, "ab");
       },
       1},
      {"a console cell", [] { DrawConsoleCell(8, 16, 'A', 7); }, 1},
      {"a fill inside a box",
       [] {
         FillPattern pattern;
         GetFillPattern(pattern);
         SetFillPattern(pattern, 13);
         FloodFill(205, 205, 2);
       },
       1},
      {"a fill of the colour already there",
       [] {
         FillPattern pattern;
         GetFillPattern(pattern);
         // The box is black inside, so filling it with 0 runs through the region without altering
         // a pixel, and no area may result.
         SetFillPattern(pattern, 0);
         FloodFill(205, 205, 2);
       },
       0},
      {"two cells far apart, as a snake's head and tail",
       [] {
         // Two outlines of 14 by 14 cover 392 pixels in separate areas. A single area round both
         // would be 314 by 29, or 9106, which is why the count must stay 2.
         SetColor(15);
         Rectangle(150, 150, 163, 163);
         SetColor(4);
         Rectangle(450, 165, 463, 178);
       },
       2},
  };
  for (const Case& c : cases) {
    // The cases change colour, text style and fill pattern. Starting over keeps one case's
    // settings out of the next.
    ResetCanvas();
    OpenCanvas(true);
    SetColor(2);
    Line(200, 100, 300, 100);
    Rectangle(200, 200, 220, 230);
    // Throws away the areas left by opening the canvas and by the drawing above, so that the next
    // take tells of the case alone. It must come after the last line of that drawing.
    TakeChangedAreas();
    // A copy and not a reference, because the drawing changes the pixels it is compared with.
    const Pixels before = TheCanvas.pixels;
    c.draw();
    const ChangedAreas changed = TakeChangedAreas();
    if (c.areas != kAnyCount) {
      EXPECT_EQ(changed.count, c.areas) << c.what;
    }

    ExpectAreasHoldTheChanges(before, changed, c.what);
    // Taking the areas must also empty them, or the same changes would be handed out again.
    EXPECT_EQ(TakeChangedAreas().count, 0) << c.what << ": taken twice";
  }
}

// Between two takes the areas hold everything drawn, however much and however
// far apart: beyond the areas kept, changes widen the ones they grow least.
TEST_F(CanvasTest, ChangedAreasGatherEverythingSinceTheyWereTaken) {
  TakeChangedAreas();
  const Pixels before = TheCanvas.pixels;
  // With the row drawn below, these are seven separate changes, more than may be kept apart, so
  // some must share an area.
  const int points[][2] = {{10, 400}, {600, 20}, {320, 240}, {5, 5}, {630, 470}, {330, 250}};
  for (const auto& p : points) PutPixel(p[0], p[1], 3);
  SetColor(5);
  Line(100, 300, 120, 300);
  const ChangedAreas changed = TakeChangedAreas();
  EXPECT_EQ(changed.count, kChangedAreasKept);
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x) {
      if (!Differs(before, x, y)) continue;
      bool held = false;
      for (int i = 0; i < changed.count && !held; ++i)
        held = Inside(changed.areas[static_cast<size_t>(i)], x, y);
      ASSERT_TRUE(held) << "(" << x << ", " << y << ")";
    }
}

// The canvas knows which rows are black from end to end, and a black row or
// column drawn over them looks at no pixel there. So every change of a pixel
// must make its row unknown again: after any drawing, a wipe (and a black
// column) over it leaves nothing.
TEST_F(CanvasTest, BlackRowsAndColumnsBlackenWhateverWasDrawnAfterTheLastWipe) {
  const FillPattern solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  struct Case {
    const char* what;
    void (*draw)();
  } cases[] = {
      {"a pixel", [] { PutPixel(300, 200, 14); }},
      {"a row", [] { Line(10, 30, 600, 30); }},
      {"a row from end to end", [] { Line(0, 30, 639, 30); }},
      {"a column", [] { Line(300, 30, 300, 400); }},
      {"a short column", [] { Line(300, 30, 300, 40); }},
      {"a slanted line", [] { Line(10, 30, 600, 400); }},
      {"a rectangle", [] { Rectangle(100, 100, 300, 300); }},
      {"a cell", [] { Rectangle(141, 101, 154, 114); }},
      {"a circle", [] { Circle(300, 240, 50); }},
      {"a fill of a cell",
       [] {
         Rectangle(141, 101, 154, 114);
         FillPattern pattern;
         GetFillPattern(pattern);
         SetFillPattern(pattern, 14);
         FloodFill(142, 102, 14);
       }},
      {"a fill of the whole canvas",
       [] {
         SetFillPattern(FillPattern{{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}}, 9);
         FloodFill(5, 5, 15);
       }},
      {"text", [] { OutTextXY(290, 196, "Snake"); }},
      {"text upward",
       [] {
         SetTextStyle(0, 1, 3);
         OutTextXY(310, 100, "ab");
       }},
      {"a console cell", [] { DrawConsoleCell(296, 192, 'A', 14); }},
  };
  for (const Case& c : cases) {
    OpenCanvas(true);
    const auto wipe = [] {
      SetColor(0);
      for (int y = 0; y < kCanvasHeight; ++y) Line(0, y, kCanvasWidth - 1, y);
    };
    wipe();
    SetFillPattern(solid, 15);
    SetColor(14);
    c.draw();
    ASSERT_LT(Count(0), kCanvasWidth * kCanvasHeight) << c.what << ": drew nothing";
    wipe();
    EXPECT_EQ(Count(0), kCanvasWidth * kCanvasHeight) << c.what << ": left after a wipe";

    wipe();
    SetColor(14);
    c.draw();
    SetColor(0);
    for (int x = 0; x < kCanvasWidth; ++x) Line(x, 0, x, kCanvasHeight - 1);
    EXPECT_EQ(Count(0), kCanvasWidth * kCanvasHeight) << c.what << ": left by black columns";
  }
}

// The fill keeps its work from one fill to the next; a second fill of the
// same region must see the first one's marks all taken back.
TEST_F(CanvasTest, FillsOneAfterAnotherEachFillTheirWholeRegion) {
  SetColor(2);
  Rectangle(10, 10, 30, 30);
  FillPattern pattern;
  GetFillPattern(pattern);
  // Colour 14 comes back after 9, so the last fill has to repaint the region from another colour
  // and reach all 361 pixels again.
  for (int colour : {14, 9, 14}) {
    SetFillPattern(pattern, colour);
    FloodFill(20, 20, 2);
    EXPECT_EQ(Count(static_cast<uint8_t>(colour)), 19 * 19) << colour;
  }
  // Outside the box too: the rest of the canvas, but for the box.
  SetFillPattern(pattern, 7);
  FloodFill(100, 100, 2);
  // The box with its edges is 10..30, 21 pixels each way, so 441 of the 307200 pixels stay as they
  // were.
  EXPECT_EQ(Count(7), kCanvasWidth * kCanvasHeight - 21 * 21);
}

}  // namespace
}  // namespace snake
