// The bare window the benchmarks measure the game against: the least that an
// SDL2 window can do for the same work. It shares no code with the game: its
// own 640x480 canvas of 16 colour numbers, its own palette conversion into an
// SDL window surface at a whole-number scale fixed when it is compiled (one
// program for each scale the benchmarks need, chosen at the start), presents
// of just the parts that changed, at most once a display frame, and waits
// that read the display only when it sent something.
// bench/window_bench.sh runs it beside the game, so the game's figures read
// against what SDL and the X server cost anyway. Like the game, it stands
// still while it does not have the focus, so that the two can take turns in
// one run.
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
//   bare_window --wipe       a wipe: a row due every 3 ms from top to bottom
//                            and round again; once a display frame it wakes,
//                            paints the rows that are due and presents them
//   bare_window --presents N the step's present, then the whole window's, N
//                            times each as fast as it can, and ends: for
//                            bench/present_bench.sh to count under callgrind
//
// Before the mode: --scale 1 (the scale of a laptop's 1366x768; 2 otherwise)
// and --full-screen (the desktop's size, the canvas centred at that scale),
// or --size WxH for a window of that size.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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

template <int Scale>
struct Bare {
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  std::vector<uint8_t> canvas = std::vector<uint8_t>(kWidth * kHeight, 0);
  uint32_t mapped[16] = {};
  int left = 0, top = 0;

  bool Fetch() {
    surface = SDL_GetWindowSurface(window);
    if (!surface || surface->format->BytesPerPixel != 4 || surface->w < kWidth * Scale ||
        surface->h < kHeight * Scale)
      return false;
    for (int c = 0; c < 16; ++c)
      mapped[c] = SDL_MapRGB(surface->format, kRgb[c][0], kRgb[c][1], kRgb[c][2]);
    left = (surface->w - kWidth * Scale) / 2;
    top = (surface->h - kHeight * Scale) / 2;
    return true;
  }

  // Converts canvas pixels of the area (inside the canvas): each row once,
  // then copied to the Scale - 1 rows under it.
  void Convert(const Area& area) {
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const size_t bytes = static_cast<size_t>(area.w * Scale) * sizeof(uint32_t);
    for (int cy = area.y; cy < area.y + area.h; ++cy) {
      uint8_t* first = base + (top + cy * Scale) * surface->pitch + (left + area.x * Scale) * 4;
      auto* out = reinterpret_cast<uint32_t*>(first);
      const uint8_t* in = &canvas[static_cast<size_t>(cy * kWidth + area.x)];
      for (int cx = 0; cx < area.w; ++cx, out += Scale) {
        const uint32_t value = mapped[in[cx]];
        for (int j = 0; j < Scale; ++j) out[j] = value;
      }
      for (int k = 1; k < Scale; ++k) std::memcpy(first + k * surface->pitch, first, bytes);
    }
  }

  // The drawing of a present of up to two areas, and the present: drawn, then
  // sent in one call. Out of line so that callgrind counts them as the
  // game's are counted.
  __attribute__((noinline)) int Draw(const Area* areas, int count, SDL_Rect* rects) {
    for (int i = 0; i < count; ++i) {
      Convert(areas[i]);
      rects[i] = {left + areas[i].x * Scale, top + areas[i].y * Scale, areas[i].w * Scale,
                  areas[i].h * Scale};
    }
    return count;
  }
  __attribute__((noinline)) void Present(const Area* areas, int count) {
    SDL_Rect rects[2];
    SDL_UpdateWindowSurfaceRects(window, rects, Draw(areas, count, rects));
  }

  // All of it: the black round the canvas, then the canvas.
  __attribute__((noinline)) void PresentAll() {
    SDL_FillRect(surface, nullptr, 0);
    const Area all{0, 0, kWidth, kHeight};
    SDL_Rect rect;
    Draw(&all, 1, &rect);
    rect = {0, 0, surface->w, surface->h};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
  }

  void Paint(const Area& area, uint8_t colour) {
    for (int row = area.y; row < area.y + area.h; ++row)
      std::memset(&canvas[static_cast<size_t>(row * kWidth + area.x)], colour,
                  static_cast<size_t>(area.w));
  }
};

// The least a wait needs: on X11 it sleeps on the display's connection and
// has SDL read it only when the display sent something (SDL's own wait reads
// it twice before it sleeps and once after). Xlib is the one SDL loaded.
class Waiter {
 public:
  void Attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    queued_ = reinterpret_cast<Queued>(dlsym(xlib, "XEventsQueued"));
    display_ = info.info.x11.display;
  }
  // The next event, or none when `timeout` ms (for ever when negative) passed.
  bool Wait(SDL_Event* event, int timeout) {
    if (!queued_) return SDL_WaitEventTimeout(event, timeout) != 0;
    if (SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    // Flushed, and what was read already (a present waits for an answer).
    constexpr int kQueuedAfterFlush = 2;
    // A signal that ends the wait is seen by the pump: SDL turns SIGTERM into
    // a quit there.
    if (queued_(display_, kQueuedAfterFlush) == 0) {
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      if (poll(&connection, 1, timeout) == 0) return false;
    }
    SDL_PumpEvents();
    return SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  }

 private:
  using Queued = int (*)(Display*, int);
  Queued queued_ = nullptr;
  Display* display_ = nullptr;
};

