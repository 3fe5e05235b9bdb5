// A zlib stream (RFC 1950) of DEFLATE data, as a PNG's image data holds it.
#pragma once

#include <cstdint>
#include <vector>

namespace snake {

// Compresses the filtered rows of an image; rowBytes, the length of one row,
// is where the matches that repeat the row above are looked for.
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int rowBytes);

}  // namespace snake
