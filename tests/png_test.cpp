// The game's PNG writer against the tests' reader, and the reader against
// streams and files the game did not write: zlib's own output and PNGs put
// together here chunk by chunk with every colour type, depth and row filter.
#include "platform/png.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/palette.h"
#include "support/png_read.h"

namespace snake {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::DecodePng;
using testing::PngImage;

// Checksums written out bit by bit, independent of the table-driven ones under test.
uint32_t SlowCrc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

uint32_t SlowAdler32(const Bytes& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void Put32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

Bytes Chunk(const std::string& type, const Bytes& body) {
  Bytes out;
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, SlowCrc32(out.data() + 4, out.size() - 4));
  return out;
}

// The one zlib form simple enough to write by hand: stored blocks only.
Bytes StoredZlib(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  size_t pos = 0;
  do {
    const size_t n = std::min<size_t>(raw.size() - pos, 65535);
    out.push_back(pos + n == raw.size() ? 1 : 0);
    out.insert(out.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                           static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)});
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  Put32(out, SlowAdler32(raw));
  return out;
}

struct PngParts {
  int width = 1, height = 1, depth = 8, colour_type = 3, interlace = 0;
  Bytes palette;
  Bytes zlib;
  int idat_chunks = 1;
  std::vector<Bytes> extra_chunks;  // placed between IHDR and the image data
};

Bytes Assemble(const PngParts& p) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto append = [&](const Bytes& b) { png.insert(png.end(), b.begin(), b.end()); };
  Bytes ihdr;
  Put32(ihdr, static_cast<uint32_t>(p.width));
  Put32(ihdr, static_cast<uint32_t>(p.height));
  ihdr.insert(ihdr.end(), {static_cast<uint8_t>(p.depth), static_cast<uint8_t>(p.colour_type), 0, 0,
                           static_cast<uint8_t>(p.interlace)});
  append(Chunk("IHDR", ihdr));
  for (const Bytes& c : p.extra_chunks) append(c);
  if (!p.palette.empty()) append(Chunk("PLTE", p.palette));
  const size_t piece = (p.zlib.size() + p.idat_chunks - 1) / p.idat_chunks;
  for (size_t pos = 0; pos < p.zlib.size(); pos += piece) {
    const size_t end = std::min(p.zlib.size(), pos + piece);
    append(Chunk("IDAT", Bytes(p.zlib.begin() + pos, p.zlib.begin() + end)));
  }
  append(Chunk("IEND", {}));
  return png;
}

int Predict(int filter, int a, int b, int c) {
  switch (filter) {
    case 1:
      return a;
    case 2:
      return b;
    case 3:
      return (a + b) / 2;
    case 4: {
      const int p = a + b - c;
      const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      return (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
    }
  }
  return 0;
}

// Prefixes each row with its filter byte and filters it; row y takes
// filters[y % filters.size()].
Bytes FilterRows(const Bytes& rows, size_t row_bytes, size_t bpp, const std::vector<int>& filters) {
  Bytes out;
  for (size_t y = 0; y * row_bytes < rows.size(); ++y) {
    const int filter = filters[y % filters.size()];
    out.push_back(static_cast<uint8_t>(filter));
    const uint8_t* cur = rows.data() + y * row_bytes;
    const uint8_t* up = y > 0 ? cur - row_bytes : nullptr;
    for (size_t x = 0; x < row_bytes; ++x) {
      const int a = x >= bpp ? cur[x - bpp] : 0;
      const int b = up ? up[x] : 0;
      const int c = up && x >= bpp ? up[x - bpp] : 0;
      out.push_back(static_cast<uint8_t>(cur[x] - Predict(filter, a, b, c)));
    }
  }
  return out;
}

// Samples of `depth` bits packed from the most significant bit, rows padded to whole bytes.
Bytes PackRows(const std::vector<int>& samples, int samples_per_row, int depth) {
  Bytes out;
  for (size_t row = 0; row < samples.size(); row += samples_per_row) {
    if (depth == 16) {
      for (int s = 0; s < samples_per_row; ++s) {
        out.push_back(static_cast<uint8_t>(samples[row + s] >> 8));
        out.push_back(static_cast<uint8_t>(samples[row + s]));
      }
      continue;
    }
    int bits = 0;
    uint32_t acc = 0;
    for (int s = 0; s < samples_per_row; ++s) {
      acc = (acc << depth) | static_cast<uint32_t>(samples[row + s]);
      bits += depth;
      if (bits == 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        bits = 0;
      }
    }
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc << (8 - bits)));
  }
  return out;
}

