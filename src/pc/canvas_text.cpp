// Text on the canvas: the 8x8 font at any size, across or upward, and the
// console's 8x16 cells. A glyph is drawn row by row: each row of its bits is
// a span of pixels, clipped to the canvas, eight pixels written at once.
#include <array>
#include <bit>
#include <string>

#include "pc/canvas.h"
#include "pc/canvas_drawing.h"
#include "pc/font8x8.h"

namespace snake {

namespace {

using drawing::ChangeBox;
using drawing::kLowBits;
using drawing::PixelAt;

// For each row of glyph bits (the leftmost pixel in the top bit), a word with
// 0xFF in the bytes of the pixels that are set, the leftmost pixel lowest.
constexpr std::array<uint64_t, 256> kRowMasks = [] {
  std::array<uint64_t, 256> masks{};
  for (size_t bits = 0; bits < 256; ++bits)
    for (int column = 0; column < 8; ++column)
      if ((bits >> (7 - column)) & 1) masks[bits] |= uint64_t{0xFF} << (8 * column);
  return masks;
}();

// The glyph turned a quarter turn counter-clockwise, as vertical text shows
// it: its top row lands at the cell's left, read upward.
Glyph TurnedUpward(const Glyph& glyph) {
  Glyph turned{};
  for (int row = 0; row < 8; ++row)
    for (int column = 0; column < 8; ++column)
      if ((glyph[static_cast<size_t>(column)] >> row) & 1)
        turned[static_cast<size_t>(row)] |= static_cast<uint8_t>(0x80 >> column);
  return turned;
}

// One row of glyph bits at (x, y), `scale` pixels per bit across: set bits in
// `colour`, and clear ones in `background` unless it is kTransparent.
constexpr int kTransparent = -1;
void DrawBitsRow(int x, int y, uint8_t bits, int scale, uint8_t colour, int background,
                 ChangeBox& changes) {
  if (y < 0 || y >= kCanvasHeight) return;
  if (scale == 1 && x >= 0 && x + 8 <= kCanvasWidth) {
    // The whole span on the canvas: the eight pixels as one word.
    uint8_t* at = PixelAt(x, y);
    const uint64_t set = kRowMasks[bits];
    const uint64_t keep = background == kTransparent ? ~set : 0;
    const uint64_t painted =
        (colour * kLowBits & set) |
        (background == kTransparent ? 0 : static_cast<uint64_t>(background) * kLowBits & ~set);
    const uint64_t was = drawing::LoadEight(at);
    const uint64_t now = (was & keep) | painted;
    const uint64_t differ = drawing::NonZeroBytes(was ^ now);
    if (!differ) return;
    drawing::StoreEight(at, now);
    changes.Add(x + drawing::FirstFlagged(differ), y, x + drawing::LastFlagged(differ), y);
    return;
  }
  // Partly off the canvas, or wider: the span's columns that are on it.
  const int first = std::max(0, x), end = std::min(kCanvasWidth, x + 8 * scale);
  uint8_t* row = PixelAt(0, y);
  for (int px = first; px < end; ++px) {
    const bool isSet = (bits >> (7 - (px - x) / scale)) & 1;
    if (!isSet && background == kTransparent) continue;
    const uint8_t value = isSet ? colour : static_cast<uint8_t>(background);
    if (row[px] == value) continue;
    row[px] = value;
    changes.AddPixel(px, y);
  }
}

// One glyph cell of the current font at scale, its top-left corner at
// (left, top): `scale` pixels per glyph pixel across and down.
void DrawGlyph(int left, int top, const Glyph& glyph, int scale, uint8_t colour,
               ChangeBox& changes) {
  if (scale == 1 && left >= 0 && top >= 0 && left + 8 <= kCanvasWidth && top + 8 <= kCanvasHeight) {
    // Most text: wholly on the canvas, a glyph row a word of pixels, and the
    // changed pixels' box gathered over the rows: the bytes that changed in
    // any row, and a bit for each row that changed.
    const uint64_t colours = colour * kLowBits;
    uint64_t columns = 0;
    unsigned rows = 0;
    uint8_t* at = PixelAt(left, top);
    for (int row = 0; row < 8; ++row, at += kCanvasWidth) {
      const uint8_t bits = glyph[static_cast<size_t>(row)];
      if (!bits) continue;
      const uint64_t was = drawing::LoadEight(at);
      const uint64_t changed = (was ^ colours) & kRowMasks[bits];
      if (!changed) continue;
      drawing::StoreEight(at, was ^ changed);
      columns |= changed;
      rows |= 1u << row;
    }
    if (rows) {
      const uint64_t changedBytes = drawing::NonZeroBytes(columns);
      changes.Add(left + drawing::FirstFlagged(changedBytes), top + std::countr_zero(rows),
                  left + drawing::LastFlagged(changedBytes), top + 31 - std::countl_zero(rows));
    }
    return;
  }
  if (left >= kCanvasWidth || top >= kCanvasHeight || left + 8 * scale <= 0 || top + 8 * scale <= 0)
    return;
  for (int row = 0; row < 8; ++row) {
    const uint8_t bits = glyph[static_cast<size_t>(row)];
    if (!bits) continue;
    for (int k = 0; k < scale; ++k)
      DrawBitsRow(left, top + row * scale + k, bits, scale, colour, kTransparent, changes);
  }
}

// The text itself, out of line so that text on a canvas that is not
// painted returns at once.
[[gnu::noinline]] void DrawText(int x, int y, const std::string& text) {
  const int scale = TheCanvas.style.size;
  const int cell = 8 * scale;
  const int count = static_cast<int>(text.size());
  const bool vertical = TheCanvas.style.direction == 1;
  ChangeBox changes;
  for (int k = 0; k < count; ++k) {
    const Glyph& glyph = kFont8x8[static_cast<uint8_t>(text[static_cast<size_t>(k)])];
    if (vertical) {
      DrawGlyph(x - cell, y + cell * (count - 1 - k), TurnedUpward(glyph), scale, TheCanvas.colour,
                changes);
    } else {
      DrawGlyph(x + cell * k, y, glyph, scale, TheCanvas.colour, changes);
    }
  }
  changes.Commit();
}

}  // namespace

void OutTextXY(int x, int y, const std::string& text) {
  if (!drawing::Paints()) return;
  drawing::ReadState(kColourPart | kStylePart);
  DrawText(x, y, text);
}

// Only the 8x8 font is built in. The stroked fonts 1 and 7 would come from
// files that the game does not read, so they fall back to the 8x8 font at size
// 1 in the requested direction, as the library did when a font file was
// missing.
void SetTextStyle(int font, int direction, int size) {
  drawing::RequireOpen();
  drawing::SetState(kStylePart);
  int shown = font == 0 ? (size < 1 ? 1 : size) : 1;
  TheCanvas.style = TextStyle{0, direction == 1 ? 1 : 0, shown};
}

void DrawConsoleCell(int x, int y, uint8_t character, int colour) {
  if (!drawing::Paints()) return;
  const Glyph& glyph = kFont8x8[character];
  ChangeBox changes;
  for (int row = 0; row < 16; ++row)
    DrawBitsRow(x, y + row, glyph[static_cast<size_t>(row / 2)], 1,
                static_cast<uint8_t>(colour & 15), 0, changes);
  changes.Commit();
}

}  // namespace snake
