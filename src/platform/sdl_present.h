// Showing the canvas in the window: its colour numbers converted through the
// palette and scaled by a whole number straight into the window's surface,
// centred on black, in one pass. Only the areas the drawing changed since the
// last present (the canvas keeps them) are converted and sent; nothing is
// compared.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"

namespace snake {

// The largest whole-number scale at which the canvas fits into width x height;
// 1 when it does not fit at all.
int LargestScale(int width, int height);

// Where the canvas lies in a window of width x height: at the largest scale,
// centred (negative offsets when the window is smaller than the canvas).
struct CanvasPlacement {
  int scale, x, y;
};
CanvasPlacement PlaceCanvas(int width, int height);

// Where the window opens on a desktop whose usable part is `usable`, with a
// window manager's frame of these sizes round it (all 0 before it is known):
// at the largest scale at which the canvas and the title bar above it fit,
// the frame centred on the desktop where there is room for all of it. x and y
// are those of the window's inside, as SDL places windows.
struct WindowFrame {
  int top, left, bottom, right;
};
struct WindowPlacement {
  int scale, x, y;
};
WindowPlacement PlaceWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            WindowFrame frame);

// Where an area of the canvas lands in the window's surface at this placement,
// not yet cut to the surface: every canvas pixel a scale x scale square.
SDL_Rect SurfaceRect(const CanvasPlacement& placement, const CanvasArea& area);

class Presenter {
 public:
  // The window's surface is gone after a resize: fetch it again, and draw
  // everything, borders included, at the next present.
  void Invalidate() { surface_ = nullptr; }
  // Shows `changed`, the areas of the canvas that changed since the last
  // present (all of it, borders included, when `whole`), in the window; false
  // when the window has no surface to draw on.
  bool Present(SDL_Window* window, const uint8_t* pixels, const ChangedAreas& changed, bool whole);

  // The two halves of a present, apart for the tests: drawing goes to this
  // surface from now on, in full at first.
  void Attach(SDL_Surface* surface);
  // The parts of the surface a drawing changed, one for each area.
  struct Sent {
    std::array<SDL_Rect, kChangedAreasKept> rects{};
    int count = 0;
  };
  // Draws the areas of the canvas (all of it when `whole`) into the surface.
  Sent Draw(const uint8_t* pixels, const ChangedAreas& changed, bool whole);

 private:
  void Convert(const uint8_t* pixels, const CanvasArea& area);

  SDL_Surface* surface_ = nullptr;
  bool attachedAfresh_ = false;
  std::array<uint32_t, 16> mapped_{};
  CanvasPlacement placement_{1, 0, 0};
  std::vector<uint8_t> row_;
};

}  // namespace snake
