// Draws the whole 8x8 font as one picture to look over by eye: the 256 codes
// as 16 rows of 16 cells on a grid, with the high hex digit of the code down
// the left and the low digit across the top, blown up three times.
//
//   font-sheet [out.png]    (font.png when no path is given)
#include <cstdio>
#include <string>
#include <vector>

#include "files/png.h"
#include "pc/font8x8.h"

namespace {

constexpr int kScale = 3;
constexpr int kPitch = 9;       // a glyph and one grid line
constexpr int kOrigin = 8 + 2;  // the label column or row and a gap
constexpr int kSide = kOrigin + 16 * kPitch + 1;
constexpr int kBackground = 0;
constexpr int kGrid = 8;
constexpr int kInk = 15;
constexpr int kLabel = 14;

// Where the sheet holds the pixel at (x, y).
size_t At(int x, int y) {
  return static_cast<size_t>(y * kSide + x);
}

void PutGlyph(std::vector<uint8_t>& sheet, int left, int top, uint8_t code, uint8_t colour) {
  const snake::Glyph& glyph = snake::kFont8x8[code];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (glyph[static_cast<size_t>(y)] & (0x80 >> x)) sheet[At(left + x, top + y)] = colour;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : "font.png";
  std::vector<uint8_t> sheet(kSide * kSide, kBackground);
  for (int k = 0; k <= 16; ++k) {
    const int line = kOrigin + k * kPitch;
    for (int t = kOrigin; t < kSide; ++t) {
      sheet[At(t, line)] = kGrid;
      sheet[At(line, t)] = kGrid;
    }
  }
  const char* digits = "0123456789ABCDEF";
  for (int k = 0; k < 16; ++k) {
    const auto digit = static_cast<uint8_t>(digits[k]);
    PutGlyph(sheet, kOrigin + k * kPitch + 1, 0, digit, kLabel);
    PutGlyph(sheet, 0, kOrigin + k * kPitch + 1, digit, kLabel);
  }
  for (int code = 0; code < 256; ++code) {
    PutGlyph(sheet, kOrigin + (code % 16) * kPitch + 1, kOrigin + (code / 16) * kPitch + 1,
             static_cast<uint8_t>(code), kInk);
  }

  const int side = kSide * kScale;
  std::vector<uint8_t> scaled(side * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      scaled[static_cast<size_t>(y * side + x)] = sheet[At(x / kScale, y / kScale)];
  }
  if (!snake::WriteIndexedPng(path, scaled.data(), side, side)) {
    std::fprintf(stderr, "font-sheet: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
