#include "files/png.h"

#include <errno.h>
#include <zlib.h>

#include <string_view>

#include "files/safe_write.h"
#include "pc/palette.h"

namespace snake {
namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// The chunk's length, type, data and the CRC-32 of its type and data.
void PutChunk(std::vector<uint8_t>& png, const char type[4], const std::vector<uint8_t>& body) {
  PutBigEndian32(png, static_cast<uint32_t>(body.size()));
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  PutBigEndian32(png, static_cast<uint32_t>(crc32_z(0, png.data() + start, png.size() - start)));
}

// The zlib stream of the rows at zlib's best compression, or nothing when
// zlib cannot have the memory it needs.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height) {
  if (pixels == nullptr || width <= 0 || height <= 0) return {};
  const size_t columns = static_cast<size_t>(width), rows = static_cast<size_t>(height);
  const size_t rowBytes = 1 + columns / 2 + (columns & 1);
  // zlib counts bytes in uLong, which has 32 bits on some machines.
  if (static_cast<uint64_t>(rowBytes) * rows > (1u << 30)) return {};
  // Filter 0 on every row: the differencing filters only scramble palette
  // numbers, while the compressor already finds the repeats they would expose.
  std::vector<uint8_t> raw(rowBytes * rows, 0);
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* src = pixels + y * columns;
    uint8_t* dst = raw.data() + y * rowBytes + 1;
    for (size_t x = 0; x < columns; ++x) {
      const uint8_t v = src[x] & 0x0F;
      dst[x / 2] |= (x & 1) ? v : static_cast<uint8_t>(v << 4);
    }
  }
  const std::vector<uint8_t> compressed = Compress(raw);
  if (compressed.empty()) return {};

  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBigEndian32(ihdr, static_cast<uint32_t>(width));
  PutBigEndian32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {4, 3, 0, 0, 0});  // 4 bits, palette, deflate, filter set 0, no interlace
  PutChunk(png, "IHDR", ihdr);
  std::vector<uint8_t> plte;
  for (const Rgb& c : kPalette) plte.insert(plte.end(), {c.r, c.g, c.b});
  PutChunk(png, "PLTE", plte);
  PutChunk(png, "IDAT", compressed);
  PutChunk(png, "IEND", {});
  return png;
}

bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     bool replace) {
  const std::vector<uint8_t> png = EncodeIndexedPng(pixels, width, height);
  if (png.empty()) {
    errno = EINVAL;
    return false;
  }
  return WriteFileSafely(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), replace);
}

}  // namespace snake