Bytes PaletteRgb(const std::vector<uint8_t>& indices) {
  Bytes rgb;
  for (uint8_t i : indices) rgb.insert(rgb.end(), {kPalette[i].r, kPalette[i].g, kPalette[i].b});
  return rgb;
}

// ---- The game's encoder, read back ----

struct RoundTripCase {
  const char* name;
  int width, height;
  std::function<std::vector<uint8_t>(int, int)> draw;
  size_t max_bytes;
};

std::vector<uint8_t> Noise(int w, int h, int colours, unsigned seed) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  std::mt19937 random(seed);
  for (uint8_t& v : p) v = static_cast<uint8_t>(random() % colours);
  return p;
}

// Rectangles, outlines, lines in all directions and a pattern of text-sized
// dots: the kinds of shapes a game screen is made of.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h, 1);
  auto bar = [&](int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) p[y * w + x] = c;
  };
  bar(10, 30, w - 11, h - 31, 0);
  for (int k = 0; k < 12; ++k) {
    bar(40 + 45 * k, 100, 70 + 45 * k, 130, static_cast<uint8_t>(2 + k));
    bar(40 + 45 * k, 100, 70 + 45 * k, 100, 15);
  }
  for (int i = 0; i < 400; ++i) {
    p[(200 + i / 2) * w + 20 + i] = 14;           // a slope of one half
    p[(440 - i % 200) * w + 600 - i / 2] = 11;    // a steep slope
    p[300 * w + 100 + i] = 7;                     // horizontal
    p[(50 + i / 2) * w + 630 - (i % 2) * 3] = 9;  // vertical, two columns
  }
  std::mt19937 random(3);
  for (int y = 6; y < 22; ++y)
    for (int x = 8; x < w - 8; ++x)
      if (random() % 3 == 0) p[y * w + x] = 15;
  return p;
}

// Noise whose byte values come in eight classes of 1, 2, 4 ... 128 values,
// each value half as frequent as one of the class before. The literal codes
// then spread over eight lengths in proportions that give the code-length code
// itself a depth beyond its 7-bit limit, so the encoder must flatten it.
std::vector<uint8_t> GeometricNoise(int w, int h) {
  std::array<int, 255> weight{};
  for (int i = 0, cls = 0; cls < 8; ++cls)
    for (int k = 0; k < (1 << cls); ++k, ++i) weight[(i * 101) % 255] = 128 >> cls;
  std::mt19937 random(2);
  std::vector<uint8_t> p;
  for (size_t n = 0; n < static_cast<size_t>(w) * h / 2; ++n) {
    int u = static_cast<int>(random() % 1024);
    int value = 0;
    while (u >= weight[value]) u -= weight[value++];
    p.insert(p.end(), {static_cast<uint8_t>(value >> 4), static_cast<uint8_t>(value & 15)});
  }
  return p;
}

