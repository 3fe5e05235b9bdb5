// What the canvas's drawing primitives share (canvas.cpp, flood_fill.cpp,
// canvas_text.cpp): the address of a pixel, eight pixels read and written as
// one 64-bit word, and the box round what one primitive changed, which the
// changed areas learn of once per primitive rather than once per pixel.
#pragma once

#include <algorithm>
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

// Pixels left..right of rows top..bottom (on the canvas) have changed.
void Touch(int left, int top, int right, int bottom);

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
