// The end-to-end test's eyes and hands on the X display: it finds the game's
// window, reads its pixels back, compares them with a replay's PNG, closes the
// window the way a window manager does, and times what the benchmarks ask for
// (the first frame, a key's way to the screen).
//
//   window-probe find TITLE [SECONDS]            prints the window's id (its name is
//                                                 TITLE, or TITLE and a space and more)
//   window-probe size WID                         prints "WIDTH HEIGHT"
//   window-probe grab WID OUT.png                 the window as an indexed PNG
//   window-probe cells WID SCALE X Y DX DY COLUMNS ROWS
//                                                 the colour numbers (hex digits) at the
//                                                 canvas points X+DX*c, Y+DY*r, a row a line
//   window-probe extent WID                       "X Y WIDTH HEIGHT" of what is not black,
//                                                 and how many pixels lie outside the palette
//   window-probe still WID SECONDS                waits until two reads 0.5 s apart agree
//   window-probe compare WID EXPECTED.png SCALE X Y [DIFF.png]
//   window-probe await WID EXPECTED.png SCALE X Y SECONDS [OUT]
//                                                 waits for the window to show it, still
//   window-probe close WID                        WM_DELETE_WINDOW, as a close button
//   window-probe first-frame TITLE PROGRAM [ARGS]  ms from start to a painted window
//                                                 (XDamage; no polling)
//   window-probe tone FILE RATE                   a raw 16-bit mono recording:
//                                                 "START_MS LENGTH_MS HZ"
//   window-probe key-latency WID KEYSYM COUNT    ms from an XTest key to the window's
//                                                 damage (XDamage): "MEDIAN P90 MAX"
//   window-probe pace WID SKIP SECONDS            the window's presents (XDamage) for SECONDS
//                                                 after SKIP, and the period between them by
//                                                 least squares: "PRESENTS PERIOD_MS"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/select.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "files/png.h"
#include "pc/palette.h"
#include "support/png_read.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Right after a client of Xvfb dies, the next connection is sometimes reset;
// the one after it goes through.
Display* OpenDisplayOrDie() {
  Display* display = nullptr;
  for (int attempt = 0; attempt < 20 && !display; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    display = XOpenDisplay(nullptr);
  }
  if (!display) {
    std::fprintf(stderr, "window-probe: cannot open display '%s'\n",
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    std::exit(3);
  }
  return display;
}

// X errors (a window that went away while we looked) end the probe quietly
// with a failure instead of Xlib's default abort.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

std::string WindowName(Display* display, Window window) {
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 256, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
    return name;
  }
  char* plain = nullptr;
  if (XFetchName(display, window, &plain) && plain) {
    name = plain;
    XFree(plain);
  }
  return name;
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// A window is the game's when its name is the title asked for, or that title
// followed by a space and more (the game's version: "Snake 1.0").
bool TitleMatches(const std::string& name, const std::string& title) {
  return name == title || (name.size() > title.size() &&
                           name.compare(0, title.size(), title) == 0 && name[title.size()] == ' ');
}

std::optional<Window> FindByName(Display* display, Window under, const std::string& title) {
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    if (TitleMatches(WindowName(display, children[i]), title) && Viewable(display, children[i]))
      found = children[i];
    else
      found = FindByName(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

// The window's pixels as RGB triples, read through shared memory when the
// server offers it (fast enough to poll every millisecond or two).
class WindowReader {
 public:
  WindowReader(Display* display, Window window) : display_(display), window_(window) {}
  // Only this part of the window is read (a width of 0: all of it).
  void Limit(int x, int y, int width, int height) { region_ = {x, y, width, height}; }

  // Whether the pixels differ from `before`, which then holds them.
  bool Changed(std::vector<uint8_t>& before) {
    int width, height;
    XImage* image = Fetch(width, height);
    if (!image) return false;
    const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    const bool changed =
        before.size() != size || std::memcmp(before.data(), image->data, size) != 0;
    if (changed) before.assign(image->data, image->data + size);
    Done(image);
    return changed;
  }
  ~WindowReader() { Release(); }

  // The pixels as RGB triples.
  bool Read(int& width, int& height, std::vector<uint8_t>& rgb) {
    XImage* image = Fetch(width, height);
    if (!image) return false;
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    auto shiftOf = [](unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
      }
      return shift;
    };
    const int rs = shiftOf(image->red_mask), gs = shiftOf(image->green_mask),
              bs = shiftOf(image->blue_mask);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* out =
            &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) *
                 3];
        out[0] = static_cast<uint8_t>((pixel & image->red_mask) >> rs);
        out[1] = static_cast<uint8_t>((pixel & image->green_mask) >> gs);
        out[2] = static_cast<uint8_t>((pixel & image->blue_mask) >> bs);
      }
    Done(image);
    return true;
  }

  // The pixels as the server holds them: enough to see whether they changed.
  bool ReadRaw(std::vector<uint8_t>& raw) {
    int width, height;
    XImage* image = Fetch(width, height);
    if (!image) return false;
    raw.assign(image->data, image->data + static_cast<size_t>(image->bytes_per_line) *
                                              static_cast<size_t>(height));
    Done(image);
    return true;
  }

 private:
  struct Region {
    int x, y, width, height;
  };

  XImage* Fetch(int& width, int& height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) return nullptr;
    Region region{0, 0, attributes.width, attributes.height};
    if (region_.width > 0) region = region_;
    width = region.width;
    height = region.height;
    if (UseShm(attributes, region))
      return XShmGetImage(display_, window_, shmImage_, region.x, region.y, AllPlanes) ? shmImage_
                                                                                       : nullptr;
    return XGetImage(display_, window_, region.x, region.y, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), AllPlanes, ZPixmap);
  }
  void Done(XImage* image) {
    if (image != shmImage_) XDestroyImage(image);
  }

  bool UseShm(const XWindowAttributes& attributes, const Region& region) {
    if (!XShmQueryExtension(display_)) return false;
    if (shmImage_ && shmImage_->width == region.width && shmImage_->height == region.height)
      return true;
    Release();
    shmImage_ = XShmCreateImage(
        display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
        &shmInfo_, static_cast<unsigned>(region.width), static_cast<unsigned>(region.height));
    if (!shmImage_) return false;
    shmInfo_.shmid = shmget(
        IPC_PRIVATE,
        static_cast<size_t>(shmImage_->bytes_per_line) * static_cast<size_t>(shmImage_->height),
        IPC_CREAT | 0600);
    shmInfo_.shmaddr = shmImage_->data = static_cast<char*>(shmat(shmInfo_.shmid, nullptr, 0));
    shmInfo_.readOnly = False;
    XShmAttach(display_, &shmInfo_);
    XSync(display_, False);
    shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
    return true;
  }
  void Release() {
    if (!shmImage_) return;
    XShmDetach(display_, &shmInfo_);
    XDestroyImage(shmImage_);
    shmdt(shmInfo_.shmaddr);
    shmImage_ = nullptr;
  }

  Display* display_;
  Window window_;
  Region region_{0, 0, 0, 0};
  XImage* shmImage_ = nullptr;
  XShmSegmentInfo shmInfo_{};
};

