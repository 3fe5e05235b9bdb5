// Indexed PNG files of the canvas: colour type 3 with the sixteen palette
// entries, so that a pixel's value in the file is its colour number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace snake {

// Encodes width x height colour numbers (0..15, row by row) as a PNG.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height);

// Writes the PNG to path through the one safe write; false (errno set) when
// the file cannot be written. Without replace, an existing file is kept and
// the write fails with EEXIST.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     bool replace = true);

}  // namespace snake
