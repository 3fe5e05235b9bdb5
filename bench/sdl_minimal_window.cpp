// The least a window of ours can cost: it opens the window as the game does
// (same hints, same scale), shows a 640x480 canvas through the same presenter
// and then only waits for events. bench/window_bench.sh measures it beside
// the game, so the game's figures can be read against what SDL and the X
// server cost anyway.
//
//   sdl_minimal_window            a key press flips a block of the canvas
//   sdl_minimal_window --animate  also moves a 14x14 cell every 0.1 s, as a
//                                 game at "Normal" steps its snake
#include <SDL.h>

#include <array>
#include <cstring>

#include "platform/canvas.h"
#include "platform/sdl_present.h"

namespace {

using snake::kCanvasHeight;
using snake::kCanvasWidth;

std::array<uint8_t, kCanvasWidth * kCanvasHeight> canvas{};

void Block(int x, int y, int size, uint8_t colour) {
  for (int row = y; row < y + size; ++row)
    std::memset(&canvas[row * kCanvasWidth + x], colour, size);
}

}  // namespace

int main(int argc, char** argv) {
  const bool animate = argc > 1 && std::strcmp(argv[1], "--animate") == 0;
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{0, 0, kCanvasWidth, kCanvasHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = snake::LargestScale(usable.w, usable.h);
  SDL_Window* window =
      SDL_CreateWindow("Minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kCanvasWidth * scale, kCanvasHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!window) return 1;
  snake::Presenter presenter;
  presenter.Present(window, canvas.data(), true);

  int step = 0;
  bool flipped = false;
  Uint32 nextStep = SDL_GetTicks() + 100;
  for (;;) {
    SDL_Event event;
    const int timeout = animate ? static_cast<int>(nextStep - SDL_GetTicks()) : -1;
    const bool got = SDL_WaitEventTimeout(&event, animate && timeout < 0 ? 0 : timeout);
    bool whole = false;
    bool changed = false;
    if (got) {
      if (event.type == SDL_QUIT) break;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) break;
        flipped = !flipped;
        Block(300, 200, 40, flipped ? 15 : 0);
        changed = true;
      }
      if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) presenter.Invalidate();
        whole = changed = true;
      }
    }
    if (animate && SDL_TICKS_PASSED(SDL_GetTicks(), nextStep)) {
      // A head moves on along a row of 24 cells; the cell it left goes white.
      Block(141 + 15 * (step % 24), 101, 14, 15);
      ++step;
      Block(141 + 15 * (step % 24), 101, 14, 2);
      nextStep += 100;
      changed = true;
    }
    if (changed) presenter.Present(window, canvas.data(), whole);
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
