// The bare window the benchmarks measure the game against. It shares no code
// with the game: its own 640x480 canvas of 16 colour numbers, its own palette
// conversion and whole-number scale into an SDL window surface, and presents
// of just the parts that changed. bench/window_bench.sh runs it beside the
// game, so the game's figures read against what SDL and the X server cost
// anyway. Like the game, it stands still while it does not have the focus,
// so that the two can take turns in one run.
//
// Its title is "Bare" and its options.
//
//   bare_window              waits for events; a key press flips an 8x8 cell;
//                            an expose presents the whole window
//   bare_window --step MS    also a step of a snake every MS ms: the tail's
//                            cell (14x14) and the head's (the cell, the joint
//                            and the eye it leaves behind: 23x15) change, and
//                            one present sends both, as the game's step does
//   bare_window --cell MS    a step every MS ms that changes one 8x8 cell
//   bare_window --whole MS   a step every MS ms that converts and sends the
//                            whole window
//   bare_window --wipe       a row drawn every 3 ms from top to bottom and
//                            round again, presented once a display frame, as
//                            the game's screen wipe
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The sixteen colours of a VGA text palette.
constexpr uint8_t kRgb[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

struct Area {
  int x, y, w, h;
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

  // Converts canvas pixels of the area (inside the canvas and, here, the
  // surface): each row once, then copied to the scale - 1 rows under it.
  void Convert(const Area& area) {
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const size_t bytes = static_cast<size_t>(area.w * scale) * sizeof(uint32_t);
    for (int cy = area.y; cy < area.y + area.h; ++cy) {
      uint8_t* first = base + (top + cy * scale) * surface->pitch + (left + area.x * scale) * 4;
      auto* out = reinterpret_cast<uint32_t*>(first);
      const uint8_t* in = &canvas[static_cast<size_t>(cy * kWidth + area.x)];
      for (int cx = 0; cx < area.w; ++cx) {
        const uint32_t value = mapped[in[cx]];
        for (int j = 0; j < scale; ++j) *out++ = value;
      }
      for (int k = 1; k < scale; ++k) std::memcpy(first + k * surface->pitch, first, bytes);
    }
  }

  // One present of up to two areas: converted, then sent in one call. Kept
  // out of line so that callgrind counts it as the game's present is counted.
  __attribute__((noinline)) void Present(const Area* areas, int count) {
    SDL_Rect rects[2];
    for (int i = 0; i < count; ++i) {
      Convert(areas[i]);
      rects[i] = {left + areas[i].x * scale, top + areas[i].y * scale, areas[i].w * scale,
                  areas[i].h * scale};
    }
    SDL_UpdateWindowSurfaceRects(window, rects, count);
  }

  void PresentAll() {
    SDL_FillRect(surface, nullptr, 0);
    const Area all{0, 0, kWidth, kHeight};
    Present(&all, 1);
  }

  void Paint(const Area& area, uint8_t colour) {
    for (int row = area.y; row < area.y + area.h; ++row)
      std::memset(&canvas[static_cast<size_t>(row * kWidth + area.x)], colour,
                  static_cast<size_t>(area.w));
  }
};

enum class Mode { Idle, Step, Cell, Whole, Wipe };

// A snake's step along a row of 30 cells of 15 pixels: the tail's cell turns
// white, the head's goes on one cell.
void Step(Bare& bare, Mode mode, int step) {
  const int tail = 100 + 15 * (step % 30), head = 100 + 15 * ((step + 5) % 30);
  if (mode == Mode::Cell) {
    const Area cell{tail, 100, 8, 8};
    bare.Paint(cell, step % 2 ? 15 : 2);
    bare.Present(&cell, 1);
    return;
  }
  const Area areas[2] = {{tail, 100, 14, 14}, {head - 9, 99, 23, 15}};
  bare.Paint(areas[0], 15);
  bare.Paint(areas[1], 0);
  bare.Paint({head, 100, 14, 14}, 2);
  if (mode == Mode::Whole)
    bare.PresentAll();
  else
    bare.Present(areas, 2);
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Idle;
  double stepMs = 0;
  if (argc > 1) {
    const char* name = argv[1];
    if (std::strcmp(name, "--wipe") == 0) {
      mode = Mode::Wipe;
      stepMs = 3;
    } else if (argc > 2) {
      stepMs = std::atof(argv[2]);
      if (std::strcmp(name, "--step") == 0) mode = Mode::Step;
      if (std::strcmp(name, "--cell") == 0) mode = Mode::Cell;
      if (std::strcmp(name, "--whole") == 0) mode = Mode::Whole;
    }
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Rect usable{0, 0, kWidth, kHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
  // "Bare" and the options, so that a run of several tells them apart.
  std::string title = "Bare";
  for (int i = 1; i < argc; ++i) title += std::string(" ") + argv[i];
  Bare bare;
  bare.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
  if (!bare.window || !bare.Fetch()) return 1;
  bare.PresentAll();

  // Deadlines follow one another on the high-resolution counter; a wait
  // lasts until the next one, rounded up to SDL's milliseconds so that it
  // never wakes early to spin.
  const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  const auto stepTicks = static_cast<uint64_t>(stepMs * ticksPerMs);
  const auto frameTicks = static_cast<uint64_t>(1000.0 / 60.0 * ticksPerMs);
  uint64_t next = SDL_GetPerformanceCounter() + stepTicks;
  uint64_t nextFrame = 0;
  bool focused = (SDL_GetWindowFlags(bare.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  bool flipped = false;
  int step = 0;
  int wipeRow = 0, wipeShown = 0;
  for (;;) {
    int timeout = -1;
    if (mode != Mode::Idle && focused) {
      const uint64_t now = SDL_GetPerformanceCounter();
      timeout =
          next > now
              ? static_cast<int>((static_cast<double>(next - now) + ticksPerMs - 1) / ticksPerMs)
              : 0;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout)) {
      if (event.type == SDL_QUIT) break;
      if (event.type == SDL_KEYDOWN) {
        if (event.key.keysym.sym == SDLK_ESCAPE) break;
        flipped = !flipped;
        const Area cell{320, 240, 8, 8};
        bare.Paint(cell, flipped ? 15 : 0);
        bare.Present(&cell, 1);
      }
      if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (bare.Fetch()) bare.PresentAll();
            break;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            // Time went on without it: it starts again from now.
            focused = true;
            next = SDL_GetPerformanceCounter() + stepTicks;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focused = false;
            break;
          default:
            break;
        }
      }
    }
    if (mode == Mode::Idle || !focused || SDL_GetPerformanceCounter() < next) continue;
    next += stepTicks;
    if (mode != Mode::Wipe) {
      Step(bare, mode, step++);
      continue;
    }
    // The wipe: a row every 3 ms, in black and then in white, and what was
    // drawn since the last present sent once a display frame.
    bare.Paint({0, wipeRow, kWidth, 1}, (step / kHeight) % 2 ? 15 : 0);
    ++step;
    wipeRow = (wipeRow + 1) % kHeight;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now < nextFrame && wipeRow != 0) continue;
    const int end = wipeRow == 0 ? kHeight : wipeRow;
    const Area band{0, wipeShown, kWidth, end - wipeShown};
    bare.Present(&band, 1);
    wipeShown = wipeRow;
    nextFrame = now + frameTicks;
  }
  SDL_DestroyWindow(bare.window);
  SDL_Quit();
  return 0;
}