// The palette number of an RGB colour, or -1 for a colour the game never shows.
int PaletteIndex(const uint8_t* rgb) {
  for (size_t n = 0; n < snake::kPalette.size(); ++n)
    if (snake::kPalette[n].r == rgb[0] && snake::kPalette[n].g == rgb[1] &&
        snake::kPalette[n].b == rgb[2])
      return static_cast<int>(n);
  return -1;
}

Window ParseWindow(const char* text) {
  return static_cast<Window>(std::strtoul(text, nullptr, 0));
}

int Find(Display* display, const std::string& title, double seconds) {
  const auto start = Clock::now();
  for (;;) {
    if (auto window = FindByName(display, DefaultRootWindow(display), title)) {
      std::printf("%lu\n", *window);
      return 0;
    }
    if (MillisecondsSince(start) > seconds * 1000) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int Size(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 1;
  std::printf("%d %d\n", attributes.width, attributes.height);
  return 0;
}

int Grab(Display* display, Window window, const std::string& path) {
  WindowReader reader(display, window);
  int width, height;
  std::vector<uint8_t> rgb;
  if (!reader.Read(width, height, rgb)) return 1;
  std::vector<uint8_t> indices(static_cast<size_t>(width) * static_cast<size_t>(height));
  size_t strange = 0;
  for (size_t i = 0; i < indices.size(); ++i) {
    const int n = PaletteIndex(&rgb[i * 3]);
    if (n < 0) ++strange;
    // Shown in light magenta, which the checked screens do not use.
    indices[i] = static_cast<uint8_t>(n < 0 ? 13 : n);
  }
  if (!snake::WriteIndexedPng(path, indices.data(), width, height)) return 1;
  if (strange) {
    std::fprintf(stderr, "window-probe: %zu pixels outside the palette\n", strange);
    return 2;
  }
  return 0;
}

// A grid of canvas points read back from the window: enough to follow what
// moves on a board without knowing where the program put it.
int Cells(Display* display, Window window, int scale, const int grid[6]) {
  WindowReader reader(display, window);
  int width, height;
  std::vector<uint8_t> rgb;
  if (!reader.Read(width, height, rgb)) return 1;
  const auto [x0, y0, dx, dy, columns, rows] =
      std::tuple{grid[0], grid[1], grid[2], grid[3], grid[4], grid[5]};
  for (int r = 0; r < rows; ++r) {
    std::string line;
    for (int c = 0; c < columns; ++c) {
      const int x = (x0 + dx * c) * scale, y = (y0 + dy * r) * scale;
      int n = -1;
      if (x >= 0 && y >= 0 && x < width && y < height)
        n = PaletteIndex(&rgb[static_cast<size_t>(y * width + x) * 3]);
      line += n < 0 ? '?' : "0123456789abcdef"[n];
    }
    std::printf("%s\n", line.c_str());
  }
  return 0;
}

// Where the picture lies in the window (the bounds of every pixel that is not
// black), and how many of its pixels are mixed colours, outside the palette.
int Extent(Display* display, Window window) {
  WindowReader reader(display, window);
  int width, height;
  std::vector<uint8_t> rgb;
  if (!reader.Read(width, height, rgb)) return 1;
  int left = width, top = height, right = -1, bottom = -1;
  size_t mixed = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = &rgb[static_cast<size_t>(y * width + x) * 3];
      if (pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      if (PaletteIndex(pixel) < 0) ++mixed;
    }
  if (right < 0) {
    std::printf("0 0 0 0 0\n");
    return 0;
  }
  std::printf("%d %d %d %d %zu\n", left, top, right - left + 1, bottom - top + 1, mixed);
  return 0;
}

int Still(Display* display, Window window, double seconds) {
  WindowReader reader(display, window);
  const auto start = Clock::now();
  std::vector<uint8_t> previous, current;
  if (!reader.ReadRaw(previous)) return 1;
  while (MillisecondsSince(start) < seconds * 1000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!reader.ReadRaw(current)) return 1;
    if (current == previous) return 0;
    previous.swap(current);
  }
  std::fprintf(stderr, "window-probe: the window kept changing for %.0f s\n", seconds);
  return 1;
}

// Every window pixel against the canvas it should show: the canvas pixel under
// it at the given scale and offset, black around the canvas. The number of
// pixels that differ, or -1 when the window cannot be read.
long WrongPixels(WindowReader& reader, const snake::testing::PngImage& expected, int scale,
                 int left, int top, std::vector<uint8_t>* diff, std::vector<uint8_t>* shown,
                 int* shownWidth, int* shownHeight) {
  int width, height;
  std::vector<uint8_t> rgb;
  if (!reader.Read(width, height, rgb)) return -1;
  if (diff) diff->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (shown) shown->assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  if (shownWidth) *shownWidth = width;
  if (shownHeight) *shownHeight = height;
  long wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int cx = x - left, cy = y - top;
      int want = 0;
      if (cx >= 0 && cy >= 0 && cx < expected.width * scale && cy < expected.height * scale)
        want =
            expected.indices[static_cast<size_t>(cy / scale) * static_cast<size_t>(expected.width) +
                             static_cast<size_t>(cx / scale)];
      const size_t at =
          static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      const int got = PaletteIndex(&rgb[at * 3]);
      if (shown) (*shown)[at] = static_cast<uint8_t>(got < 0 ? 13 : got);
      if (got != want) {
        ++wrong;
        if (diff) (*diff)[at] = 12;
      }
    }
  return wrong;
}

