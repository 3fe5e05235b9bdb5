// Cost of one present into a full-screen surface, in both of full screen's
// scales: the sharp scale that fills the screen's height, beside the
// whole-number scale, on a laptop's 1366x768 and on 1920x1080. Two kinds of
// present: all of a game screen (after a switch or an expose), and what one
// step of the snake changes (its head and tail cells). Figures only; the
// window's SDL_UpdateWindowSurfaceRects comes on top of both alike.
// bench/present_bench.sh runs it under callgrind for the instructions of one
// present of each kind.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/canvas.h"
#include "pc/palette.h"
#include "program/board.h"
#include "window/sdl_present.h"

namespace {

using snake::kCanvasHeight;
using snake::kCanvasWidth;

// A game screen drawn by the game's own primitives, with the snake at
// `column`: a present from one to the next is one step of the snake.
std::vector<uint8_t> GameScreen(int column) {
  snake::OpenCanvas(true);
  snake::BuildCellOrigins();
  snake::DrawBoard();
  for (int c = column - 4; c <= column; ++c) snake::PaintBlock(c, 6, 0);
  snake::PaintEye(column, 6, 4);
  snake::PaintBlock(20, 9, 6);
  snake::SetColor(14);
  snake::OutTextXY(199, 350, "Press Esc for exit to local menu");
  return {snake::TheCanvas.pixels.begin(), snake::TheCanvas.pixels.end()};
}

// One step of the snake drawn as the game draws it, from the screen with its
// head at `column` to the one with its head a cell further right: the canvas
// after it, and the areas the canvas kept of what changed.
std::vector<uint8_t> StepScreen(int column, snake::ChangedAreas& changed) {
  GameScreen(column);
  snake::TakeChangedAreas();
  snake::PaintBlock(column - 4, 6, snake::White);
  snake::PaintEye(column, 6, snake::Black);
  snake::PaintBlock(column + 1, 6, snake::Black);
  snake::PaintEye(column + 1, 6, snake::Red);
  snake::PaintJoint(column + 1, 6, 1, snake::Black);
  changed = snake::TakeChangedAreas();
  return {snake::TheCanvas.pixels.begin(), snake::TheCanvas.pixels.end()};
}

// One present's drawing, out of line so that bench/present_bench.sh can count
// its instructions under callgrind apart from the benchmark's setup.
__attribute__((noinline)) snake::Presenter::Sent DrawOnce(snake::Presenter& presenter,
                                                          const uint8_t* pixels,
                                                          const snake::ChangedAreas& changed,
                                                          bool whole) {
  return presenter.Draw(pixels, changed, whole);
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};

// args: screen width, height, fill (1) or whole numbers (0), whole presents (1)
// or a step's (0).
void Present(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool fill = state.range(2) != 0;
  const bool whole = state.range(3) != 0;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
  snake::Presenter presenter;
  presenter.SetFill(fill);
  presenter.Attach(surface.get());
  // What one step changes, presented back and forth: the snake's tail cell
  // and the cell its head moves into.
  snake::ChangedAreas step;
  const std::vector<uint8_t> after = StepScreen(8, step);
  const std::vector<uint8_t> before = GameScreen(8);
  presenter.Draw(before.data(), {}, true);
  bool odd = false;
  int64_t sent = 0;
  for (auto _ : state) {
    const snake::Presenter::Sent drawn =
        DrawOnce(presenter, (odd ? before : after).data(), step, whole);
    for (int i = 0; i < drawn.count; ++i) {
      const SDL_Rect& rect = drawn.rects[static_cast<size_t>(i)];
      sent += int64_t{rect.w} * rect.h;
    }
    odd = !odd;
    benchmark::DoNotOptimize(surface->pixels);
  }
  const snake::PictureRect picture = presenter.Picture();
  state.counters["picture_w"] = picture.w;
  state.counters["picture_h"] = picture.h;
  state.counters["px_sent"] =
      benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}

void Screens(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "fill", "all"});
  for (const auto& [w, h] : {std::pair{1366, 768}, {1920, 1080}})
    for (int all : {1, 0})
      for (int fill : {0, 1}) b->Args({w, h, fill, all});
}

BENCHMARK(Present)->Apply(Screens)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
