#include "pc/canvas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pc/canvas_drawing.h"
#include "pc/palette.h"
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

// Where a row of pixels first and last differs from `colour` within
// left..right, looked for a word at a time, or four while they all agree
// after a first word that does, then a pixel. Nothing differs when left
// passes right.
void NarrowBothEnds(const uint8_t* row, int& left, int& right, uint8_t colour) {
  const uint64_t colours = colour * kLowBits;
  const auto differs = [&](int at) { return LoadEight(row + at) ^ colours; };
  if (left + 7 <= right && !differs(left)) {
    left += 8;
    while (left + 31 <= right &&
           !(differs(left) | differs(left + 8) | differs(left + 16) | differs(left + 24)))
      left += 32;
  }
  while (left + 7 <= right) {
    const uint64_t differ = drawing::NonZeroBytes(differs(left));
    if (differ) {
      left += drawing::FirstFlagged(differ);
      break;
    }
    left += 8;
  }
  while (left <= right && row[left] == colour) ++left;
  while (right - 7 >= left) {
    const uint64_t differ = drawing::NonZeroBytes(differs(right - 7));
    if (differ) {
      right -= 7 - drawing::LastFlagged(differ);
      break;
    }
    right -= 8;
  }
  while (left <= right && row[right] == colour) --right;
}

// As NarrowBothEnds; a row drawn anew, or over a screen with a frame round
// it, differs at both ends already.
inline void NarrowToDiffering(const uint8_t* row, int& left, int& right, uint8_t colour) {
  if (left <= right && row[left] != colour && row[right] != colour) return;
  NarrowBothEnds(row, left, right, colour);
}

// A row from x1 to x2 (either way round), clipped to the canvas. Only the
// part between the first and the last pixel it changes is written, and that
// part goes to `changes`.
void PlotRow(int x1, int x2, int y, uint8_t colour, ChangeBox& changes) {
  if (y < 0 || y >= kCanvasHeight) return;
  int left = std::max(0, std::min(x1, x2));
  int right = std::min(kCanvasWidth - 1, std::max(x1, x2));
  uint8_t* row = PixelAt(0, y);
  NarrowToDiffering(row, left, right, colour);
  if (left > right) return;
  drawing::FillPixels(row + left, right - left + 1, colour);
  changes.Add(left, y, right, y);
}

// The primitives' drawing, each told to the changed areas when it is done.
// Out of line, so that a primitive on a canvas that is not painted returns
// at once, before the frame that drawing needs is set up.

// A line along a row, the wipes' own primitive. A black row over a row known
// to be black changes nothing, and a black row from end to end makes its
// row known to be black.
[[gnu::noinline]] void DrawRow(int x1, int x2, int y, uint8_t colour) {
  if (y < 0 || y >= kCanvasHeight) return;
  const bool black = colour == Black;
  if (black && drawing::RowKnownBlack(y)) return;
  int left = std::max(0, std::min(x1, x2));
  int right = std::min(kCanvasWidth - 1, std::max(x1, x2));
  const bool wholeRow = left == 0 && right == kCanvasWidth - 1;
  uint8_t* row = PixelAt(0, y);
  NarrowToDiffering(row, left, right, colour);
  if (left <= right) {
    drawing::FillPixels(row + left, right - left + 1, colour);
    drawing::Touch(left, y, right, y);
  }
  if (black && wholeRow) drawing::KnowRowBlack(y);
}

// The first pixel of a column, from `at` on in steps of `step` (a row down
// or up), that is not `colour`, within `count` pixels; `count` when all of
// them are. Eight at a time while they all agree.
int FirstDiffering(const uint8_t* at, int count, int step, uint8_t colour) {
  int k = 0;
  for (; k + 8 <= count; k += 8, at += 8 * step) {
    const int differ = (at[0] ^ colour) | (at[step] ^ colour) | (at[2 * step] ^ colour) |
                       (at[3 * step] ^ colour) | (at[4 * step] ^ colour) | (at[5 * step] ^ colour) |
                       (at[6 * step] ^ colour) | (at[7 * step] ^ colour);
    if (differ) break;
  }
  for (; k < count && *at == colour; ++k) at += step;
  return k;
}