bool LoadExpected(const std::string& path, snake::testing::PngImage& expected) {
  std::string error;
  if (!snake::testing::ReadPng(path, expected, &error) || !expected.indexed) {
    std::fprintf(stderr, "window-probe: %s: %s\n", path.c_str(),
                 error.empty() ? "not an indexed PNG" : error.c_str());
    return false;
  }
  return true;
}

int Compare(Display* display, Window window, const std::string& expectedPath, int scale, int left,
            int top, const char* diffPath) {
  snake::testing::PngImage expected;
  if (!LoadExpected(expectedPath, expected)) return 3;
  WindowReader reader(display, window);
  std::vector<uint8_t> diff;
  int width = 0, height = 0;
  const long wrong =
      WrongPixels(reader, expected, scale, left, top, &diff, nullptr, &width, &height);
  if (wrong < 0) return 3;
  std::printf("%dx%d window, %ld pixels differ\n", width, height, wrong);
  if (wrong && diffPath) snake::WriteIndexedPng(diffPath, diff.data(), width, height);
  return wrong ? 1 : 0;
}

// Waits until the window shows the expected canvas and still shows it half a
// second later. On a timeout, what the window showed last and where it
// differed go to OUT-shown.png and OUT-diff.png.
int Await(Display* display, Window window, const std::string& expectedPath, int scale, int left,
          int top, double seconds, const char* out) {
  snake::testing::PngImage expected;
  if (!LoadExpected(expectedPath, expected)) return 3;
  WindowReader reader(display, window);
  const auto start = Clock::now();
  std::optional<Clock::time_point> matchedSince;
  std::vector<uint8_t> diff, shown;
  int width = 0, height = 0;
  long wrong = -1;
  while (MillisecondsSince(start) < seconds * 1000) {
    wrong = WrongPixels(reader, expected, scale, left, top, &diff, &shown, &width, &height);
    if (wrong < 0) return 3;
    if (wrong > 0) {
      matchedSince.reset();
    } else if (!matchedSince) {
      matchedSince = Clock::now();
    } else if (MillisecondsSince(*matchedSince) >= 500) {
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::fprintf(stderr,
               "window-probe: after %.0f s the window does not show %s: %ld pixels differ\n",
               seconds, expectedPath.c_str(), wrong);
  if (out && width > 0) {
    snake::WriteIndexedPng(std::string(out) + "-shown.png", shown.data(), width, height);
    snake::WriteIndexedPng(std::string(out) + "-diff.png", diff.data(), width, height);
  }
  return 1;
}

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  if (!XSendEvent(display, window, False, NoEventMask, &event)) return 1;
  XSync(display, False);
  return 0;
}

// Black is pixel value 0 on the true-colour visuals the test runs on.
bool AllBlack(const std::vector<uint8_t>& raw) {
  return std::all_of(raw.begin(), raw.end(), [](uint8_t v) { return v == 0; });
}

// From the start of the program to its window standing on the screen painted
// black (the empty canvas), as one sees it: the root behind Xvfb's windows is
// not black, so an unpainted window does not count.
// Waits up to `milliseconds` for an event from the server without polling it:
// the connection is waited on, and the events it brings are looked at.
bool NextEvent(Display* display, XEvent& event, double milliseconds) {
  const auto start = Clock::now();
  for (;;) {
    if (XPending(display)) {
      XNextEvent(display, &event);
      return true;
    }
    const double left = milliseconds - MillisecondsSince(start);
    if (left <= 0) return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    timeval timeout{static_cast<time_t>(left / 1000),
                    static_cast<suseconds_t>(std::fmod(left, 1000.0) * 1000)};
    select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
  }
}

struct DamageWatch {
  int eventBase = 0, errorBase = 0;
  bool Start(Display* display) {
    if (XDamageQueryExtension(display, &eventBase, &errorBase)) return true;
    std::fprintf(stderr, "window-probe: the server has no DAMAGE extension\n");
    return false;
  }
  bool IsDamage(const XEvent& event) const { return event.type == eventBase + XDamageNotify; }
};

// From the start of the program to its window's first painted frame (all
// black, as both the game and the bare window open). The server is not
// polled: the window's map is awaited as an event, then its damage; the
// pixels are read once after the map and once after each damage.
int FirstFrame(Display* display, const std::string& title, char** command) {
  DamageWatch damage;
  if (!damage.Start(display)) return 3;
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    _exit(127);
  }
  double painted = -1;
  std::optional<Window> window;
  Damage watch = 0;
  XEvent event;
  auto paintedNow = [&] {
    WindowReader reader(display, *window);
    std::vector<uint8_t> raw;
    return reader.ReadRaw(raw) && AllBlack(raw);
  };
  while (painted < 0 && NextEvent(display, event, 20000 - MillisecondsSince(start))) {
    if (!window && event.type == MapNotify &&
        TitleMatches(WindowName(display, event.xmap.window), title)) {
      window = event.xmap.window;
      watch = XDamageCreate(display, *window, XDamageReportNonEmpty);
      XSync(display, False);
      if (paintedNow()) painted = MillisecondsSince(start);
    } else if (window && damage.IsDamage(event)) {
      const double at = MillisecondsSince(start);
      XDamageSubtract(display, watch, None, None);
      if (paintedNow()) painted = at;
    }
  }
  kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (painted < 0) return 1;
  std::printf("%.1f\n", painted);
  return 0;
}