const RoundTripCase kRoundTrips[] = {
    {"black_screen", 640, 480, [](int w, int h) { return std::vector<uint8_t>(w * h, 0); }, 1024},
    {"white_screen", 640, 480, [](int w, int h) { return std::vector<uint8_t>(w * h, 15); }, 1024},
    // Nothing repeats, so the stored blocks bound the size.
    {"noise_16_colours", 640, 480, [](int w, int h) { return Noise(w, h, 16, 1234); }, 154400},
    // Half the bits of noise: Huffman codes must win over storage.
    {"noise_4_colours", 640, 480, [](int w, int h) { return Noise(w, h, 4, 99); }, 90000},
    {"single_pixel", 1, 1, [](int, int) { return std::vector<uint8_t>{13}; }, 200},
    {"odd_width", 7, 3, [](int w, int h) { return Noise(w, h, 16, 5); }, 200},
    {"odd_width_column", 1, 33, [](int w, int h) { return Noise(w, h, 16, 6); }, 300},
    {"picture", 640, 480, Picture, 20000},
    {"geometric_noise", 640, 480, GeometricNoise, 140000},
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
  *os << c.name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, DecodesToTheSameColourNumbers) {
  const RoundTripCase& c = GetParam();
  const std::vector<uint8_t> pixels = c.draw(c.width, c.height);
  const Bytes png = EncodeIndexedPng(pixels.data(), c.width, c.height);
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(png, image, &error)) << error;
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_TRUE(image.indexed);
  EXPECT_EQ(image.indices, pixels);
  EXPECT_EQ(image.rgb, PaletteRgb(pixels));
  EXPECT_LE(png.size(), c.max_bytes);
}

INSTANTIATE_TEST_SUITE_P(Png, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeIndexedPng, WritesFourBitPaletteImageWithTheGamePalette) {
  const std::vector<uint8_t> pixels(6, 9);
  const Bytes png = EncodeIndexedPng(pixels.data(), 3, 2);
  ASSERT_GE(png.size(), 33u + 12 + 48);
  const Bytes ihdr(png.begin() + 8, png.begin() + 33);
  EXPECT_EQ(ihdr, Chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 2, 4, 3, 0, 0, 0}));
  Bytes plte;
  for (const Rgb& c : kPalette) plte.insert(plte.end(), {c.r, c.g, c.b});
  EXPECT_EQ(Bytes(png.begin() + 33, png.begin() + 33 + 12 + 48), Chunk("PLTE", plte));
}

TEST(EncodeIndexedPng, RefusesImagesWithoutPixels) {
  const uint8_t pixel = 0;
  EXPECT_TRUE(EncodeIndexedPng(&pixel, 0, 1).empty());
  EXPECT_TRUE(EncodeIndexedPng(&pixel, 1, 0).empty());
  EXPECT_TRUE(EncodeIndexedPng(&pixel, -4, 2).empty());
  EXPECT_TRUE(EncodeIndexedPng(nullptr, 1, 1).empty());
}

bool Exists(const std::string& path) {
  return std::ifstream(path).good();
}

TEST(WriteIndexedPng, WritesAFileThatReadsBack) {
  const std::string path = ::testing::TempDir() + "png_test_write.png";
  const std::vector<uint8_t> pixels = Picture(640, 480);
  ASSERT_TRUE(WriteIndexedPng(path, pixels.data(), 640, 480));
  PngImage image;
  std::string error;
  ASSERT_TRUE(testing::ReadPng(path, image, &error)) << error;
  EXPECT_EQ(image.indices, pixels);
  EXPECT_FALSE(Exists(path + ".part"));
  std::remove(path.c_str());
}

TEST(WriteIndexedPng, FailsWhereNoFileCanBeMade) {
  const std::string path = ::testing::TempDir() + "no_such_directory/shot.png";
  const uint8_t pixel = 4;
  EXPECT_FALSE(WriteIndexedPng(path, &pixel, 1, 1));
  EXPECT_FALSE(Exists(path));
}

TEST(ReadPng, ReportsAMissingFile) {
  PngImage image;
  std::string error;
  EXPECT_FALSE(testing::ReadPng(::testing::TempDir() + "png_test_absent.png", image, &error));
  EXPECT_FALSE(error.empty());
}

// ---- The reader on streams the game did not write ----

// A 16x4 8-bit indexed image, row y holding (3x + 5y) mod 16, filter 0.
std::vector<uint8_t> SmallIndices() {
  std::vector<uint8_t> p;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 16; ++x) p.push_back(static_cast<uint8_t>((3 * x + 5 * y) % 16));
  return p;
}

// 32x8, (7x^2 + 13y + xy) mod 23 with 16 and up as 0: uneven enough that zlib
// prefers its own Huffman table.
std::vector<uint8_t> SkewedIndices() {
  std::vector<uint8_t> p;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) {
      const int v = (7 * x * x + 13 * y + x * y) % 23;
      p.push_back(static_cast<uint8_t>(v < 16 ? v : 0));
    }
  return p;
}

