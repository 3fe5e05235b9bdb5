// The 8x8 font of the canvas: all 256 codes of code page 866, one byte per row
// from the top, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace snake {

using Glyph = std::array<uint8_t, 8>;

extern const std::array<Glyph, 256> kFont8x8;

}  // namespace snake
