#include "pc/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/font8x8.h"
#include "pc/stop.h"

namespace snake {

Canvas TheCanvas;
const DriverImage EgaVgaDriver{};

namespace {

// Every drawing operation on a canvas that did not open stops the program,
// as the graphics library did.
void RequireOpen() {
  if (TheCanvas.open) return;
  std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
  Halt(1);
}

bool OnCanvas(int x, int y) {
  return x >= 0 && x < kCanvasWidth && y >= 0 && y < kCanvasHeight;
}

uint8_t* PixelAt(int x, int y) {
  return &TheCanvas.pixels[static_cast<size_t>(y) * kCanvasWidth + static_cast<size_t>(x)];
}

// Eight pixels at a time, for long rows and the runs of a fill.
constexpr uint64_t kLowBits = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

uint64_t Eight(const uint8_t* at) {
  uint64_t eight;
  std::memcpy(&eight, at, 8);
  return eight;
}

// Whether none of the eight is marked seen or of the edge colour (`edges`
// holds it in every byte).
bool EightOpen(const uint8_t* at, uint64_t edges) {
  const uint64_t eight = Eight(at);
  const uint64_t apart = eight ^ edges;  // a zero byte where a pixel is the edge
  const bool edgeAmong = ((apart - kLowBits) & ~apart & kHighBits) != 0;
  return !(eight & kHighBits) && !edgeAmong;
}

void MarkEightSeen(uint8_t* at) {
  uint64_t eight;
  std::memcpy(&eight, at, 8);
  eight |= kHighBits;
  std::memcpy(at, &eight, 8);
}

// Changes this close to an area join it rather than start one of their own.
constexpr int kNearArea = 8;

int BoxSize(const ChangedBox& box) {
  return (box.right - box.left + 1) * (box.bottom - box.top + 1);
}

ChangedBox Joined(const ChangedBox& a, const ChangedBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Pixels left..right of rows top..bottom (on the canvas) have changed.
void Touch(int left, int top, int right, int bottom) {
  Canvas& c = TheCanvas;
  ++c.version;
  const ChangedBox touched{left, top, right, bottom};
  for (int i = 0; i < c.changedCount; ++i) {
    ChangedBox& box = c.changed[static_cast<size_t>(i)];
    if (left <= box.right + kNearArea && right >= box.left - kNearArea &&
        top <= box.bottom + kNearArea && bottom >= box.top - kNearArea) {
      box = Joined(box, touched);
      return;
    }
  }
  if (c.changedCount < kChangedAreasKept) {
    c.changed[static_cast<size_t>(c.changedCount++)] = touched;
    return;
  }
  size_t best = 0;
  int bestGrowth = 0;
  for (size_t i = 0; i < c.changed.size(); ++i) {
    const int growth = BoxSize(Joined(c.changed[i], touched)) - BoxSize(c.changed[i]);
    if (i == 0 || growth < bestGrowth) {
      best = i;
      bestGrowth = growth;
    }
  }
  c.changed[best] = Joined(c.changed[best], touched);
}

void Plot(int x, int y, uint8_t colour) {
  if (!OnCanvas(x, y)) return;
  uint8_t& pixel = *PixelAt(x, y);
  if (pixel == colour) return;
  pixel = colour;
  Touch(x, y, x, y);
}

// A row from x1 to x2 (either way round), clipped to the canvas.
void PlotRow(int x1, int x2, int y, uint8_t colour) {
  if (y < 0 || y >= kCanvasHeight) return;
  int left = std::max(0, std::min(x1, x2));
  int right = std::min(kCanvasWidth - 1, std::max(x1, x2));
  uint8_t* row = PixelAt(0, y);
  const uint64_t colours = colour * kLowBits;
  while (left + 7 <= right && Eight(row + left) == colours) left += 8;
  while (left <= right && row[left] == colour) ++left;
  while (left <= right && row[right] == colour) --right;
  if (left > right) return;
  std::memset(row + left, colour, static_cast<size_t>(right - left) + 1);
  Touch(left, y, right, y);
}

// A column from y1 to y2 (either way round), clipped to the canvas.
void PlotColumn(int x, int y1, int y2, uint8_t colour) {
  if (x < 0 || x >= kCanvasWidth) return;
  const int top = std::max(0, std::min(y1, y2));
  const int bottom = std::min(kCanvasHeight - 1, std::max(y1, y2));
  int first = -1, last = -1;
  for (int y = top; y <= bottom; ++y) {
    uint8_t& pixel = *PixelAt(x, y);
    if (pixel == colour) continue;
    pixel = colour;
    if (first < 0) first = y;
    last = y;
  }
  if (first >= 0) Touch(x, first, x, last);
}

// Bresenham's line, both ends included; points off the canvas are clipped.
// Rows and columns, which is most of what the game draws, go straight.
void PlotLine(int x1, int y1, int x2, int y2, uint8_t colour) {
  if (y1 == y2) return PlotRow(x1, x2, y1, colour);
  if (x1 == x2) return PlotColumn(x1, y1, y2, colour);
  int dx = x2 > x1 ? x2 - x1 : x1 - x2;
  int dy = y2 > y1 ? y1 - y2 : y2 - y1;
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    Plot(x1, y1, colour);
    if (x1 == x2 && y1 == y2) return;
    int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

// The colour a fill gives a pixel: the pattern repeats every 8 pixels, set
// bits in the fill colour and clear bits in black.
uint8_t PatternColour(int x, int y) {
  bool set = (TheCanvas.pattern.rows[y & 7] >> (7 - (x & 7))) & 1;
  return set ? TheCanvas.fillColour : 0;
}

// One glyph cell of the current font at scale: `scale` pixels per glyph pixel
// across, `rowScale` down. Vertical text turns the glyph a quarter turn
// counter-clockwise: its top row lands at the cell's left.
void DrawGlyph(int left, int top, uint8_t character, int scale, bool vertical) {
  const Glyph& glyph = kFont8x8[character];
  const uint8_t colour = TheCanvas.colour;
  const int size = 8 * scale;
  if (left < 0 || top < 0 || left + size > kCanvasWidth || top + size > kCanvasHeight) {
    // Partly off the canvas: pixel by pixel, clipped.
    for (int row = 0; row < 8; ++row)
      for (int column = 0; column < 8; ++column) {
        if (!((glyph[static_cast<size_t>(row)] >> (7 - column)) & 1)) continue;
        int gx = vertical ? row : column;
        int gy = vertical ? 7 - column : row;
        for (int i = 0; i < scale; ++i)
          for (int j = 0; j < scale; ++j) Plot(left + gx * scale + i, top + gy * scale + j, colour);
      }
    return;
  }
  // Wholly on it: written straight, and the changed area widened once.
  int x1 = kCanvasWidth, y1 = kCanvasHeight, x2 = -1, y2 = -1;
  if (!vertical && scale == 1) {
    // Most text: a glyph row is a row of pixels.
    for (int row = 0; row < 8; ++row) {
      const uint8_t bits = glyph[static_cast<size_t>(row)];
      if (!bits) continue;
      uint8_t* pixels = PixelAt(left, top + row);
      for (int column = 0; column < 8; ++column) {
        if (!((bits >> (7 - column)) & 1) || pixels[column] == colour) continue;
        pixels[column] = colour;
        x1 = std::min(x1, left + column);
        x2 = std::max(x2, left + column);
        y1 = std::min(y1, top + row);
        y2 = top + row;
      }
    }
    if (x2 >= 0) Touch(x1, y1, x2, y2);
    return;
  }
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column) {
      if (!((glyph[static_cast<size_t>(row)] >> (7 - column)) & 1)) continue;
      int gx = vertical ? row : column;
      int gy = vertical ? 7 - column : row;
      for (int i = 0; i < scale; ++i)
        for (int j = 0; j < scale; ++j) {
          const int x = left + gx * scale + i, y = top + gy * scale + j;
          uint8_t& pixel = *PixelAt(x, y);
          if (pixel == colour) continue;
          pixel = colour;
          x1 = std::min(x1, x);
          x2 = std::max(x2, x);
          y1 = std::min(y1, y);
          y2 = std::max(y2, y);
        }
    }
  if (x2 >= 0) Touch(x1, y1, x2, y2);
}

}  // namespace

void ResetCanvas() {
  TheCanvas = Canvas{};
}

ChangedAreas TakeChangedAreas() {
  Canvas& c = TheCanvas;
  ChangedAreas taken;
  taken.count = c.changedCount;
  for (int i = 0; i < c.changedCount; ++i) {
    const ChangedBox& box = c.changed[static_cast<size_t>(i)];
    taken.areas[static_cast<size_t>(i)] = {box.left, box.top, box.right - box.left + 1,
                                           box.bottom - box.top + 1};
  }
  c.changedCount = 0;
  return taken;
}

void OpenCanvas(bool opened) {
  ResetCanvas();
  TheCanvas.open = opened;
}

int RegisterBGIdriver(const DriverImage&) {
  return kVga;
}

void SetColor(int colour) {
  RequireOpen();
  TheCanvas.colour = static_cast<uint8_t>(colour & 15);
}

void Line(int x1, int y1, int x2, int y2) {
  RequireOpen();
  PlotLine(x1, y1, x2, y2, TheCanvas.colour);
}

void Rectangle(int x1, int y1, int x2, int y2) {
  RequireOpen();
  PlotLine(x1, y1, x2, y1, TheCanvas.colour);
  PlotLine(x2, y1, x2, y2, TheCanvas.colour);
  PlotLine(x2, y2, x1, y2, TheCanvas.colour);
  PlotLine(x1, y2, x1, y1, TheCanvas.colour);
}

// The midpoint circle: a closed 8-connected outline, round on square pixels.
void Circle(int x, int y, int radius) {
  RequireOpen();
  uint8_t colour = TheCanvas.colour;
  int dx = radius;
  int dy = 0;
  int error = 1 - radius;
  while (dx >= dy) {
    const int points[8][2] = {{dx, dy},   {dy, dx},   {-dy, dx}, {-dx, dy},
                              {-dx, -dy}, {-dy, -dx}, {dy, -dx}, {dx, -dy}};
    for (const auto& p : points) Plot(x + p[0], y + p[1], colour);
    ++dy;
    if (error < 0) {
      error += 2 * dy + 1;
    } else {
      --dx;
      error += 2 * (dy - dx) + 1;
    }
  }
}

void PutPixel(int x, int y, int colour) {
  RequireOpen();
  Plot(x, y, static_cast<uint8_t>(colour & 15));
}

void GetFillPattern(FillPattern& pattern) {
  RequireOpen();
  pattern = TheCanvas.pattern;
}

void SetFillPattern(const FillPattern& pattern, int colour) {
  RequireOpen();
  TheCanvas.pattern = pattern;
  TheCanvas.fillColour = static_cast<uint8_t>(colour & 15);
}

// A border fill over 4-connected neighbours: every pixel reachable from the
// seed without crossing the border colour is painted. Pixels reached are
// marked as seen in the canvas itself, in a bit above the sixteen colours, so
// that a fill colour equal to what is already there still terminates; the
// painting afterwards takes the marks away, so a fill costs only the area it
// covers.
void FloodFill(int x, int y, int border) {
  RequireOpen();
  uint8_t edge = static_cast<uint8_t>(border & 15);
  if (!OnCanvas(x, y) || TheCanvas.At(x, y) == edge) return;
  constexpr uint8_t kSeen = 0x80;
  const uint64_t edges = edge * kLowBits;
  FillWork& work = TheCanvas.fill;
  uint8_t* pixels = TheCanvas.pixels.data();
  // Only ever asked of pixels on the canvas.
  auto open = [&](int at) {
    const uint8_t pixel = pixels[at];
    return pixel != edge && pixel < kSeen;
  };
  // A seed for every run of open pixels of row ny in from..to, found from the
  // run left..right of row y.
  auto seedRuns = [&](int ny, int from, int to, int y, int left, int right) {
    const int next = ny * kCanvasWidth;
    int px = from;
    for (;;) {
      while (px <= to && !open(next + px)) ++px;
      if (px > to) return;
      work.seeds.push_back({px, ny, y, left, right});
      while (px + 7 <= to && EightOpen(pixels + next + px, edges)) px += 8;
      while (px <= to && open(next + px)) ++px;
    }
  };
  work.filled.clear();
  work.seeds.assign(1, {x, y, -1, 0, -1});
  while (!work.seeds.empty()) {
    const FillSeed seed = work.seeds.back();
    work.seeds.pop_back();
    const int row = seed.y * kCanvasWidth;
    if (!open(row + seed.x)) continue;
    // The run through the seed, marked as it is found.
    pixels[row + seed.x] |= kSeen;
    int left = seed.x;
    while (left >= 8 && EightOpen(pixels + row + left - 8, edges)) {
      left -= 8;
      MarkEightSeen(pixels + row + left);
    }
    while (left > 0 && open(row + left - 1)) pixels[row + --left] |= kSeen;
    int right = seed.x;
    while (right + 8 < kCanvasWidth && EightOpen(pixels + row + right + 1, edges)) {
      MarkEightSeen(pixels + row + right + 1);
      right += 8;
    }
    while (right < kCanvasWidth - 1 && open(row + right + 1)) pixels[row + ++right] |= kSeen;
    // A run is kept as its first and last pixel.
    work.filled.push_back(row + left);
    work.filled.push_back(row + right);
    for (int ny : {seed.y - 1, seed.y + 1}) {
      if (ny < 0 || ny >= kCanvasHeight) continue;
      if (ny != seed.parentRow) {
        seedRuns(ny, left, right, seed.y, left, right);
        continue;
      }
      // What lies along the parent's run is seen already.
      seedRuns(ny, left, std::min(right, seed.parentLeft - 1), seed.y, left, right);
      seedRuns(ny, std::max(left, seed.parentRight + 1), right, seed.y, left, right);
    }
  }
  for (size_t k = 0; k < work.filled.size(); k += 2) {
    const int first = work.filled[k], last = work.filled[k + 1];
    const int py = first / kCanvasWidth;
    const int rowStart = py * kCanvasWidth;
    const uint8_t patternRow = TheCanvas.pattern.rows[static_cast<size_t>(py & 7)];
    int changedFirst = -1, changedLast = -1;
    if (patternRow == 0xFF || patternRow == 0x00) {
      // A row of one colour, the usual case: the changed part is found from
      // both ends, and the run written at once, marks and all.
      const uint8_t colour = patternRow ? TheCanvas.fillColour : 0;
      const auto differs = [&](int at) { return (pixels[at] & ~kSeen) != colour; };
      int from = first, to = last;
      while (from <= to && !differs(from)) ++from;
      while (to >= from && !differs(to)) --to;
      if (from <= to) changedFirst = from, changedLast = to;
      std::memset(pixels + first, colour, static_cast<size_t>(last - first) + 1);
    } else {
      for (int at = first; at <= last; ++at) {
        const uint8_t colour = PatternColour(at - rowStart, py);
        const uint8_t was = pixels[at] & static_cast<uint8_t>(~kSeen);
        pixels[at] = colour;
        if (was == colour) continue;
        if (changedFirst < 0) changedFirst = at;
        changedLast = at;
      }
    }
    if (changedFirst >= 0) Touch(changedFirst - rowStart, py, changedLast - rowStart, py);
  }
}

void OutTextXY(int x, int y, const std::string& text) {
  RequireOpen();
  int scale = TheCanvas.style.size;
  int cell = 8 * scale;
  int count = static_cast<int>(text.size());
  for (int k = 0; k < count; ++k) {
    auto character = static_cast<uint8_t>(text[static_cast<size_t>(k)]);
    if (TheCanvas.style.direction == 1) {
      DrawGlyph(x - cell, y + cell * (count - 1 - k), character, scale, true);
    } else {
      DrawGlyph(x + cell * k, y, character, scale, false);
    }
  }
}

// Only the 8x8 font is built in. The stroked fonts 1 and 7 would come from
// files that the game does not read, so they fall back to the 8x8 font at size
// 1 in the requested direction, as the library did when a font file was
// missing.
void SetTextStyle(int font, int direction, int size) {
  RequireOpen();
  int shown = font == 0 ? (size < 1 ? 1 : size) : 1;
  TheCanvas.style = TextStyle{0, direction == 1 ? 1 : 0, shown};
}

void DrawConsoleCell(int x, int y, uint8_t character, int colour) {
  RequireOpen();
  const Glyph& glyph = kFont8x8[character];
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 8; ++column) {
      bool set = (glyph[static_cast<size_t>(row / 2)] >> (7 - column)) & 1;
      Plot(x + column, y + row, set ? static_cast<uint8_t>(colour & 15) : 0);
    }
}

}  // namespace snake