struct StreamCase {
  const char* name;
  int width, height;
  Bytes zlib;  // made with python3's zlib module
  std::function<std::vector<uint8_t>()> expected;
};

const StreamCase kStreams[] = {
    {"stored_block",
     16,
     4,
     {0x78, 0x01, 0x01, 0x44, 0x00, 0xbb, 0xff, 0x00, 0x00, 0x03, 0x06, 0x09, 0x0c, 0x0f,
      0x02, 0x05, 0x08, 0x0b, 0x0e, 0x01, 0x04, 0x07, 0x0a, 0x0d, 0x00, 0x05, 0x08, 0x0b,
      0x0e, 0x01, 0x04, 0x07, 0x0a, 0x0d, 0x00, 0x03, 0x06, 0x09, 0x0c, 0x0f, 0x02, 0x00,
      0x0a, 0x0d, 0x00, 0x03, 0x06, 0x09, 0x0c, 0x0f, 0x02, 0x05, 0x08, 0x0b, 0x0e, 0x01,
      0x04, 0x07, 0x00, 0x0f, 0x02, 0x05, 0x08, 0x0b, 0x0e, 0x01, 0x04, 0x07, 0x0a, 0x0d,
      0x00, 0x03, 0x06, 0x09, 0x0c, 0x3f, 0xc4, 0x01, 0xe1},
     SmallIndices},
    {"fixed_huffman_block",
     16,
     4,
     {0x78, 0x01, 0x63, 0x60, 0x60, 0x66, 0xe3, 0xe4, 0xe1, 0x67, 0x62, 0xe5, 0xe0,
      0xe6, 0x63, 0x64, 0x61, 0xe7, 0xe2, 0x65, 0x40, 0xb0, 0x20, 0x32, 0x0c, 0x70,
      0x16, 0x54, 0x86, 0x01, 0x59, 0x35, 0x48, 0x06, 0x00, 0x3f, 0xc4, 0x01, 0xe1},
     SmallIndices},
    {"dynamic_huffman_block",
     32,
     8,
     {0x78, 0xda, 0x45, 0xcf, 0x59, 0x0e, 0xc0, 0x20, 0x08, 0x45, 0xd1, 0xab, 0x38, 0x20, 0x4e,
      0xfb, 0xdf, 0x6d, 0xb1, 0x49, 0xad, 0x1f, 0x10, 0x4e, 0x30, 0x79, 0x40, 0xcd, 0xb0, 0xa0,
      0x6f, 0x03, 0xdb, 0xfd, 0x1d, 0x72, 0xbd, 0xcc, 0x74, 0x5e, 0x0d, 0xda, 0xf2, 0x05, 0x1f,
      0x52, 0xa1, 0x24, 0x7e, 0x46, 0xc6, 0x10, 0x4d, 0x6b, 0xd7, 0xe9, 0x0b, 0xfe, 0x6c, 0xd6,
      0xbd, 0x92, 0x5e, 0x06, 0x49, 0x44, 0x6c, 0xe4, 0x61, 0xde, 0x93, 0xc0, 0x0e, 0x61, 0xff,
      0x4c, 0x81, 0x01, 0xa5, 0x49, 0x37, 0x12, 0xaa, 0x5e, 0xac, 0x4b, 0xbb, 0x0c, 0xda, 0xf3,
      0x1c, 0xb1, 0x04, 0xb3, 0x50, 0xe2, 0x98, 0xb9, 0xeb, 0x9b, 0xee, 0xe3, 0x93, 0x82, 0x5a,
      0xbd, 0x34, 0x8b, 0x9a, 0x4f, 0x6c, 0xb2, 0x46, 0xbb, 0x7c, 0xf2, 0xae, 0x10, 0xbd, 0xab,
      0x89, 0xf9, 0x67, 0x62, 0x58, 0xe7, 0x86, 0x8f, 0x1f, 0xd0, 0xf8, 0x05, 0x31},
     SkewedIndices},
};

