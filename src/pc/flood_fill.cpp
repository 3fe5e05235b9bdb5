// FloodFill: the border fill over 4-connected neighbours, found run by run.
#include <algorithm>
#include <cstring>

#include "pc/canvas.h"
#include "pc/canvas_drawing.h"

namespace snake {

namespace {

using drawing::FirstFlagged;
using drawing::kHighBits;
using drawing::kLowBits;
using drawing::LastFlagged;
using drawing::LoadEight;
using drawing::NonZeroBytes;

// Pixels the fill has reached carry this bit, above the sixteen colours, until
// they are painted: so a fill colour equal to what is already there still
// terminates, and no pixel is looked at twice.
constexpr uint8_t kSeen = 0x80;

// One fill's view of the canvas: which pixels it may still reach. When the
// fill paints in one colour that is the border's (as the game's fills do), a
// pixel reached is painted at once: it is then of the border's colour, closed
// like the border, and needs no mark; and every pixel reached has changed.
template <bool kPaintAsFound>
class Region {
 public:
  Region(uint8_t* pixels, uint8_t edge) : pixels_(pixels), edge_(edge), edges_(edge * kLowBits) {}

  bool Open(int at) const {
    const uint8_t pixel = pixels_[at];
    return pixel != edge_ && (kPaintAsFound || pixel < kSeen);
  }
  // 0x80 in each byte of the eight pixels from `at` that is open.
  uint64_t OpenEight(int at) const {
    const uint64_t eight = LoadEight(pixels_ + at);
    if constexpr (kPaintAsFound) return NonZeroBytes(eight ^ edges_);
    return NonZeroBytes(eight ^ edges_) & ~eight & kHighBits;
  }

  // The first open pixel of from..to (offsets into the canvas, one row), or
  // to + 1 when there is none.
  int FirstOpen(int from, int to) const {
    while (from + 7 <= to) {
      const uint64_t open = OpenEight(from);
      if (open) return from + FirstFlagged(open);
      from += 8;
    }
    while (from <= to && !Open(from)) ++from;
    return from;
  }
  // The last pixel of the open run that goes right from `at` (open) up to
  // `last` at most.
  int RunEnd(int at, int last) const {
    while (at + 8 <= last) {
      const uint64_t closed = ~OpenEight(at + 1) & kHighBits;
      if (closed) return at + FirstFlagged(closed);
      at += 8;
    }
    while (at < last && Open(at + 1)) ++at;
    return at;
  }
  // The first pixel of the open run that goes left from `at` (open) down to
  // `first` at most.
  int RunStart(int at, int first) const {
    while (at - 8 >= first) {
      const uint64_t closed = ~OpenEight(at - 8) & kHighBits;
      if (closed) return at - 8 + LastFlagged(closed) + 1;
      at -= 8;
    }
    while (at > first && Open(at - 1)) --at;
    return at;
  }
  // The run first..last is reached.
  void Reach(int first, int last) {
    if constexpr (kPaintAsFound) {
      // A short run (a game's cell) as two words, which may overlap.
      if (last - first >= 7 && last - first < 16) {
        drawing::StoreEight(pixels_ + first, edges_);
        drawing::StoreEight(pixels_ + last - 7, edges_);
        return;
      }
      std::memset(pixels_ + first, edge_, static_cast<size_t>(last - first) + 1);
      return;
    }
    int at = first;
    for (; at + 7 <= last; at += 8)
      drawing::StoreEight(pixels_ + at, LoadEight(pixels_ + at) | kHighBits);
    for (; at <= last; ++at) pixels_[at] |= kSeen;
  }

