#include "pc/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/canvas_drawing.h"
#include "pc/stop.h"

namespace snake {

Canvas TheCanvas;
const DriverImage EgaVgaDriver{};

namespace {

using drawing::ChangeBox;
using drawing::kLowBits;
using drawing::LoadEight;
using drawing::PixelAt;
using drawing::Plot;

// Changes this close to an area join it rather than start one of their own.
constexpr int kNearArea = 8;

int BoxSize(const ChangedBox& box) {
  return (box.right - box.left + 1) * (box.bottom - box.top + 1);
}

ChangedBox Joined(const ChangedBox& a, const ChangedBox& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// A row from x1 to x2 (either way round), clipped to the canvas. Only the
// part between the first and the last pixel it changes is written.
void PlotRow(int x1, int x2, int y, uint8_t colour, ChangeBox& changes) {
  if (y < 0 || y >= kCanvasHeight) return;
  int left = std::max(0, std::min(x1, x2));
  int right = std::min(kCanvasWidth - 1, std::max(x1, x2));
  uint8_t* row = PixelAt(0, y);
  const uint64_t colours = colour * kLowBits;
  while (left + 7 <= right) {
    const uint64_t differ = drawing::NonZeroBytes(LoadEight(row + left) ^ colours);
    if (differ) {
      left += drawing::FirstFlagged(differ);
      break;
    }
    left += 8;
  }
  while (left <= right && row[left] == colour) ++left;
  while (right - 7 >= left) {
    const uint64_t differ = drawing::NonZeroBytes(LoadEight(row + right - 7) ^ colours);
    if (differ) {
      right -= 7 - drawing::LastFlagged(differ);
      break;
    }
    right -= 8;
  }
  while (left <= right && row[right] == colour) --right;
  if (left > right) return;
  std::memset(row + left, colour, static_cast<size_t>(right - left) + 1);
  changes.Add(left, y, right, y);
}

// A column from y1 to y2 (either way round), clipped to the canvas. Only the
// part between the first and the last pixel it changes is written.
void PlotColumn(int x, int y1, int y2, uint8_t colour, ChangeBox& changes) {
  if (x < 0 || x >= kCanvasWidth) return;
  int top = std::max(0, std::min(y1, y2));
  int bottom = std::min(kCanvasHeight - 1, std::max(y1, y2));
  const uint8_t* column = PixelAt(x, 0);
  while (top <= bottom && column[top * kCanvasWidth] == colour) ++top;
  while (bottom >= top && column[bottom * kCanvasWidth] == colour) --bottom;
  if (top > bottom) return;
  for (uint8_t* pixel = PixelAt(x, top); pixel <= PixelAt(x, bottom); pixel += kCanvasWidth)
    *pixel = colour;
  changes.Add(x, top, x, bottom);
}

// Bresenham's line, both ends included; points off the canvas are clipped.
// Rows and columns, which is most of what the game draws, go straight.
void PlotLine(int x1, int y1, int x2, int y2, uint8_t colour, ChangeBox& changes) {
  if (y1 == y2) return PlotRow(x1, x2, y1, colour, changes);
  if (x1 == x2) return PlotColumn(x1, y1, y2, colour, changes);
  int dx = x2 > x1 ? x2 - x1 : x1 - x2;
  int dy = y2 > y1 ? y1 - y2 : y2 - y1;
  int sx = x1 < x2 ? 1 : -1;
  int sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    Plot(x1, y1, colour, changes);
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

}  // namespace

namespace drawing {

void StopUnopened() {
  std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
  Halt(1);
}

void Touch(int left, int top, int right, int bottom) {
  Canvas& c = TheCanvas;
  ++c.version;
  const ChangedBox touched{left, top, right, bottom};
  // Most drawing lands inside an area already there: the board under a
  // moving snake, a wipe's rows under the screen they wipe.
  for (int i = 0; i < c.changedCount; ++i) {
    const ChangedBox& box = c.changed[static_cast<size_t>(i)];
    if (left >= box.left && right <= box.right && top >= box.top && bottom <= box.bottom) return;
  }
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

}  // namespace drawing

using drawing::RequireOpen;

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
  ChangeBox changes;
  PlotLine(x1, y1, x2, y2, TheCanvas.colour, changes);
  changes.Commit();
}

void Rectangle(int x1, int y1, int x2, int y2) {
  RequireOpen();
  const uint8_t colour = TheCanvas.colour;
  ChangeBox changes;
  PlotLine(x1, y1, x2, y1, colour, changes);
  PlotLine(x2, y1, x2, y2, colour, changes);
  PlotLine(x2, y2, x1, y2, colour, changes);
  PlotLine(x1, y2, x1, y1, colour, changes);
  changes.Commit();
}

// The midpoint circle: a closed 8-connected outline, round on square pixels.
void Circle(int x, int y, int radius) {
  RequireOpen();
  uint8_t colour = TheCanvas.colour;
  int dx = radius;
  int dy = 0;
  int error = 1 - radius;
  ChangeBox changes;
  while (dx >= dy) {
    const int points[8][2] = {{dx, dy},   {dy, dx},   {-dy, dx}, {-dx, dy},
                              {-dx, -dy}, {-dy, -dx}, {dy, -dx}, {dx, -dy}};
    for (const auto& p : points) Plot(x + p[0], y + p[1], colour, changes);
    ++dy;
    if (error < 0) {
      error += 2 * dy + 1;
    } else {
      --dx;
      error += 2 * (dy - dx) + 1;
    }
  }
  changes.Commit();
}

void PutPixel(int x, int y, int colour) {
  RequireOpen();
  ChangeBox changes;
  Plot(x, y, static_cast<uint8_t>(colour & 15), changes);
  changes.Commit();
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

}  // namespace snake