void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class StreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamTest, InflatesZlibOutput) {
  const StreamCase& c = GetParam();
  Bytes palette;
  for (const Rgb& rgb : kPalette) palette.insert(palette.end(), {rgb.r, rgb.g, rgb.b});
  for (int pieces : {1, 3}) {
    PngParts parts;
    parts.width = c.width;
    parts.height = c.height;
    parts.palette = palette;
    parts.zlib = c.zlib;
    parts.idat_chunks = pieces;
    PngImage image;
    std::string error;
    ASSERT_TRUE(DecodePng(Assemble(parts), image, &error)) << error << " in " << pieces << " IDAT";
    EXPECT_EQ(image.indices, c.expected());
    EXPECT_EQ(image.rgb, PaletteRgb(c.expected()));
  }
}

INSTANTIATE_TEST_SUITE_P(Png, StreamTest, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

struct FilterCase {
  const char* name;
  int colour_type;  // 2 RGB or 6 RGBA, 8 bits
  std::vector<int> filters;
};

const FilterCase kFilters[] = {
    {"rgb_none", 2, {0}},
    {"rgb_sub", 2, {1}},
    {"rgb_up", 2, {2}},
    {"rgb_average", 2, {3}},
    {"rgb_paeth", 2, {4}},
    {"rgba_sub", 6, {1}},
    {"rgba_average", 6, {3}},
    {"rgba_paeth", 6, {4}},
    {"rgb_mixed", 2, {4, 0, 3, 1, 2}},
    {"rgba_mixed", 6, {2, 3, 4, 0, 1}},
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, UndoesTheRowFilter) {
  const FilterCase& c = GetParam();
  constexpr int kWidth = 9, kHeight = 7;
  const int channels = c.colour_type == 6 ? 4 : 3;
  std::mt19937 random(static_cast<unsigned>(c.filters[0] * 31 + channels));
  Bytes rows, expected;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    // Colours near each other, as in a photo, and sometimes far apart.
    for (int ch = 0; ch < channels; ++ch) {
      const uint8_t v = static_cast<uint8_t>(random() % 4 == 0 ? random() : 120 + random() % 9);
      rows.push_back(v);
      if (ch < 3) expected.push_back(v);
    }
  }
  PngParts parts;
  parts.width = kWidth;
  parts.height = kHeight;
  parts.colour_type = c.colour_type;
  parts.zlib = StoredZlib(FilterRows(rows, kWidth * channels, channels, c.filters));
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(Assemble(parts), image, &error)) << error;
  EXPECT_FALSE(image.indexed);
  EXPECT_EQ(image.width, kWidth);
  EXPECT_EQ(image.height, kHeight);
  EXPECT_EQ(image.rgb, expected);
}

INSTANTIATE_TEST_SUITE_P(Png, FilterTest, ::testing::ValuesIn(kFilters),
                         [](const auto& info) { return std::string(info.param.name); });

struct DepthCase {
  const char* name;
  int colour_type;  // 3 indexed or 0 grey
  int depth;
  int width;
  int filter;
};

const DepthCase kDepths[] = {
    {"indexed_1_bit", 3, 1, 13, 0}, {"indexed_2_bit", 3, 2, 7, 4}, {"indexed_4_bit", 3, 4, 5, 1},
    {"indexed_8_bit", 3, 8, 6, 3},  {"grey_1_bit", 0, 1, 9, 2},    {"grey_2_bit", 0, 2, 6, 0},
    {"grey_4_bit", 0, 4, 3, 4},     {"grey_8_bit", 0, 8, 4, 1},    {"grey_16_bit", 0, 16, 5, 4},
};

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

class DepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(DepthTest, UnpacksSamples) {
  const DepthCase& c = GetParam();
  constexpr int kHeight = 5;
  const int levels = c.colour_type == 3 && c.depth == 8 ? 200 : 1 << c.depth;
  std::mt19937 random(static_cast<unsigned>(c.depth * 7 + c.colour_type));
  std::vector<int> samples;
  for (int i = 0; i < c.width * kHeight; ++i)
    samples.push_back(static_cast<int>(random() % levels));
  Bytes palette;
  for (int i = 0; i < levels && c.colour_type == 3; ++i)
    palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 7)});
  Bytes expected_rgb;
  std::vector<uint8_t> expected_indices;
  for (int s : samples) {
    if (c.colour_type == 3) {
      expected_indices.push_back(static_cast<uint8_t>(s));
      expected_rgb.insert(expected_rgb.end(), palette.begin() + 3 * s, palette.begin() + 3 * s + 3);
    } else {
      const uint8_t grey = static_cast<uint8_t>(c.depth == 16 ? s >> 8 : s * 255 / (levels - 1));
      expected_rgb.insert(expected_rgb.end(), {grey, grey, grey});
    }
  }
  const Bytes rows = PackRows(samples, c.width, c.depth);
  PngParts parts;
  parts.width = c.width;
  parts.height = kHeight;
  parts.depth = c.depth;
  parts.colour_type = c.colour_type;
  parts.palette = palette;
  parts.zlib =
      StoredZlib(FilterRows(rows, rows.size() / kHeight, c.depth == 16 ? 2 : 1, {c.filter}));
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(Assemble(parts), image, &error)) << error;
  EXPECT_EQ(image.indexed, c.colour_type == 3);
  EXPECT_EQ(image.indices, expected_indices);
  EXPECT_EQ(image.rgb, expected_rgb);
}

INSTANTIATE_TEST_SUITE_P(Png, DepthTest, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodePng, SkipsAncillaryChunks) {
  PngParts parts;
  parts.width = 2;
  parts.colour_type = 2;
  parts.zlib = StoredZlib({0, 10, 20, 30, 40, 50, 60});
  parts.extra_chunks = {Chunk("gAMA", {0, 0, 0xB1, 0x8F}),
                        Chunk("tEXt", {'S', 'o', 'f', 't', 0, 'x'}), Chunk("pHYs", Bytes(9, 1))};
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(Assemble(parts), image, &error)) << error;
  EXPECT_EQ(image.rgb, (Bytes{10, 20, 30, 40, 50, 60}));
}

// ---- Files that must be refused ----

