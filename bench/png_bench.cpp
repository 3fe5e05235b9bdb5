// Cost of one screenshot: the replay tool and the tests write one PNG per
// checked frame, so encoding must stay far below a frame's time and the files
// small enough to keep many of them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/canvas.h"
#include "platform/png.h"

namespace {

using snake::kCanvasHeight;
using snake::kCanvasWidth;

class Frame {
 public:
  Frame() : pixels_(kCanvasWidth * kCanvasHeight, 0) {}

  void Bar(int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) pixels_[y * kCanvasWidth + x] = colour;
  }

  void Frame3d(int x1, int y1, int x2, int y2, uint8_t colour) {
    Bar(x1, y1, x2, y1, colour);
    Bar(x1, y2, x2, y2, colour);
    Bar(x1, y1, x1, y2, colour);
    Bar(x2, y1, x2, y2, colour);
  }

  // Stands in for text: 8x8 cells of glyph-like bit patterns, which are the
  // least compressible part of a real screen.
  void Text(int x, int y, int characters, uint8_t colour, std::mt19937& random) {
    for (int c = 0; c < characters; ++c) {
      const uint32_t shape = random();
      for (int row = 0; row < 7; ++row) {
        const uint8_t bits = static_cast<uint8_t>((shape >> (row * 4)) * 0x5B) & 0x7E;
        for (int bit = 0; bit < 8; ++bit)
          if (bits & (0x80 >> bit)) pixels_[(y + row) * kCanvasWidth + x + c * 8 + bit] = colour;
      }
    }
  }

  // The hatched background of the playing field, an 8x8 fill pattern.
  void Pattern(int x1, int y1, int x2, int y2, uint8_t colour) {
    static constexpr uint8_t kRows[8] = {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00};
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (kRows[y % 8] & (0x80 >> (x % 8))) pixels_[y * kCanvasWidth + x] = colour;
  }

  const uint8_t* data() const { return pixels_.data(); }

 private:
  std::vector<uint8_t> pixels_;
};

Frame GameFrame() {
  Frame f;
  std::mt19937 random(1994);
  f.Bar(0, 0, 639, 23, 1);
  f.Text(16, 8, 30, 14, random);
  f.Text(400, 8, 24, 15, random);
  f.Frame3d(4, 28, 635, 455, 7);
  f.Frame3d(6, 30, 633, 453, 8);
  f.Pattern(8, 32, 631, 451, 8);
  // A snake of 10x10 segments winding over the field, a head and three fruits.
  int x = 40, y = 60;
  for (int s = 0; s < 90; ++s) {
    f.Bar(x, y, x + 9, y + 9, 2);
    f.Frame3d(x, y, x + 9, y + 9, 10);
    const int leg = s / 30;  // right, down, then back left
    x += leg == 0 ? 12 : leg == 2 ? -12 : 0;
    y += leg == 1 ? 12 : 0;
  }
  f.Bar(x, y, x + 9, y + 9, 14);
  for (int k = 0; k < 3; ++k) f.Bar(100 + 160 * k, 380 - 40 * k, 109 + 160 * k, 389 - 40 * k, 12);
  f.Bar(0, 460, 639, 479, 3);
  f.Text(8, 466, 78, 0, random);
  return f;
}

void BM_EncodeGameFrame(benchmark::State& state) {
  const Frame frame = GameFrame();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png =
        snake::EncodeIndexedPng(frame.data(), kCanvasWidth, kCanvasHeight);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EncodeGameFrame)->Unit(benchmark::kMillisecond);

void BM_EncodeBlackFrame(benchmark::State& state) {
  const std::vector<uint8_t> frame(kCanvasWidth * kCanvasHeight, 0);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png =
        snake::EncodeIndexedPng(frame.data(), kCanvasWidth, kCanvasHeight);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeBlackFrame)->Unit(benchmark::kMillisecond);

// The worst case: no runs and no repeats, so every block is stored.
void BM_EncodeNoiseFrame(benchmark::State& state) {
  std::vector<uint8_t> frame(kCanvasWidth * kCanvasHeight);
  std::mt19937 random(7);
  for (uint8_t& p : frame) p = static_cast<uint8_t>(random() % 16);
  size_t bytes = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> png =
        snake::EncodeIndexedPng(frame.data(), kCanvasWidth, kCanvasHeight);
    bytes = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeNoiseFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
