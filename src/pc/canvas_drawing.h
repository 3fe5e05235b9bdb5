// What the canvas's drawing primitives share (canvas.cpp, flood_fill.cpp,
// canvas_text.cpp): the address of a pixel, eight pixels read and written as
// one 64-bit word, and the box round what one primitive changed, which the
// changed areas learn of once per primitive rather than once per pixel.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/canvas.h"

namespace snake::drawing {

// Every drawing operation on a canvas that did not open stops the program,
// as the graphics library did.
[[noreturn]] void StopUnopened();
inline void RequireOpen() {
  if (!TheCanvas.open) StopUnopened();
}
// Whether a primitive is to paint: it stops the program first on a canvas
// that did not open, and paints nothing on one that no one looks at.
inline bool Paints() {
  RequireOpen();
  return TheCanvas.painted;
}

// A primitive draws with these parts of the drawing state, or sets them.
inline void ReadState(uint8_t parts) {
  TheCanvas.partsRead |= static_cast<uint8_t>(parts & ~TheCanvas.partsSet);
}
inline void SetState(uint8_t parts) {
  TheCanvas.partsSet |= parts;
}

inline uint8_t* PixelAt(int x, int y) {
  return &TheCanvas.pixels[static_cast<size_t>(y) * kCanvasWidth + static_cast<size_t>(x)];
}

constexpr uint64_t kLowBits = 0x0101010101010101;
constexpr uint64_t kHighBits = 0x8080808080808080;

// Eight pixels as a word whose lowest byte is the leftmost pixel, on any
// machine: the bit arithmetic below counts pixels from the low end.
inline uint64_t LoadEight(const uint8_t* at) {
  uint64_t eight;
  std::memcpy(&eight, at, 8);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  return eight;
}

inline void StoreEight(uint8_t* at, uint64_t eight) {
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  std::memcpy(at, &eight, 8);
}

// More than sixteen pixels from `at` in one colour, by the library's memset:
// out of line, because the compiler's own expansion of a run of a length it
// can bound stores only eight bytes a step.
void FillLongRun(uint8_t* at, int count, uint8_t colour);

// `count` pixels from `at` in one colour; up to sixteen (a cell's row) as two
// words, which may overlap.
inline void FillPixels(uint8_t* at, int count, uint8_t colour) {
  if (count > 16) return FillLongRun(at, count, colour);
  if (count >= 8) {
    const uint64_t eight = colour * kLowBits;
    StoreEight(at, eight);
    StoreEight(at + count - 8, eight);
    return;
  }
  for (int k = 0; k < count; ++k) at[k] = colour;
}

// Copies `count` pixels (a multiple of 64) from `from`, or clears them to
// black when `from` is null, 64 at a time. The library's memcpy and
// memset move a block as large as the canvas a byte a step (rep movsb),
// which our measure, the instruction count, sees as an instruction a byte.
void CopyPixels(uint8_t* to, const uint8_t* from, size_t count);

// Whether the `count` pixels from `a` are those from `b`.
inline bool SamePixels(const uint8_t* a, const uint8_t* b, int count) {
  if (count < 8) return std::memcmp(a, b, static_cast<size_t>(count)) == 0;
  for (int k = 0; k + 8 < count; k += 8)
    if (LoadEight(a + k) != LoadEight(b + k)) return false;
  return LoadEight(a + count - 8) == LoadEight(b + count - 8);
}

// 0x80 in each byte of `eight` that is not zero, nothing elsewhere.
inline uint64_t NonZeroBytes(uint64_t eight) {
  constexpr uint64_t kLow7 = ~kHighBits;
  return (((eight & kLow7) + kLow7) | eight) & kHighBits;
}

// Where in a word of byte flags (0x80 each) the first and last flagged pixel
// lie, counted from the word's leftmost pixel.
inline int FirstFlagged(uint64_t flags) {
  return std::countr_zero(flags) / 8;
}
inline int LastFlagged(uint64_t flags) {
  return (63 - std::countl_zero(flags)) / 8;
}

// The box round the pixels one primitive changed; the canvas's changed areas
// hear of it once, when the primitive is done.
class ChangeBox {
 public:
  void Add(int left, int top, int right, int bottom) {
    left_ = std::min(left_, left);
    top_ = std::min(top_, top);
    right_ = std::max(right_, right);
    bottom_ = std::max(bottom_, bottom);
  }
  void AddPixel(int x, int y) { Add(x, y, x, y); }
  // Hands the box to the changed areas, when anything changed.
  void Commit() const;