// The key goes in through XTest, as a keyboard's would; the time runs until
// the server reports the window damaged by the program's answer. Nothing is
// polled; each key waits for the one before to be answered, then a little.
// XTest is what xdotool types with.
int KeyLatency(Display* display, Window window, const std::string& keysym, int count) {
  int xtestEvent, xtestError, major, minor;
  if (!XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
    std::fprintf(stderr, "window-probe: the display has no XTest\n");
    return 3;
  }
  DamageWatch damage;
  if (!damage.Start(display)) return 3;
  const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym.c_str()));
  const Damage watch = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  std::vector<double> delays;
  XEvent event;
  for (int i = 0; i < count; ++i) {
    // What was damaged before the key does not count.
    XDamageSubtract(display, watch, None, None);
    XSync(display, False);
    while (XPending(display)) XNextEvent(display, &event);
    const auto start = Clock::now();
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    double seen = -1;
    while (seen < 0 && NextEvent(display, event, 2000 - MillisecondsSince(start)))
      if (damage.IsDamage(event)) seen = MillisecondsSince(start);
    if (seen < 0) {
      std::fprintf(stderr, "window-probe: no change after %s\n", keysym.c_str());
      return 1;
    }
    delays.push_back(seen);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  std::sort(delays.begin(), delays.end());
  std::printf("%.2f %.2f %.2f\n", delays[delays.size() / 2],
              delays[static_cast<size_t>(static_cast<double>(delays.size()) * 0.9)], delays.back());
  return 0;
}

