// The bare window the benchmarks measure the game against. It shares no code
// with the game: its own 640x480 canvas of 16 colour numbers, its own palette
// conversion and whole-number scale into an SDL window surface, and presents
// of just the 8x8 cell that changed. bench/window_bench.sh runs it beside the
// game, so the game's figures read against what SDL and the X server cost
// anyway.
//
//   bare_window              waits for events; a key press flips a cell
//   bare_window --step MS    also moves a cell along a row every MS ms
//   bare_window --whole MS   the same, but every present converts and sends
//                            the whole window
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCell = 8;

// The sixteen colours of a VGA text palette.
constexpr uint8_t kRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

struct Bare {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  std::vector<uint8_t> canvas = std::vector<uint8_t>(kWidth * kHeight, 0);
  uint32_t mapped[16] = {};
  int scale = 1, left = 0, top = 0;

  bool Fetch() {
    surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4) return false;
    for (int c = 0; c < 16; ++c)
      mapped[c] = SDL_MapRGB(surface->format, kRgb[c][0], kRgb[c][1], kRgb[c][2]);
    scale = std::max(1, std::min(surface->w / kWidth, surface->h / kHeight));
    left = (surface->w - kWidth * scale) / 2;
    top = (surface->h - kHeight * scale) / 2;
    return true;
  }

  // Converts canvas pixels x..x+w, y..y+h (inside the canvas and, here, the
  // surface) and sends them.
  void Show(int x, int y, int w, int h) {
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const size_t bytes = static_cast<size_t>(w * scale) * sizeof(uint32_t);
    for (int cy = y; cy < y + h; ++cy) {
      // The row once, then copied to the scale - 1 rows under it.
      uint8_t* first = base + (top + cy * scale) * surface->pitch + (left + x * scale) * 4;
      auto* out = reinterpret_cast<uint32_t*>(first);
      const uint8_t* in = &canvas[static_cast<size_t>(cy * kWidth + x)];
      for (int cx = 0; cx < w; ++cx) {
        const uint32_t value = mapped[in[cx]];
        for (int j = 0; j < scale; ++j) *out++ = value;
      }
      for (int k = 1; k < scale; ++k) std::memcpy(first + k * surface->pitch, first, bytes);
    }
    SDL_Rect rect{left + x * scale, top + y * scale, w * scale, h * scale};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }

  void ShowAll() {
    SDL_FillRect(surface, nullptr, 0);
    Show(0, 0, kWidth, kHeight);
  }

  void Cell(int x, int y, uint8_t colour) {
    for (int row = y; row < y + kCell; ++row)
      std::memset(&canvas[static_cast<size_t>(row * kWidth + x)], colour, kCell);
  }
};

}  // namespace

int main(int argc, char** argv) {
  int stepMs = 0;
  bool whole = false;
  if (argc > 2 && (std::strcmp(argv[1], "--step") == 0 || std::strcmp(argv[1], "--whole") == 0)) {
    stepMs = std::atoi(argv[2]);
    whole = std::strcmp(argv[1], "--whole") == 0;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{0, 0, kWidth, kHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
  Bare bare;
  bare.window = SDL_CreateWindow("Bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!bare.window || !bare.Fetch()) return 1;
  bare.ShowAll();

  int step = 0;
  bool flipped = false;
  Uint32 next = SDL_GetTicks() + static_cast<Uint32>(stepMs);
  for (;;) {
    int timeout = -1;
    if (stepMs > 0) {
      const auto left = static_cast<Sint32>(next - SDL_GetTicks());
      timeout = left > 0 ? left : 0;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      if (event.type == SDL_QUIT) break;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) break;
        flipped = !flipped;
        bare.Cell(320, 240, flipped ? 15 : 0);
        bare.Show(320, 240, kCell, kCell);
      }
      if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
        if (bare.Fetch()) bare.ShowAll();
      }
    }
    if (stepMs > 0 && SDL_TICKS_PASSED(SDL_GetTicks(), next)) {
      // A cell moves on along a row of 40; the one it left goes white.
      const int from = 160 + kCell * (step % 40);
      bare.Cell(from, 100, 15);
      ++step;
      const int to = 160 + kCell * (step % 40);
      bare.Cell(to, 100, 2);
      if (whole) {
        bare.Show(0, 0, kWidth, kHeight);
      } else {
        bare.Show(from, 100, kCell, kCell);
        bare.Show(to, 100, kCell, kCell);
      }
      next += static_cast<Uint32>(stepMs);
    }
  }
  SDL_DestroyWindow(bare.window);
  SDL_Quit();
  return 0;
}