 private:
  int left_ = kCanvasWidth, top_ = kCanvasHeight, right_ = -1, bottom_ = -1;
};

// The rows known to be black (CanvasState::blackRows). Every change of a pixel
// goes through Touch, which forgets its rows; a row is known again only when
// it is drawn black from end to end.
inline bool RowKnownBlack(int y) {
  return (TheCanvas.blackRows[static_cast<size_t>(y) / 64] >> (y % 64)) & 1;
}
inline void KnowRowBlack(int y) {
  TheCanvas.blackRows[static_cast<size_t>(y) / 64] |= uint64_t{1} << (y % 64);
}
// Whether every row of top..bottom (on the canvas) is known to be black.
bool RowsKnownBlack(int top, int bottom);
// Whether the whole canvas is known to be black (the bits past the last row
// are always set).
inline bool CanvasKnownBlank() {
  for (const uint64_t rows : TheCanvas.blackRows)
    if (rows != ~uint64_t{0}) return false;
  return true;
}
// Rows top..bottom (on the canvas) are no longer known to be black.
inline void ForgetBlackRows(int top, int bottom) {
  BlackRows& rows = TheCanvas.blackRows;
  const auto from = static_cast<unsigned>(top), to = static_cast<unsigned>(bottom);
  const size_t first = from / 64, last = to / 64;
  const uint64_t fromTop = ~uint64_t{0} << (from % 64);
  const uint64_t toBottom = ~uint64_t{0} >> (63 - to % 64);
  if (first == last) {
    rows[first] &= ~(fromTop & toBottom);
    return;
  }
  rows[first] &= ~fromTop;
  for (size_t word = first + 1; word < last; ++word) rows[word] = 0;
  rows[last] &= ~toBottom;
}

// A change that lies outside every changed area: it joins one or starts one.
void TouchOutside(int left, int top, int right, int bottom);
// A change, for the kept drawing that is being drawn (CanvasState::changeLog).
void LogChange(int left, int top, int right, int bottom);

// Pixels left..right of rows top..bottom (on the canvas) have changed. Every
// change goes this way, so it is made part of every primitive.
[[gnu::always_inline]] inline void Touch(int left, int top, int right, int bottom) {
  Canvas& c = TheCanvas;
  ++c.version;
  c.pictureKnown = false;
  if (c.changeLog) LogChange(left, top, right, bottom);
  ForgetBlackRows(top, bottom);
  // Most drawing lands inside an area already there, most often the one the
  // change before it landed in: the board under a moving snake, a wipe's
  // rows under the screen they wipe.
  const auto holds = [&](const ChangedBox& box) {
    return left >= box.left && right <= box.right && top >= box.top && bottom <= box.bottom;
  };
  if (c.changedCount > 0 && holds(c.changed[static_cast<size_t>(c.lastArea)])) return;
  for (int i = 0; i < c.changedCount; ++i) {
    if (holds(c.changed[static_cast<size_t>(i)])) {
      c.lastArea = i;
      return;
    }
  }
  TouchOutside(left, top, right, bottom);
}

inline void ChangeBox::Commit() const {
  if (right_ >= 0) Touch(left_, top_, right_, bottom_);
}

// One pixel, clipped to the canvas.
inline void Plot(int x, int y, uint8_t colour, ChangeBox& changes) {
  if (x < 0 || x >= kCanvasWidth || y < 0 || y >= kCanvasHeight) return;
  uint8_t& pixel = *PixelAt(x, y);
  if (pixel == colour) return;
  pixel = colour;
  changes.AddPixel(x, y);
}

}  // namespace snake::drawing
