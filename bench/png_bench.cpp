// Cost of one screenshot: the replay tool and the tests write one PNG per
// checked frame, so encoding must stay far below a frame's time and the files
// small enough to keep many of them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/canvas.h"
#include "platform/png.h"
#include "program/board.h"
#include "program/game_state.h"

namespace {

using snake::kCanvasHeight;
using snake::kCanvasWidth;

// A game screen drawn by the game's own primitives: the board, a snake, food
// and the side texts.
std::vector<uint8_t> GameScreen() {
  snake::OpenCanvas(true);
  snake::BuildCellOrigins();
  snake::DrawBoard();
  for (int column = 3; column <= 17; ++column) snake::PaintBlock(column, 6, 0);
  snake::PaintEye(17, 6, 4);
  snake::PaintBlock(20, 9, 6);
  snake::SetColor(6);
  snake::OutTextXY(20, 100, "LEVEL");
  snake::OutTextXY(555, 100, "POINTS");
  snake::SetColor(15);
  snake::OutTextXY(20, 115, "Normal");
  snake::OutTextXY(568, 115, "96");
  snake::SetColor(14);
  snake::OutTextXY(199, 350, "Press Esc for exit to local menu");
  return {snake::TheCanvas.pixels.begin(), snake::TheCanvas.pixels.end()};
}

std::vector<uint8_t> Noise() {
  std::vector<uint8_t> frame(kCanvasWidth * kCanvasHeight);
  std::mt19937 random(7);
  for (uint8_t& p : frame) p = static_cast<uint8_t>(random() % 16);
  return frame;
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& frame) {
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

void BM_EncodeGameScreen(benchmark::State& state) {
  Encode(state, GameScreen());
}
void BM_EncodeBlackScreen(benchmark::State& state) {
  Encode(state, std::vector<uint8_t>(kCanvasWidth * kCanvasHeight, 0));
}
// The worst case: no runs and no repeats, so every block is stored.
void BM_EncodeNoise(benchmark::State& state) {
  Encode(state, Noise());
}

BENCHMARK(BM_EncodeGameScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBlackScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeNoise)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
