// PNG files as the tests see them, read by libpng rather than by anything of
// the game's own, so that a mistake in the game's writer cannot hide behind
// the same mistake in its checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snake::testing {

struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;          // the file keeps a palette (colour type 3)
  std::vector<uint8_t> palette;  // the file's palette, 3 bytes an entry, when indexed
  std::vector<uint8_t> indices;  // the pixels as palette numbers, when indexed
  std::vector<uint8_t> rgb;      // the pixels as a viewer shows them, 3 bytes each, always
};

// False with libpng's reason in *error for files it cannot read or refuses.
bool ReadPng(const std::string& path, PngImage& out, std::string* error = nullptr);
bool DecodePng(const std::vector<uint8_t>& bytes, PngImage& out, std::string* error = nullptr);

// Per pixel 0 where a and b agree and 12 (light red) where they differ or one
// of them has no pixel; written with WriteIndexedPng it shows a test's mismatches.
std::vector<uint8_t> DiffIndices(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace snake::testing