// Offset of the first chunk of the type (its length field).
size_t FindChunk(const Bytes& png, const std::string& type) {
  for (size_t pos = 8; pos + 8 <= png.size();) {
    const uint32_t length =
        (uint32_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (std::string(png.begin() + pos + 4, png.begin() + pos + 8) == type) return pos;
    pos += 12 + length;
  }
  ADD_FAILURE() << "no chunk " << type;
  return 0;
}

// Writes a correct CRC after changing the chunk, so that the change itself is found.
void FixCrc(Bytes& png, size_t chunk) {
  const uint32_t length = (uint32_t{png[chunk]} << 24) | (png[chunk + 1] << 16) |
                          (png[chunk + 2] << 8) | png[chunk + 3];
  const uint32_t crc = SlowCrc32(png.data() + chunk + 4, length + 4);
  for (int k = 0; k < 4; ++k)
    png[chunk + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
}

// A 4x2 RGB image; its IDAT is one stored block.
PngParts GoodParts() {
  PngParts parts;
  parts.width = 4;
  parts.height = 2;
  parts.colour_type = 2;
  Bytes raw;
  for (int y = 0; y < 2; ++y) {
    raw.push_back(0);
    for (int i = 0; i < 12; ++i) raw.push_back(static_cast<uint8_t>(y * 40 + i * 3));
  }
  parts.zlib = StoredZlib(raw);
  return parts;
}

struct BrokenCase {
  const char* name;
  std::function<Bytes()> make;
  const char* reason;  // a word the error must contain
};

const BrokenCase kBroken[] = {
    {"signature",
     [] {
       Bytes png = Assemble(GoodParts());
       png[1] = 'p';
       return png;
     },
     "signature"},
    {"ihdr_crc",
     [] {
       Bytes png = Assemble(GoodParts());
       png[8 + 8 + 13 + 3] ^= 0x01;
       return png;
     },
     "CRC"},
    {"idat_byte_without_crc",
     [] {
       Bytes png = Assemble(GoodParts());
       png[FindChunk(png, "IDAT") + 8 + 12] ^= 0x40;
       return png;
     },
     "CRC"},
    {"truncated",
     [] {
       Bytes png = Assemble(GoodParts());
       png.erase(png.end() - 20, png.end());
       return png;
     },
     "end"},
    {"no_iend",
     [] {
       Bytes png = Assemble(GoodParts());
       png.erase(png.end() - 12, png.end());
       return png;
     },
     "end"},
    {"interlaced",
     [] {
       PngParts parts = GoodParts();
       parts.interlace = 1;
       return Assemble(parts);
     },
     "interlaced"},
    {"adler",
     [] {
       Bytes png = Assemble(GoodParts());
       const size_t idat = FindChunk(png, "IDAT");
       png[idat + 8 + GoodParts().zlib.size() - 1] ^= 0x01;
       FixCrc(png, idat);
       return png;
     },
     "Adler"},
    {"stored_length_check",
     [] {
       PngParts parts = GoodParts();
       parts.zlib[5] ^= 0x01;
       return Assemble(parts);
     },
     "stored"},
    {"distance_before_start",
     [] {
       // A fixed-code block starting with a length 3 match at distance 1.
       PngParts parts = GoodParts();
       parts.zlib = {0x78, 0x01, 0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
       return Assemble(parts);
     },
     "distance"},
    {"unknown_filter",
     [] {
       PngParts parts = GoodParts();
       Bytes raw(26, 1);
       raw[13] = 5;
       parts.zlib = StoredZlib(raw);
       return Assemble(parts);
     },
     "filter"},
    {"data_short",
     [] {
       PngParts parts = GoodParts();
       parts.zlib = StoredZlib(Bytes(20, 0));
       return Assemble(parts);
     },
     "short"},
    {"index_beyond_palette",
     [] {
       PngParts parts;
       parts.width = 3;
       parts.palette = {1, 2, 3, 4, 5, 6};
       parts.zlib = StoredZlib({0, 1, 0, 2});
       return Assemble(parts);
     },
     "palette"},
    {"indexed_without_palette",
     [] {
       PngParts parts;
       parts.zlib = StoredZlib({0, 0});
       return Assemble(parts);
     },
     "PLTE"},
    {"bad_depth_for_rgb",
     [] {
       PngParts parts = GoodParts();
       parts.depth = 4;
       return Assemble(parts);
     },
     "depth"},
    {"unknown_critical_chunk",
     [] {
       PngParts parts = GoodParts();
       parts.extra_chunks = {Chunk("QUUX", {1, 2})};
       return Assemble(parts);
     },
     "critical"},
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenTest, IsRefused) {
  PngImage image;
  std::string error;
  EXPECT_FALSE(DecodePng(GetParam().make(), image, &error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Png, BrokenTest, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodePng, TheUnbrokenBaseOfTheRefusedFilesDecodes) {
  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(Assemble(GoodParts()), image, &error)) << error;
  EXPECT_EQ(image.rgb[0], 0);
  EXPECT_EQ(image.rgb.back(), 40 + 33);
}

// ---- Difference images ----

struct DiffCase {
  const char* name;
  std::vector<uint8_t> a, b, expected;
};

const DiffCase kDiffs[] = {
    {"equal", {1, 2, 3}, {1, 2, 3}, {0, 0, 0}},
    {"one_pixel", {1, 2, 3, 4}, {1, 2, 7, 4}, {0, 0, 12, 0}},
    {"all_pixels", {0, 0}, {15, 15}, {12, 12}},
    {"second_shorter", {5, 5, 5}, {5}, {0, 12, 12}},
    {"first_shorter", {}, {9, 9}, {12, 12}},
};

void PrintTo(const DiffCase& c, std::ostream* os) {
  *os << c.name;
}

class DiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffTest, MarksDifferingPixelsLightRed) {
  EXPECT_EQ(testing::DiffIndices(GetParam().a, GetParam().b), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Png, DiffTest, ::testing::ValuesIn(kDiffs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace snake