// A column from y1 to y2 (either way round), clipped to the canvas. Only the
// part between the first and the last pixel it changes is written.
void PlotColumn(int x, int y1, int y2, uint8_t colour, ChangeBox& changes) {
  if (x < 0 || x >= kCanvasWidth) return;
  int top = std::max(0, std::min(y1, y2));
  int bottom = std::min(kCanvasHeight - 1, std::max(y1, y2));
  if (top > bottom) return;
  // A column drawn anew differs at both ends: it is written whole.
  const bool bothEndsDiffer = *PixelAt(x, top) != colour && *PixelAt(x, bottom) != colour;
  if (!bothEndsDiffer && bottom - top < 16) {
    // A short one, as a cell's side: one look at each pixel.
    int first = -1, last = -1;
    uint8_t* pixel = PixelAt(x, top);
    for (int y = top; y <= bottom; ++y, pixel += kCanvasWidth) {
      if (*pixel == colour) continue;
      *pixel = colour;
      if (first < 0) first = y;
      last = y;
    }
    if (first >= 0) changes.Add(x, first, x, last);
    return;
  }
  if (!bothEndsDiffer) {
    if (colour == Black && drawing::RowsKnownBlack(top, bottom)) return;
    top += FirstDiffering(PixelAt(x, top), bottom - top + 1, kCanvasWidth, colour);
    if (top > bottom) return;
    bottom -= FirstDiffering(PixelAt(x, bottom), bottom - top + 1, -kCanvasWidth, colour);
  }
  uint8_t* pixel = PixelAt(x, top);
  int count = bottom - top + 1;
  for (; count >= 4; count -= 4, pixel += 4 * kCanvasWidth) {
    pixel[0] = colour;
    pixel[kCanvasWidth] = colour;
    pixel[2 * kCanvasWidth] = colour;
    pixel[3 * kCanvasWidth] = colour;
  }
  for (; count > 0; --count, pixel += kCanvasWidth) *pixel = colour;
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

[[gnu::noinline]] void DrawLine(int x1, int y1, int x2, int y2, uint8_t colour) {
  ChangeBox changes;
  PlotLine(x1, y1, x2, y2, colour, changes);
  changes.Commit();
}

// The top and bottom rows whole, then the sides between them: the same
// pixels as the four edges, and the sides meet no corner already drawn.
[[gnu::noinline]] void DrawRectangle(int x1, int y1, int x2, int y2, uint8_t colour) {
  ChangeBox changes;
  PlotRow(x1, x2, y1, colour, changes);
  PlotRow(x1, x2, y2, colour, changes);
  const int top = std::min(y1, y2) + 1, bottom = std::max(y1, y2) - 1;
  if (top <= bottom) {
    PlotColumn(x2, top, bottom, colour, changes);
    PlotColumn(x1, top, bottom, colour, changes);
  }
  changes.Commit();
}

}  // namespace

