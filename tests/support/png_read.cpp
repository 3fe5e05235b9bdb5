#include "support/png_read.h"

#include <png.h>

#include <algorithm>
#include <functional>

namespace snake::testing {
namespace {

// Starts libpng's reading of one image: from a file or from memory.
using Begin = std::function<int(png_image&)>;

bool Fail(png_image& image, std::string* error) {
  if (error != nullptr) *error = image.message[0] != '\0' ? image.message : "unreadable PNG";
  png_image_free(&image);
  return false;
}

// The file is read twice: once as the colours a viewer would show, and, when
// it keeps a palette, once more as palette numbers with the palette beside
// them, which libpng hands over as the file has them.
bool Read(const Begin& begin, PngImage& out, std::string* error) {
  out = PngImage{};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!begin(image)) return Fail(image, error);
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.indexed = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGB;
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr))
    return Fail(image, error);
  if (!out.indexed) return true;

  png_image mapped{};
  mapped.version = PNG_IMAGE_VERSION;
  if (!begin(mapped)) return Fail(mapped, error);
  mapped.format = PNG_FORMAT_RGB_COLORMAP;
  out.indices.resize(PNG_IMAGE_SIZE(mapped));
  out.palette.resize(PNG_IMAGE_COLORMAP_SIZE(mapped));
  if (!png_image_finish_read(&mapped, nullptr, out.indices.data(), 0, out.palette.data()))
    return Fail(mapped, error);
  out.palette.resize(static_cast<size_t>(mapped.colormap_entries) * 3);
  return true;
}

}  // namespace

bool DecodePng(const std::vector<uint8_t>& bytes, PngImage& out, std::string* error) {
  return Read(
      [&](png_image& image) {
        return png_image_begin_read_from_memory(&image, bytes.data(), bytes.size());
      },
      out, error);
}

bool ReadPng(const std::string& path, PngImage& out, std::string* error) {
  return Read(
      [&](png_image& image) { return png_image_begin_read_from_file(&image, path.c_str()); }, out,
      error);
}

std::vector<uint8_t> DiffIndices(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> diff(std::max(a.size(), b.size()), 12);
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] == b[i]) diff[i] = 0;
  return diff;
}

}  // namespace snake::testing
