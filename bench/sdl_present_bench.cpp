// Cost of one present into a full-screen window, in both of full screen's
// scales: the sharp scale that fills the screen's height, beside the
// whole-number scale, on a laptop's 1366x768 and on 1920x1080. Two kinds of
// present: all of a game screen (after a switch or an expose), and what one
// step of the snake changes (its head and tail cells). A present is all of
// it: the drawing into the window's surface and SDL_UpdateWindowSurfaceRects
// sending it to the X server (DISPLAY, a screen of 1920x1080 or more).
// Figures only. bench/present_bench.sh runs it under callgrind for the
// instructions of one present of each kind, beside the bare window's.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "pc/canvas.h"
#include "pc/palette.h"
#include "program/board.h"
#include "window/sdl_present.h"

namespace {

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

// One present, out of line so that bench/present_bench.sh can count its
// instructions under callgrind apart from the benchmark's setup.
__attribute__((noinline)) bool PresentOnce(snake::Presenter& presenter, SDL_Window* window,
                                           const uint8_t* pixels,
                                           const snake::ChangedAreas& changed, bool whole) {
  return presenter.Present(window, pixels, changed, whole);
}

// The screen pixels a present of `changed` sends, with the picture at `picture`.
int64_t PixelsSent(const snake::PictureRect& picture, const snake::ChangedAreas& changed) {
  int64_t sent = 0;
  for (int i = 0; i < changed.count; ++i) {
    const snake::PictureRect rect =
        snake::AreaOnScreen(picture, changed.areas[static_cast<size_t>(i)]);
    sent += int64_t{rect.w} * rect.h;
  }
  return sent;
}

struct WindowCloser {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// args: screen width, height, fill (1) or whole numbers (0), whole presents (1)
// or a step's (0).
void Present(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool fill = state.range(2) != 0;
  const bool whole = state.range(3) != 0;
  // The whole screen, as full screen has it.
  std::unique_ptr<SDL_Window, WindowCloser> window(
      SDL_CreateWindow("present bench", 0, 0, width, height, SDL_WINDOW_BORDERLESS));
  if (!window) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  snake::Presenter presenter;
  presenter.SetFill(fill);
  // What one step changes, presented back and forth: the snake's tail cell
  // and the cell its head moves into.
  snake::ChangedAreas step;
  const std::vector<uint8_t> after = StepScreen(8, step);
  const std::vector<uint8_t> before = GameScreen(8);
  if (!presenter.Present(window.get(), before.data(), {}, true)) {
    state.SkipWithError("no window surface");
    return;
  }
  bool odd = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        PresentOnce(presenter, window.get(), (odd ? before : after).data(), step, whole));
    odd = !odd;
  }
  const snake::PictureRect picture = presenter.Picture();
  state.counters["picture_w"] = picture.w;
  state.counters["picture_h"] = picture.h;
  state.counters["px_sent"] =
      static_cast<double>(whole ? int64_t{width} * height : PixelsSent(picture, step));
}

void Screens(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "fill", "all"});
  for (const auto& [w, h] : {std::pair{1366, 768}, {1920, 1080}})
    for (int all : {1, 0})
      for (int fill : {0, 1}) b->Args({w, h, fill, all});
}

BENCHMARK(Present)->Apply(Screens)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "sdl_present_bench: no display: %s\n", SDL_GetError());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