 private:
  uint8_t* pixels_;
  uint8_t edge_;
  uint64_t edges_;
};

// The colour a fill gives a pixel: the pattern repeats every 8 pixels, set
// bits in the fill colour and clear bits in black.
uint8_t PatternColour(int x, int y) {
  bool set = (TheCanvas.pattern.rows[y & 7] >> (7 - (x & 7))) & 1;
  return set ? TheCanvas.fillColour : 0;
}

// The first and last pixel of first..last whose colour, marks aside, is not
// `colour`; first > last when there is none.
void Differing(const uint8_t* pixels, int& first, int& last, uint8_t colour) {
  const uint64_t colours = colour * kLowBits;
  constexpr uint64_t kColourBits = ~kHighBits;
  while (first + 7 <= last) {
    const uint64_t differ = NonZeroBytes((LoadEight(pixels + first) & kColourBits) ^ colours);
    if (differ) {
      first += FirstFlagged(differ);
      break;
    }
    first += 8;
  }
  while (first <= last && (pixels[first] & ~kSeen) == colour) ++first;
  while (last - 7 >= first) {
    const uint64_t differ = NonZeroBytes((LoadEight(pixels + last - 7) & kColourBits) ^ colours);
    if (differ) {
      last -= 7 - LastFlagged(differ);
      break;
    }
    last -= 8;
  }
  while (last >= first && (pixels[last] & ~kSeen) == colour) --last;
}

// The runs of a row the fill reached, painted; what changed goes to `changes`.
void PaintRun(uint8_t* pixels, const FillRun& run, drawing::ChangeBox& changes) {
  const int rowStart = run.y * kCanvasWidth;
  const int first = rowStart + run.left, last = rowStart + run.right;
  const uint8_t patternRow = TheCanvas.pattern.rows[static_cast<size_t>(run.y & 7)];
  if (patternRow == 0xFF || patternRow == 0x00) {
    // A row of one colour, the usual case: the changed part is found from
    // both ends, and the run written at once, marks and all.
    const uint8_t colour = patternRow ? TheCanvas.fillColour : 0;
    int from = first, to = last;
    Differing(pixels, from, to, colour);
    if (from <= to) changes.Add(from - rowStart, run.y, to - rowStart, run.y);
    std::memset(pixels + first, colour, static_cast<size_t>(last - first) + 1);
    return;
  }
  int changedFirst = -1, changedLast = -1;
  for (int at = first; at <= last; ++at) {
    const uint8_t colour = PatternColour(at - rowStart, run.y);
    const uint8_t was = pixels[at] & static_cast<uint8_t>(~kSeen);
    pixels[at] = colour;
    if (was == colour) continue;
    if (changedFirst < 0) changedFirst = at;
    changedLast = at;
  }
  if (changedFirst >= 0) changes.Add(changedFirst - rowStart, run.y, changedLast - rowStart, run.y);
}

// Every pixel reachable from (x, y) (open, on the canvas) kept as runs, each
// reached (see Region) as it is found. Each run of a row is found whole;
// from it the fill looks at the rows above and below, but not along the run
// it was found from, which is reached already. So each pixel is looked at
// about once.
template <bool kPaintAsFound>
void FindRuns(int x, int y, uint8_t edge, std::vector<FillRun>& runs) {
  Region<kPaintAsFound> region(TheCanvas.pixels.data(), edge);
  runs.clear();
  // Finds, reaches and keeps the run of row `row` through its open pixel
  // `at`, found from the run parentLeft..parentRight of row parentRow;
  // returns the run's last column.
  auto keep = [&](int row, int at, int parentRow, int parentLeft, int parentRight) {
    const int rowStart = row * kCanvasWidth;
    const int left = region.RunStart(at, rowStart);
    const int right = region.RunEnd(at, rowStart + kCanvasWidth - 1);
    region.Reach(left, right);
    runs.push_back({row, left - rowStart, right - rowStart, parentRow, parentLeft, parentRight});
    return right - rowStart;
  };
  keep(y, y * kCanvasWidth + x, -1, 0, -1);
  for (size_t next = 0; next < runs.size(); ++next) {
    const FillRun run = runs[next];
    // Every open run of row `row` that meets from..to.
    const auto keepAll = [&](int row, int from, int to) {
      const int rowStart = row * kCanvasWidth;
      for (int px = from; px <= to;) {
        px = region.FirstOpen(rowStart + px, rowStart + to) - rowStart;
        if (px > to) return;
        px = keep(row, rowStart + px, run.y, run.left, run.right) + 2;
      }
    };
    const auto look = [&](int row) {
      if (row < 0 || row >= kCanvasHeight) return;
      if (row != run.parentRow) return keepAll(row, run.left, run.right);
      // Along the parent's run all is reached already.
      if (run.left < run.parentLeft)
        keepAll(row, run.left, std::min(run.right, run.parentLeft - 1));
      if (run.right > run.parentRight)
        keepAll(row, std::max(run.left, run.parentRight + 1), run.right);
    };
    look(run.y - 1);
    look(run.y + 1);
  }
}

// Whether the pixels first..last of a row (offsets into the canvas) are all
// open.
bool AllOpen(const Region<true>& region, int first, int last) {
  if (last - first < 7) {
    for (; first <= last; ++first)
      if (!region.Open(first)) return false;
    return true;
  }
  // Eight at a time, the last eight overlapping the ones before.
  for (; first + 7 < last; first += 8)
    if (region.OpenEight(first) != kHighBits) return false;
  return region.OpenEight(last - 7) == kHighBits;
}

// A box of the canvas, both ends included.
struct Box {
  int left, top, right, bottom;
};

// The seed's region when it is a rectangle, as the inside of a game's cell
// is: the seed's run, the same run in every row above and below it with a
// closed pixel (or the canvas's edge) at each end, and rows closed all along
// it (or the edge) above and below those. Then every neighbour of the box is
// closed, so the box is all the fill can reach. False for any other shape,
// which has been looked at no further than the first row that differs.
bool RectangleRegion(int x, int y, uint8_t edge, Box& box) {
  const Region<true> region(TheCanvas.pixels.data(), edge);
  const int seed = y * kCanvasWidth + x;
  const int left = region.RunStart(seed, y * kCanvasWidth) - y * kCanvasWidth;
  const int right = region.RunEnd(seed, y * kCanvasWidth + kCanvasWidth - 1) - y * kCanvasWidth;
  // A row like the seed's around the run (as inside a cell) holds the same
  // run; so does one whose run is closed at both ends.
  const int from = std::max(left - 1, 0), width = std::min(right + 1, kCanvasWidth - 1) - from + 1;
  const uint8_t* const seedRow = drawing::PixelAt(from, y);
  const auto sameRun = [&](int row) {
    const int start = row * kCanvasWidth;
    return (left == 0 || !region.Open(start + left - 1)) &&
           (right == kCanvasWidth - 1 || !region.Open(start + right + 1)) &&
           AllOpen(region, start + left, start + right);
  };
  // Closed all along the run: of the border's colour, as a cell's edge is.
  const auto closedRow = [&](int row) {
    const uint8_t* pixel = drawing::PixelAt(left, row);
    const int count = right - left + 1;
    if (count < 8) {
      for (int k = 0; k < count; ++k)
        if (pixel[k] != edge) return false;
      return true;
    }
    const uint64_t edges = edge * kLowBits;
    for (int k = 0; k + 8 < count; k += 8)
      if (LoadEight(pixel + k) != edges) return false;
    return LoadEight(pixel + count - 8) == edges;
  };
  // The last row of the rectangle going `step` from the seed's, or -1 when
  // the region is no rectangle.
  const auto lastRow = [&](int step) {
    for (int row = y + step;; row += step) {
      if (row < 0 || row >= kCanvasHeight) return row - step;
      if (drawing::SamePixels(drawing::PixelAt(from, row), seedRow, width)) continue;
      if (closedRow(row)) return row - step;
      if (!sameRun(row)) return -1;
    }
  };
  const int bottom = lastRow(1);
  if (bottom < 0) return false;
  const int top = lastRow(-1);
  if (top < 0) return false;
  box = {left, top, right, bottom};
  return true;
}

// Paints the rectangle region `box` (see RectangleRegion); what changed goes
// to `changes`.
void PaintRectangle(const Box& box, uint8_t edge, bool paintAsFound, drawing::ChangeBox& changes) {
  if (paintAsFound) {
    // Every pixel of the box was open, so not of the border's colour that
    // it is painted in: all of them change. A cell's rows are two words.
    const int width = box.right - box.left + 1;
    uint8_t* at = drawing::PixelAt(box.left, box.top);
    if (width >= 8 && width <= 16) {
      const uint64_t edges = edge * kLowBits;
      for (int row = box.top; row <= box.bottom; ++row, at += kCanvasWidth) {
        drawing::StoreEight(at, edges);
        drawing::StoreEight(at + width - 8, edges);
      }
    } else {
      for (int row = box.top; row <= box.bottom; ++row, at += kCanvasWidth)
        drawing::FillPixels(at, width, edge);
    }
    changes.Add(box.left, box.top, box.right, box.bottom);
    return;
  }
  for (int row = box.top; row <= box.bottom; ++row)
    PaintRun(TheCanvas.pixels.data(), FillRun{row, box.left, box.right, -1, 0, -1}, changes);
}

// The fill itself, out of line so that a fill on a canvas that is not
// painted returns at once.
[[gnu::noinline]] void Fill(int x, int y, uint8_t edge) {
  std::vector<FillRun>& runs = TheCanvas.fill.runs;
  drawing::ChangeBox changes;
  const FillPattern& pattern = TheCanvas.pattern;
  const bool solid = std::all_of(pattern.rows.begin(), pattern.rows.end(),
                                 [](uint8_t row) { return row == 0xFF; });
  const bool paintAsFound = solid && TheCanvas.fillColour == edge;
  if (Box box; RectangleRegion(x, y, edge, box)) {
    PaintRectangle(box, edge, paintAsFound, changes);
  } else if (paintAsFound) {
    FindRuns<true>(x, y, edge, runs);
    for (const FillRun& run : runs) changes.Add(run.left, run.y, run.right, run.y);
  } else {
    FindRuns<false>(x, y, edge, runs);
    for (const FillRun& run : runs) PaintRun(TheCanvas.pixels.data(), run, changes);
  }
  changes.Commit();
}

}  // namespace

// A border fill over 4-connected neighbours: every pixel reachable from the
// seed without crossing the border colour is painted.
void FloodFill(int x, int y, int border) {
  if (!drawing::Paints()) return;
  drawing::ReadState(kPatternPart | kFillColourPart);
  const auto edge = static_cast<uint8_t>(border & 15);
  if (x < 0 || x >= kCanvasWidth || y < 0 || y >= kCanvasHeight || TheCanvas.At(x, y) == edge)
    return;
  Fill(x, y, edge);
}

}  // namespace snake
