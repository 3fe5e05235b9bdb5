// Showing the canvas in the window: the host core's picture scaler draws
// into the window's surface, converted through the palette in the surface's
// own format, and only the parts it drew are sent to the screen.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "host/picture_scale.h"
#include "host/picture_scaler.h"
#include "pc/canvas.h"

namespace snake {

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

// Where an area of the canvas lands in the surface when the picture lies at
// `picture`, not yet cut to the surface.
SDL_Rect SurfaceRect(const PictureRect& picture, const CanvasArea& area);

class Presenter {
 public:
  // The window's surface is gone after a resize: fetch it again, and draw
  // everything, borders included, at the next present.
  void Invalidate() { surface_ = nullptr; }
  // Fill the surface (full screen) rather than keep to whole numbers; takes
  // effect at the next surface attached.
  void SetFill(bool fill) { fill_ = fill; }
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
  // Where the canvas is drawn on the attached surface.
  PictureRect Picture() const { return scaler_.Picture(); }

 private:
  SDL_Surface* surface_ = nullptr;
  bool fill_ = false;
  PictureScaler scaler_;
};

}  // namespace snake
