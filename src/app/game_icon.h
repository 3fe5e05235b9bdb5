// The game's icon: a corner of the board with the snake turning towards its
// food, drawn on the canvas. The desktop icons made at build time and the
// window's icon at run time are this one picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace snake {

// The sizes a desktop looks for in the icon theme.
inline constexpr std::array<int, 6> kIconSides{16, 32, 48, 64, 128, 256};

// The size the window shows.
inline constexpr int kWindowIconSide = 64;

struct IconPicture {
  int side = 0;                 // 0: no picture of that size
  std::vector<uint8_t> pixels;  // colour numbers, side x side, row by row
};

// Sides up to 64 that are multiples of 16 are drawn cell by cell with lines
// one pixel wide; multiples of 64 above that are the 64 picture enlarged by a
// whole number, so every size stays sharp. Other sides give no picture.
// It draws on the program's one canvas and leaves it reset: call it before
// the program runs.
IconPicture DrawGameIcon(int side);

// The icon for a launcher that cuts icons to its own shape (a "maskable"
// icon): the same picture, as large as a multiple of 64 can be within the
// middle five eighths of the side, on the pipes' green, so that a circle of
// four fifths of the side still shows the whole snake and its food. Sides
// that are multiples of 128 from 128 up; others give no picture.
IconPicture DrawMaskableGameIcon(int side);

}  // namespace snake
