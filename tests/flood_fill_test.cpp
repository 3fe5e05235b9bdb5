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
    const std::string what = "trial " + std::to_string(trial) + ": fill from (" +
                             std::to_string(x) + ", " + std::to_string(y) + ") to border " +
                             std::to_string(border) + " in " + std::to_string(fillColour);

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
        ASSERT_EQ(TheCanvas.pixels[at], expected[at])
            << what << ", at (" << px << ", " << py << ")";
        if (before[at] == expected[at]) continue;
        ++differing;
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
      }
    if (differing == 0) {
      EXPECT_EQ(changed.count, 0) << what;
      continue;
    }
    ASSERT_EQ(changed.count, 1) << what;
    const CanvasArea& area = changed.areas[0];
    EXPECT_EQ(area.x, left) << what;
    EXPECT_EQ(area.y, top) << what;
    EXPECT_EQ(area.x + area.w - 1, right) << what;
    EXPECT_EQ(area.y + area.h - 1, bottom) << what;
  }
  ResetCanvas();
}

}  // namespace
}  // namespace snake