enum class Mode { Idle, Step, Cell, Whole, Wipe, Presents };

struct Options {
  Mode mode = Mode::Idle;
  double stepMs = 0;
  int presents = 0;
  int scale = 2;
  bool fullScreen = false;
  int width = 0, height = 0;
};

// A snake's step along a row of 30 cells of 15 pixels: the tail's cell turns
// white, the head's goes on one cell.
template <int Scale>
void Step(Bare<Scale>& bare, Mode mode, int step) {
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

// The wipe's rows that are due by `now` (one every `rowTicks` from `start`),
// painted, and the band of them presented: in black and then in white.
template <int Scale>
void WipeTo(Bare<Scale>& bare, uint64_t start, uint64_t rowTicks, uint64_t now, int& painted) {
  const auto due = static_cast<int>((now - start) / rowTicks) + 1;
  int first = painted % kHeight;
  while (painted < due) {
    const int row = painted % kHeight;
    bare.Paint({0, row, kWidth, 1}, (painted / kHeight) % 2 ? 15 : 0);
    ++painted;
    if (row == kHeight - 1 || painted == due) {
      const Area band{0, first, kWidth, row + 1 - first};
      bare.Present(&band, 1);
      first = 0;
    }
  }
}

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--full-screen") options.fullScreen = true;
    if (name == "--wipe") options.mode = Mode::Wipe, options.stepMs = 3;
    if (i + 1 == argc) break;
    const char* value = argv[i + 1];
    if (name == "--scale") options.scale = std::atoi(value) == 1 ? 1 : 2;
    if (name == "--size") std::sscanf(value, "%dx%d", &options.width, &options.height);
    if (name == "--presents") options.mode = Mode::Presents, options.presents = std::atoi(value);
    if (name == "--step") options.mode = Mode::Step, options.stepMs = std::atof(value);
    if (name == "--cell") options.mode = Mode::Cell, options.stepMs = std::atof(value);
    if (name == "--whole") options.mode = Mode::Whole, options.stepMs = std::atof(value);
  }
  return options;
}

// The presents that bench/present_bench.sh counts: a step's back and forth,
// then the whole window.
template <int Scale>
void PresentAsFastAsItCan(Bare<Scale>& bare, int count) {
  for (int i = 0; i < count; ++i) Step(bare, Mode::Step, i % 2);
  for (int i = 0; i < count; ++i) bare.PresentAll();
}

template <int Scale>
int Run(const Options& options, const std::string& title) {
  const int width = options.width ? options.width : kWidth * Scale;
  const int height = options.height ? options.height : kHeight * Scale;
  Bare<Scale> bare;
  bare.window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       options.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE);
  if (!bare.window || !bare.Fetch()) return 1;
  Waiter waiter;
  waiter.Attach(bare.window);
  bare.PresentAll();
  if (options.mode == Mode::Presents) {
    PresentAsFastAsItCan(bare, options.presents);
    SDL_DestroyWindow(bare.window);
    return 0;
  }

  // Deadlines follow one another on the high-resolution counter; a wait
  // lasts until the next one, rounded up to SDL's milliseconds so that it
  // never wakes early to spin. A wipe's deadlines are display frames.
  const double ticksPerMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  const auto stepTicks = static_cast<uint64_t>(options.stepMs * ticksPerMs);
  const auto frameTicks = static_cast<uint64_t>(1000.0 / 60.0 * ticksPerMs);
  const bool wipe = options.mode == Mode::Wipe;
  const uint64_t everyTicks = wipe ? frameTicks : stepTicks;
  uint64_t start = SDL_GetPerformanceCounter();
  uint64_t next = start + everyTicks;
  bool focused = (SDL_GetWindowFlags(bare.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  bool flipped = false;
  int step = 0;
  for (;;) {
    int timeout = -1;
    if (options.mode != Mode::Idle && focused) {
      const uint64_t now = SDL_GetPerformanceCounter();
      timeout =
          next > now
              ? static_cast<int>((static_cast<double>(next - now) + ticksPerMs - 1) / ticksPerMs)
              : 0;
    }
    SDL_Event event;
    if (waiter.Wait(&event, timeout)) {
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
            start = SDL_GetPerformanceCounter() - static_cast<uint64_t>(step) * stepTicks;
            next = SDL_GetPerformanceCounter() + everyTicks;
            break;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            focused = false;
            break;
          default:
            break;
        }
      }
    }
    const uint64_t now = SDL_GetPerformanceCounter();
    if (options.mode == Mode::Idle || !focused || now < next) continue;
    next += everyTicks;
    if (wipe)
      WipeTo(bare, start, stepTicks, now, step);
    else
      Step(bare, options.mode, step++);
  }
  SDL_DestroyWindow(bare.window);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ReadOptions(argc, argv);
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland,KMSDRM");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  // "Bare" and the options, so that a run of several tells them apart.
  std::string title = "Bare";
  for (int i = 1; i < argc; ++i) title += std::string(" ") + argv[i];
  const int code = options.scale == 1 ? Run<1>(options, title) : Run<2>(options, title);
  SDL_Quit();
  return code;
}