namespace drawing {

[[gnu::noinline]] void FillLongRun(uint8_t* at, int count, uint8_t colour) {
  std::memset(at, colour, static_cast<size_t>(count));
}

void CopyPixels(uint8_t* to, const uint8_t* from, size_t count) {
  typedef uint8_t Sixteen __attribute__((vector_size(16)));
  constexpr size_t kStep = 4 * sizeof(Sixteen);
  const auto load = [](const uint8_t* at) {
    Sixteen sixteen;
    std::memcpy(&sixteen, at, sizeof sixteen);
    return sixteen;
  };
  const auto store = [](uint8_t* at, Sixteen sixteen) {
    std::memcpy(at, &sixteen, sizeof sixteen);
  };
  if (!from) {
    for (size_t k = 0; k < count; k += kStep)
      for (size_t part = 0; part < kStep; part += sizeof(Sixteen)) store(to + k + part, Sixteen{});
    return;
  }
  for (size_t k = 0; k < count; k += kStep) {
    const Sixteen a = load(from + k), b = load(from + k + 16), c = load(from + k + 32),
                  d = load(from + k + 48);
    store(to + k, a);
    store(to + k + 16, b);
    store(to + k + 32, c);
    store(to + k + 48, d);
  }
}

bool RowsKnownBlack(int top, int bottom) {
  const BlackRows& rows = TheCanvas.blackRows;
  const auto first = static_cast<size_t>(top / 64), last = static_cast<size_t>(bottom / 64);
  const uint64_t fromTop = ~uint64_t{0} << (top % 64);
  const uint64_t toBottom = ~uint64_t{0} >> (63 - bottom % 64);
  if (first == last) return (rows[first] & fromTop & toBottom) == (fromTop & toBottom);
  if ((rows[first] & fromTop) != fromTop || (rows[last] & toBottom) != toBottom) return false;
  for (size_t word = first + 1; word < last; ++word)
    if (rows[word] != ~uint64_t{0}) return false;
  return true;
}

void StopUnopened() {
  std::fputs("BGI Error: Graphics not initialized (use InitGraph)\n", stdout);
  Halt(1);
}

void LogChange(int left, int top, int right, int bottom) {
  TheCanvas.changeLog->push_back({left, top, right, bottom});
}

void TouchOutside(int left, int top, int right, int bottom) {
  Canvas& c = TheCanvas;
  const ChangedBox touched{left, top, right, bottom};
  for (int i = 0; i < c.changedCount; ++i) {
    ChangedBox& box = c.changed[static_cast<size_t>(i)];
    if (touched.left <= box.right + kNearArea && touched.right >= box.left - kNearArea &&
        touched.top <= box.bottom + kNearArea && touched.bottom >= box.top - kNearArea) {
      box = Joined(box, touched);
      c.lastArea = i;
      return;
    }
  }
  if (c.changedCount < kChangedAreasKept) {
    c.lastArea = c.changedCount;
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
  c.lastArea = static_cast<int>(best);
}

}  // namespace drawing

using drawing::RequireOpen;

void ResetCanvas() {
  static_cast<CanvasState&>(TheCanvas) = CanvasState{};
  drawing::CopyPixels(TheCanvas.pixels.data(), nullptr, TheCanvas.pixels.size());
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
  c.lastArea = 0;
  return taken;
}

void OpenCanvas(bool opened, bool painted) {
  ResetCanvas();
  TheCanvas.open = opened;
  TheCanvas.painted = painted;
}

int RegisterBGIdriver(const DriverImage&) {
  return kVga;
}

void SetColor(int colour) {
  RequireOpen();
  drawing::SetState(kColourPart);
  TheCanvas.colour = static_cast<uint8_t>(colour & 15);
}

void Line(int x1, int y1, int x2, int y2) {
  if (!drawing::Paints()) return;
  drawing::ReadState(kColourPart);
  if (y1 == y2) return DrawRow(x1, x2, y1, TheCanvas.colour);
  DrawLine(x1, y1, x2, y2, TheCanvas.colour);
}

void Rectangle(int x1, int y1, int x2, int y2) {
  if (!drawing::Paints()) return;
  drawing::ReadState(kColourPart);
  DrawRectangle(x1, y1, x2, y2, TheCanvas.colour);
}

// The midpoint circle: a closed 8-connected outline, round on square pixels.
void Circle(int x, int y, int radius) {
  if (!drawing::Paints()) return;
  drawing::ReadState(kColourPart);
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
  if (!drawing::Paints()) return;
  if (x < 0 || x >= kCanvasWidth || y < 0 || y >= kCanvasHeight) return;
  uint8_t& pixel = *PixelAt(x, y);
  const auto painted = static_cast<uint8_t>(colour & 15);
  if (pixel == painted) return;
  pixel = painted;
  drawing::Touch(x, y, x, y);
}

void GetFillPattern(FillPattern& pattern) {
  RequireOpen();
  drawing::ReadState(kPatternPart);
  pattern = TheCanvas.pattern;
}

void SetFillPattern(const FillPattern& pattern, int colour) {
  RequireOpen();
  drawing::SetState(kPatternPart | kFillColourPart);
  TheCanvas.pattern = pattern;
  TheCanvas.fillColour = static_cast<uint8_t>(colour & 15);
}

}  // namespace snake
