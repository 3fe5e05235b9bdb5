// A PNG reader for the tests: it checks what the game writes and reads the
// screenshots other tools take of the game's window, so it accepts every
// non-interlaced colour type and bit depth rather than only the game's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snake::testing {

struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;
  std::vector<uint8_t> indices;  // palette numbers, when indexed
  std::vector<uint8_t> rgb;      // always, 3 bytes per pixel
};

// False with a reason in *error for unreadable files, broken checksums,
// corrupt compressed data and interlaced images.
bool ReadPng(const std::string& path, PngImage& out, std::string* error = nullptr);
bool DecodePng(const std::vector<uint8_t>& bytes, PngImage& out, std::string* error = nullptr);

// Per pixel 0 where a and b agree and 12 (light red) where they differ or one
// of them has no pixel; written with WriteIndexedPng it shows a test's mismatches.
std::vector<uint8_t> DiffIndices(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

}  // namespace snake::testing
