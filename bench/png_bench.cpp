// Cost of one screenshot: the replay tool and the tests write one PNG per
// checked frame, so encoding must stay far below a frame's time and the files
// small enough to keep many of them. The screens are the README's pictures
// (docs/screens), read back with libpng and encoded again; beside the time
// per screen each row gives the size of the image data (IDAT) that the game
// writes now and the size in the committed file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "files/png.h"
#include "pc/canvas.h"
#include "support/png_read.h"

namespace {

using snake::kCanvasHeight;
using snake::kCanvasWidth;

// The bytes of every IDAT chunk together.
double IdatBytes(const std::vector<uint8_t>& png) {
  double total = 0;
  for (size_t pos = 8; pos + 8 <= png.size();) {
    const size_t length = size_t{png[pos]} << 24 | size_t{png[pos + 1]} << 16 |
                          size_t{png[pos + 2]} << 8 | size_t{png[pos + 3]};
    if (std::string(png.begin() + static_cast<long>(pos) + 4,
                    png.begin() + static_cast<long>(pos) + 8) == "IDAT")
      total += static_cast<double>(length);
    pos += 12 + length;
  }
  return total;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> png;
  for (auto _ : state) {
    png = snake::EncodeIndexedPng(frame.data(), kCanvasWidth, kCanvasHeight);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["png_bytes"] = static_cast<double>(png.size());
  state.counters["idat_bytes"] = IdatBytes(png);
}

void EncodeScreen(benchmark::State& state, const std::string& path) {
  snake::testing::PngImage image;
  std::string error;
  if (!snake::testing::ReadPng(path, image, &error) || image.width != kCanvasWidth ||
      image.height != kCanvasHeight) {
    state.SkipWithError((path + ": " + error).c_str());
    return;
  }
  Encode(state, image.indices);
  state.counters["committed_idat_bytes"] = IdatBytes(FileBytes(path));
}

void BM_EncodeBlackScreen(benchmark::State& state) {
  Encode(state, std::vector<uint8_t>(kCanvasWidth * kCanvasHeight, 0));
}
// The worst case: no runs and no repeats.
void BM_EncodeNoise(benchmark::State& state) {
  std::vector<uint8_t> frame(kCanvasWidth * kCanvasHeight);
  std::mt19937 random(7);
  for (uint8_t& p : frame) p = static_cast<uint8_t>(random() % 16);
  Encode(state, frame);
}

BENCHMARK(BM_EncodeBlackScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> screens;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(SNAKE_SOURCE_DIR) + "/docs/screens"))
    if (entry.path().extension() == ".png") screens.push_back(entry.path());
  std::sort(screens.begin(), screens.end());
  // The sizes exactly, before the timings round them.
  std::printf("%-16s %14s %14s\n", "screen", "committed IDAT", "encoded IDAT");
  for (const auto& screen : screens) {
    snake::testing::PngImage image;
    if (!snake::testing::ReadPng(screen.string(), image) || image.width != kCanvasWidth ||
        image.height != kCanvasHeight)
      continue;
    const std::vector<uint8_t> png =
        snake::EncodeIndexedPng(image.indices.data(), kCanvasWidth, kCanvasHeight);
    std::printf("%-16s %14.0f %14.0f\n", screen.stem().c_str(), IdatBytes(FileBytes(screen)),
                IdatBytes(png));
  }
  for (const auto& screen : screens)
    benchmark::RegisterBenchmark(("BM_EncodeScreen/" + screen.stem().string()).c_str(),
                                 EncodeScreen, screen.string())
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
