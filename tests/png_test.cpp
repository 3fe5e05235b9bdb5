// The game's PNG writer read back by libpng: the file's header and palette,
// and the colour numbers of every pixel on images that are hard to get right.
#include "files/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "support/library_copies.h"
#include "support/png_read.h"

namespace snake {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::DecodePng;
using testing::PngImage;

// The sixteen colours as the game shows them, written out rather than taken
// from the game's palette, so that a wrong entry there shows here.
const Bytes kGamePalette = {
    0,  0,   0,   0,   0,   170, 0,   170, 0,  0,   170, 170, 170, 0,   0,   170,
    0,  170, 170, 85,  0,   170, 170, 170, 85, 85,  85,  85,  85,  255, 85,  255,
    85, 85,  255, 255, 255, 85,  85,  255, 85, 255, 255, 255, 85,  255, 255, 255,
};

// A chunk's checksum written out bit by bit, independent of the writer's.
uint32_t SlowCrc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// GCC 12 at -O3 takes the vector's push_back and insert for overflows, which
// they are not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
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
END_QUIET_GCC12_LIBRARY_COPIES

Bytes PaletteRgb(const std::vector<uint8_t>& indices) {
  Bytes rgb;
  for (uint8_t i : indices) {
    const auto entry = kGamePalette.begin() + 3 * i;
    rgb.insert(rgb.end(), entry, entry + 3);
  }
  return rgb;
}

// ---- The game's encoder, read back ----

struct RoundTripCase {
  const char* name;
  int width, height;
  std::function<std::vector<uint8_t>(int, int)> draw;
  size_t maxBytes;
};

std::vector<uint8_t> Noise(int w, int h, int colours, unsigned seed) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * static_cast<size_t>(h));
  std::mt19937 random(seed);
  for (uint8_t& v : p) v = static_cast<uint8_t>(random() % static_cast<unsigned>(colours));
  return p;
}

// Rectangles, outlines, lines in all directions and a pattern of text-sized
// dots: the kinds of shapes a game screen is made of.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * static_cast<size_t>(h), 1);
  auto at = [&](int x, int y) -> uint8_t& { return p[static_cast<size_t>(y * w + x)]; };
  auto bar = [&](int x1, int y1, int x2, int y2, uint8_t c) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) at(x, y) = c;
  };
  bar(10, 30, w - 11, h - 31, 0);
  for (int k = 0; k < 12; ++k) {
    bar(40 + 45 * k, 100, 70 + 45 * k, 130, static_cast<uint8_t>(2 + k));
    bar(40 + 45 * k, 100, 70 + 45 * k, 100, 15);
  }
  for (int i = 0; i < 400; ++i) {
    at(20 + i, 200 + i / 2) = 14;           // a slope of one half
    at(600 - i / 2, 440 - i % 200) = 11;    // a steep slope
    at(100 + i, 300) = 7;                   // horizontal
    at(630 - (i % 2) * 3, 50 + i / 2) = 9;  // vertical, two columns
  }
  std::mt19937 random(3);
  for (int y = 6; y < 22; ++y)
    for (int x = 8; x < w - 8; ++x)
      if (random() % 3 == 0) at(x, y) = 15;
  return p;
}

// Every colour in turn along a row, so that each pixel pair packs two
// different numbers into one byte, high half first.
std::vector<uint8_t> Stripes(int w, int h) {
  std::vector<uint8_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(static_cast<uint8_t>((x + y) % 16));
  return p;
}

std::vector<uint8_t> Filled(int w, int h, uint8_t colour) {
  return std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
}

const RoundTripCase kRoundTrips[] = {
    {"black_screen", 640, 480, [](int w, int h) { return Filled(w, h, 0); }, 1024},
    {"white_screen", 640, 480, [](int w, int h) { return Filled(w, h, 15); }, 1024},
    // Nothing repeats: the stored form bounds the size.
    {"noise_16_colours", 640, 480, [](int w, int h) { return Noise(w, h, 16, 1234); }, 154400},
    // Half the bits of noise: the compressor must win over storage.
    {"noise_4_colours", 640, 480, [](int w, int h) { return Noise(w, h, 4, 99); }, 90000},
    {"single_pixel", 1, 1, [](int, int) { return std::vector<uint8_t>{13}; }, 200},
    {"odd_width", 7, 3, [](int w, int h) { return Noise(w, h, 16, 5); }, 200},
    {"odd_width_column", 1, 33, [](int w, int h) { return Noise(w, h, 16, 6); }, 300},
    {"stripes_odd_width", 641, 5, Stripes, 2000},
    {"picture", 640, 480, Picture, 20000},
    // A window grab is larger than the canvas.
    {"full_hd_picture", 1920, 1080, Picture, 120000},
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
  EXPECT_EQ(image.palette, kGamePalette);
  EXPECT_EQ(image.indices, pixels);
  EXPECT_EQ(image.rgb, PaletteRgb(pixels));
  EXPECT_LE(png.size(), c.maxBytes);
}