// The pace of what the window shows: the time of each present (the damage
// that comes within a few milliseconds as one), and the period that fits
// them best. A game's step is one present, so the period is the step's.
int Pace(Display* display, Window window, double skip, double seconds) {
  DamageWatch damage;
  if (!damage.Start(display)) return 3;
  const Damage watch = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  const auto start = Clock::now();
  std::vector<double> presents;
  XEvent event;
  for (;;) {
    const double left = skip * 1000 + seconds * 1000 - MillisecondsSince(start);
    if (left <= 0 || !NextEvent(display, event, left)) break;
    if (!damage.IsDamage(event)) continue;
    const double at = MillisecondsSince(start);
    XDamageSubtract(display, watch, None, None);
    if (at < skip * 1000) continue;
    if (presents.empty() || at - presents.back() > 4) presents.push_back(at);
  }
  if (presents.size() < 3) {
    std::fprintf(stderr, "window-probe: %zu presents in %.1f s\n", presents.size(), seconds);
    return 1;
  }
  // t(i) = a + period * i
  const double n = static_cast<double>(presents.size());
  double sumI = 0, sumT = 0, sumII = 0, sumIT = 0;
  for (size_t i = 0; i < presents.size(); ++i) {
    const double x = static_cast<double>(i);
    sumI += x;
    sumT += presents[i];
    sumII += x * x;
    sumIT += x * presents[i];
  }
  const double period = (n * sumIT - sumI * sumT) / (n * sumII - sumI * sumI);
  std::printf("%zu %.3f\n", presents.size(), period);
  return 0;
}

