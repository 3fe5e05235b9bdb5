/*
 * Turns a picture of colour numbers into a PNG with four bits a pixel and the sixteen-colour
 * palette. The pixels are packed into rows, compressed, and wrapped in chunks in the order IHDR,
 * PLTE, IDAT, IEND. WriteIndexedPng encodes the whole picture in memory first, so one that is
 * refused never reaches the file.
 */
#include "platform/png.h"

#include <errno.h>

#include <string_view>

#include "platform/palette.h"
#include "platform/png_format.h"
#include "platform/safe_write.h"
#include "platform/zlib_stream.h"

namespace snake {
namespace {

using png_format::Crc32;
using png_format::PutBigEndian32;

// The length counts the body alone, but the checksum covers type and body, so `start` is taken
// after the length is written.
void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& body) {
  PutBigEndian32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBigEndian32(png, Crc32(png.data() + start, png.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return {};
  // One filter byte, then two pixels a byte, rounded up: a width of 5 takes 1 + 2 + 1 = 4 bytes.
  const int row_bytes = 1 + width / 2 + (width & 1);
  // The match finder counts positions in int.
  if (static_cast<uint64_t>(row_bytes) * static_cast<uint64_t>(height) > (1u << 30)) return {};
  // Filter 0 on every row: the differencing filters only scramble palette
  // numbers, while LZ77 already finds the repeats they would expose.
  std::vector<uint8_t> raw(static_cast<size_t>(row_bytes) * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = pixels + static_cast<size_t>(y) * width;
    // The 1 skips the filter byte, which keeps its 0.
    uint8_t* dst = raw.data() + static_cast<size_t>(y) * row_bytes + 1;
    for (int x = 0; x < width; ++x) {
      // The mask keeps a value above 15 from spilling into its neighbour's half.
      const uint8_t v = src[x] & 0x0F;
      // The left pixel takes the high half: 3 then 12 make 0x3C. The OR relies on `raw` starting
      // as zeros.
      dst[x / 2] |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
    }
  }

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBigEndian32(ihdr, static_cast<uint32_t>(width));
  PutBigEndian32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, filter set 0, no interlace
  PutChunk(png, "IHDR", ihdr);
  std::vector<uint8_t> plte;
  for (const Rgb& c : kPalette) plte.insert(plte.end(), {c.r, c.g, c.b});
  PutChunk(png, "PLTE", plte);
  PutChunk(png, "IDAT", ZlibCompress(raw, row_bytes));
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     bool replace) {
  const std::vector<uint8_t> png = EncodeIndexedPng(pixels, width, height);
  // Empty means the picture was refused, with no system call to set errno, so it is set here for
  // callers that report it.
  if (png.empty()) {
    errno = EINVAL;
    return false;
  }
  return WriteFileSafely(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), replace);
}

}  // namespace snake