INSTANTIATE_TEST_SUITE_P(Png, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeIndexedPng, WritesFourBitPaletteImageWithTheGamePalette) {
  const std::vector<uint8_t> pixels(6, 9);
  const Bytes png = EncodeIndexedPng(pixels.data(), 3, 2);
  ASSERT_GE(png.size(), 33u + 12 + 48);
  EXPECT_EQ(Bytes(png.begin(), png.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  // 3 x 2, 4 bits a pixel, colour type 3, deflate, filter set 0, not interlaced.
  EXPECT_EQ(Bytes(png.begin() + 8, png.begin() + 33),
            Chunk("IHDR", {0, 0, 0, 3, 0, 0, 0, 2, 4, 3, 0, 0, 0}));
  EXPECT_EQ(Bytes(png.begin() + 33, png.begin() + 33 + 12 + 48), Chunk("PLTE", kGamePalette));
  EXPECT_EQ(Bytes(png.end() - 12, png.end()), Chunk("IEND", {}));
}

TEST(EncodeIndexedPng, RefusesImagesWithoutPixels) {
  const uint8_t pixel = 0;
  EXPECT_TRUE(EncodeIndexedPng(&pixel, 0, 1).empty());
  EXPECT_TRUE(EncodeIndexedPng(&pixel, 1, 0).empty());
  EXPECT_TRUE(EncodeIndexedPng(&pixel, -4, 2).empty());
  EXPECT_TRUE(EncodeIndexedPng(nullptr, 1, 1).empty());
  // Beyond what zlib counts on every machine: refused before a pixel is read.
  EXPECT_TRUE(EncodeIndexedPng(&pixel, 1 << 20, 1 << 12).empty());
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

// ---- The tests' reader ----

TEST(ReadPng, ReportsAMissingFile) {
  PngImage image;
  std::string error;
  EXPECT_FALSE(testing::ReadPng(::testing::TempDir() + "png_test_absent.png", image, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ReadPng, RefusesABrokenFile) {
  const uint8_t pixel = 4;
  Bytes png = EncodeIndexedPng(&pixel, 1, 1);
  ASSERT_FALSE(png.empty());
  png[16 + 3] ^= 0x01;  // the width, under an unchanged checksum
  PngImage image;
  std::string error;
  EXPECT_FALSE(DecodePng(png, image, &error));
  EXPECT_FALSE(error.empty());
}

// GCC 12 at -O3 takes the vector's push_back and insert for overflows, which
// they are not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
// A palette file made here: 8 bits a pixel, the palette in another order than
// the game's and with one colour twice, so that the numbers cannot have been
// found again from the colours.
TEST(ReadPng, GivesThePaletteNumbersAsTheFileHasThem) {
  const Bytes palette = {9, 9, 9, 200, 100, 0, 9, 9, 9, 0, 0, 255, 30, 60, 90};
  const Bytes numbers = {4, 0, 2, 3, 1, 2, 2, 0};
  Bytes rows;
  for (int y = 0; y < 2; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), numbers.begin() + 4 * y, numbers.begin() + 4 * y + 4);
  }
  Bytes zlib(compressBound(rows.size()));
  uLongf size = zlib.size();
  ASSERT_EQ(compress(zlib.data(), &size, rows.data(), rows.size()), Z_OK);
  zlib.resize(size);
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Bytes& chunk : {Chunk("IHDR", {0, 0, 0, 4, 0, 0, 0, 2, 8, 3, 0, 0, 0}),
                             Chunk("PLTE", palette), Chunk("IDAT", zlib), Chunk("IEND", {})})
    file.insert(file.end(), chunk.begin(), chunk.end());

  PngImage image;
  std::string error;
  ASSERT_TRUE(DecodePng(file, image, &error)) << error;
  EXPECT_TRUE(image.indexed);
  EXPECT_EQ(image.palette, palette);
  EXPECT_EQ(image.indices, numbers);
  Bytes rgb;
  for (uint8_t n : numbers)
    rgb.insert(rgb.end(), palette.begin() + 3 * n, palette.begin() + 3 * n + 3);
  EXPECT_EQ(image.rgb, rgb);
}
END_QUIET_GCC12_LIBRARY_COPIES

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
