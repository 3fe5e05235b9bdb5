// FloodFill against the fill it replaced, kept here alone as the reference:
// over many random shapes, borders, fill colours and patterns, both paint
// exactly the same pixels, and the one changed area is the box round them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/canvas.h"

namespace snake {
namespace {

using Pixels = std::array<uint8_t, kCanvasWidth * kCanvasHeight>;

// The earlier fill: a seed stack of single pixels, each seed's run marked in
// a bit above the colours, then every run painted with the pattern.
void ReferenceFill(Pixels& pixels, int x, int y, uint8_t edge, const FillPattern& pattern,
                   uint8_t fillColour) {
  if (x < 0 || x >= kCanvasWidth || y < 0 || y >= kCanvasHeight) return;
  if (pixels[static_cast<size_t>(y * kCanvasWidth + x)] == edge) return;
  constexpr uint8_t kSeen = 0x80;
  struct Seed {
    int x, y, parentRow, parentLeft, parentRight;
  };
  auto open = [&](int at) {
    const uint8_t pixel = pixels[static_cast<size_t>(at)];
    return pixel != edge && pixel < kSeen;
  };
  std::vector<int> filled;
  std::vector<Seed> seeds{{x, y, -1, 0, -1}};
  auto seedRuns = [&](int ny, int from, int to, int sy, int left, int right) {
    const int next = ny * kCanvasWidth;
    int px = from;
    for (;;) {
      while (px <= to && !open(next + px)) ++px;
      if (px > to) return;
      seeds.push_back({px, ny, sy, left, right});
      while (px <= to && open(next + px)) ++px;
    }
  };
  while (!seeds.empty()) {
    const Seed seed = seeds.back();
    seeds.pop_back();
    const int row = seed.y * kCanvasWidth;
    if (!open(row + seed.x)) continue;
    pixels[static_cast<size_t>(row + seed.x)] |= kSeen;
    int left = seed.x;
    while (left > 0 && open(row + left - 1)) pixels[static_cast<size_t>(row + --left)] |= kSeen;
    int right = seed.x;
    while (right < kCanvasWidth - 1 && open(row + right + 1))
      pixels[static_cast<size_t>(row + ++right)] |= kSeen;
    filled.push_back(row + left);
    filled.push_back(row + right);
    for (int ny : {seed.y - 1, seed.y + 1}) {
      if (ny < 0 || ny >= kCanvasHeight) continue;
      if (ny != seed.parentRow) {
        seedRuns(ny, left, right, seed.y, left, right);
        continue;
      }
      seedRuns(ny, left, std::min(right, seed.parentLeft - 1), seed.y, left, right);
      seedRuns(ny, std::max(left, seed.parentRight + 1), right, seed.y, left, right);
    }
  }
  for (size_t k = 0; k < filled.size(); k += 2)
    for (int at = filled[k]; at <= filled[k + 1]; ++at) {
      const int px = at % kCanvasWidth, py = at / kCanvasWidth;
      const bool set = (pattern.rows[static_cast<size_t>(py & 7)] >> (7 - (px & 7))) & 1;
      pixels[static_cast<size_t>(at)] = set ? fillColour : 0;
    }
}

// A canvas of random things in a few colours: boxes, lines, circles and
// scattered pixels thick enough to make mazes of small regions.
void DrawRandomShapes(std::mt19937& random, int colours) {
  auto any = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto colour = [&] { return any(colours); };
  SetColor(colour());
  FillPattern solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  SetFillPattern(solid, colour());
  FloodFill(any(kCanvasWidth), any(kCanvasHeight), 15);
  const int shapes = any(60);
  for (int k = 0; k < shapes; ++k) {
    SetColor(colour());
    const int x = any(kCanvasWidth + 40) - 20, y = any(kCanvasHeight + 40) - 20;
    switch (any(4)) {
      case 0:
        Rectangle(x, y, x + any(300) - 20, y + any(200) - 20);
        break;
      case 1:
        Line(x, y, any(kCanvasWidth), any(kCanvasHeight));
        break;
      case 2:
        Circle(x, y, any(150));
        break;
      default:
        // Scattered pixels round a point.
        for (int n = any(4000); n > 0; --n)
          PutPixel(x + any(120) - 60, y + any(120) - 60, colour());
    }
  }
  if (any(3) == 0)
    for (int n = any(40000); n > 0; --n) PutPixel(any(kCanvasWidth), any(kCanvasHeight), colour());
}

FillPattern RandomPattern(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
    case 1: {
      FillPattern pattern{};
      for (uint8_t& row : pattern.rows) row = static_cast<uint8_t>(random());
      return pattern;
    }
    default:
      return {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  }
}

// Fills the canvas as it stands from (x, y) and checks it against the
// earlier fill: the same pixels, and one changed area, the box round them.
void ExpectFillAsTheEarlierFill(int x, int y, uint8_t border, const FillPattern& pattern,
                                uint8_t fillColour, const std::string& what) {
  const Pixels before = TheCanvas.pixels;
  Pixels expected = before;
  ReferenceFill(expected, x, y, border, pattern, fillColour);
  TakeChangedAreas();
  SetFillPattern(pattern, fillColour);
  FloodFill(x, y, border);
  const ChangedAreas changed = TakeChangedAreas();

  int differing = 0;
  int left = kCanvasWidth, top = kCanvasHeight, right = -1, bottom = -1;
  for (int py = 0; py < kCanvasHeight; ++py)
    for (int px = 0; px < kCanvasWidth; ++px) {
      const auto at = static_cast<size_t>(py * kCanvasWidth + px);
      ASSERT_EQ(TheCanvas.pixels[at], expected[at]) << what << ", at (" << px << ", " << py << ")";
      if (before[at] == expected[at]) continue;
      ++differing;
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  if (differing == 0) {
    EXPECT_EQ(changed.count, 0) << what;
    return;
  }
  ASSERT_EQ(changed.count, 1) << what;
  const CanvasArea& area = changed.areas[0];
  EXPECT_EQ(area.x, left) << what;
  EXPECT_EQ(area.y, top) << what;
  EXPECT_EQ(area.x + area.w - 1, right) << what;
  EXPECT_EQ(area.y + area.h - 1, bottom) << what;
}

TEST(FloodFillTest, PaintsWhatTheEarlierFillPaintedOverRandomShapes) {
  for (unsigned trial = 0; trial < 400; ++trial) {
    std::mt19937 random(trial);
    OpenCanvas(true);
    // Few colours make large regions with long borders; many make small ones.
    DrawRandomShapes(random, trial % 3 == 0 ? 2 : 3 + static_cast<int>(trial % 14));
    const auto border = static_cast<uint8_t>(random() % 16);
    // Half the fills paint in the border's colour, as the game's own do.
    const auto fillColour = static_cast<uint8_t>(random() % 2 ? border : random() % 16);
    const FillPattern pattern = RandomPattern(random);
    const int x = static_cast<int>(random() % (kCanvasWidth + 4)) - 2;
    const int y = static_cast<int>(random() % (kCanvasHeight + 4)) - 2;
    ExpectFillAsTheEarlierFill(x, y, border, pattern, fillColour,
                               "trial " + std::to_string(trial) + ": fill from (" +
                                   std::to_string(x) + ", " + std::to_string(y) + ") to border " +
                                   std::to_string(border) + " in " + std::to_string(fillColour));
  }
  ResetCanvas();
}

// A region that is a rectangle, as a cell's inside is, is found and painted
// at once; one that only nearly is must come out as the earlier fill made it.
TEST(FloodFillTest, RectanglesAndNearRectanglesPaintWhatTheEarlierFillPainted) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;  // the border's rectangle
    void (*spoil)();     // drawn over it before the fill, in the border's colour
    int seedX, seedY;
  };
  const FillPattern solid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  const FillPattern lines{{0xFF, 0x00, 0xAA, 0x55, 0xFF, 0x00, 0x81, 0x18}};
  const Case cases[] = {
      {"a cell", 141, 101, 154, 114, [] {}, 142, 102},
      {"a cell seeded in its middle", 141, 101, 154, 114, [] {}, 147, 110},
      {"a cell seeded in its last corner", 141, 101, 154, 114, [] {}, 153, 113},
      {"a wide box", 100, 200, 500, 230, [] {}, 300, 215},
      {"a box one pixel high", 100, 200, 150, 202, [] {}, 120, 201},
      {"a box one pixel wide", 100, 200, 102, 260, [] {}, 101, 230},
      {"a box of one pixel", 100, 200, 102, 202, [] {}, 101, 201},
      {"a box five pixels wide", 100, 200, 106, 260, [] {}, 103, 230},
      {"an eye in the box", 141, 101, 154, 114, [] { Rectangle(147, 107, 148, 108); }, 142, 102},
      {"a wall across the box", 141, 101, 154, 114, [] { Line(141, 108, 154, 108); }, 142, 102},
      {"a gap in the box's bottom", 141, 101, 154, 114,
       [] {
         SetColor(3);
         PutPixel(150, 114, 3);
       },
       142, 102},
      {"a gap in the box's side", 141, 101, 154, 114, [] { PutPixel(154, 110, 3); }, 142, 102},
      {"a notch in the box's side", 141, 101, 154, 114, [] { PutPixel(152, 110, 9); }, 142, 102},
      {"a pixel inside the box", 141, 101, 154, 114, [] { PutPixel(150, 112, 9); }, 142, 102},
      {"the canvas's top left corner", -1, -1, 20, 20, [] {}, 5, 5},
      {"the canvas's bottom right corner", 620, 460, 640, 480, [] {}, 630, 470},
      {"the whole canvas", -1, -1, 640, 480, [] {}, 320, 240},
      {"along the canvas's left edge", -1, 100, 50, 140, [] {}, 0, 120},
      {"along the canvas's bottom edge", 100, 470, 200, 480, [] {}, 150, 479},
  };
  for (const Case& c : cases) {
    for (const bool paintAsFound : {true, false}) {
      for (const FillPattern* pattern : {&solid, &lines}) {
        if (paintAsFound && pattern != &solid) continue;
        OpenCanvas(true);
        // Something of another colour inside and out, for the fill to paint over.
        SetColor(6);
        Line(0, 110, 639, 110);
        Line(146, 0, 146, 479);
        SetColor(2);
        Rectangle(c.x1, c.y1, c.x2, c.y2);
        c.spoil();
        const uint8_t fillColour = paintAsFound ? 2 : 13;
        ExpectFillAsTheEarlierFill(c.seedX, c.seedY, 2, *pattern, fillColour,
                                   std::string(c.what) + (paintAsFound ? "" : ", another colour") +
                                       (pattern == &solid ? "" : ", a pattern"));
      }
    }
  }
  ResetCanvas();
}

}  // namespace
}  // namespace snake
