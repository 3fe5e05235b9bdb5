// Indexed PNG files of the canvas: colour type 3 with the sixteen palette
// entries, so that a pixel's value in the file is its colour number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snake {

// Encodes width x height colour numbers (0..15, row by row) as a PNG.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height);

// Writes the PNG to path; false when the file cannot be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height);

}  // namespace snake