// What SDL's disk audio driver recorded of a tone: when it starts (from the
// start of the recording), how long it sounds and its pitch from its rising
// edges.
int Tone(const std::string& path, int rate) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 1;
  std::vector<int16_t> samples;
  int16_t sample;
  while (std::fread(&sample, sizeof sample, 1, file) == 1) samples.push_back(sample);
  std::fclose(file);
  long first = -1, last = -1, edges = 0, firstEdge = -1, lastEdge = -1;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (first < 0) first = static_cast<long>(i);
    last = static_cast<long>(i);
    if (i > 0 && samples[i - 1] < 0 && samples[i] > 0) {
      if (firstEdge < 0) firstEdge = static_cast<long>(i);
      lastEdge = static_cast<long>(i);
      ++edges;
    }
  }
  if (first < 0 || edges < 2) {
    std::printf("silent\n");
    return 1;
  }
  std::printf("%.1f %.1f %.1f\n", 1000.0 * static_cast<double>(first) / rate,
              1000.0 * static_cast<double>(last - first + 1) / rate,
              static_cast<double>(edges - 1) * rate / static_cast<double>(lastEdge - firstEdge));

  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: see the head of tests/e2e/window_probe.cpp\n");
    return 64;
  }
  const std::string verb = argv[1];
  if (verb == "tone" && argc == 4) return Tone(argv[2], std::atoi(argv[3]));
  Display* display = OpenDisplayOrDie();
  XSetErrorHandler(IgnoreErrors);
  if (verb == "find") return Find(display, argv[2], argc > 3 ? std::atof(argv[3]) : 0);
  if (verb == "size") return Size(display, ParseWindow(argv[2]));
  if (verb == "grab" && argc == 4) return Grab(display, ParseWindow(argv[2]), argv[3]);
  if (verb == "cells" && argc == 10) {
    int grid[6];
    for (int i = 0; i < 6; ++i) grid[i] = std::atoi(argv[4 + i]);
    return Cells(display, ParseWindow(argv[2]), std::atoi(argv[3]), grid);
  }
  if (verb == "extent" && argc == 3) return Extent(display, ParseWindow(argv[2]));
  if (verb == "still" && argc == 4) return Still(display, ParseWindow(argv[2]), std::atof(argv[3]));
  if (verb == "compare" && argc >= 7)
    return Compare(display, ParseWindow(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                   std::atoi(argv[6]), argc > 7 ? argv[7] : nullptr);
  if (verb == "await" && argc >= 8)
    return Await(display, ParseWindow(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                 std::atoi(argv[6]), std::atof(argv[7]), argc > 8 ? argv[8] : nullptr);
  if (verb == "close") return Close(display, ParseWindow(argv[2]));
  if (verb == "first-frame" && argc >= 4) return FirstFrame(display, argv[2], argv + 3);
  if (verb == "pace" && argc == 5)
    return Pace(display, ParseWindow(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
  if (verb == "key-latency" && argc == 5)
    return KeyLatency(display, ParseWindow(argv[2]), argv[3], std::atoi(argv[4]));
  std::fprintf(stderr, "window-probe: bad command '%s'\n", verb.c_str());
  return 64;
}
