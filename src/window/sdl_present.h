// Showing the canvas in the window: its colour numbers converted through the
// palette and scaled straight into the window's surface, centred on black, in
// one pass. The scale is a whole number, or in full screen (when asked to
// fill the screen) "sharp": each canvas pixel a block of the same width and
// height, where a block's edge that falls inside a screen pixel mixes the two
// colours by how much of that pixel each covers, so that edges are soft by at
// most one pixel. Only the parts that changed since the last present are
// converted and sent: the areas the drawing changed since the last present
// (the canvas keeps them), with the mixed pixels round them; nothing is
// compared.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pc/canvas.h"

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

// Where the picture of the canvas lies on a surface of width x height: at the
// largest whole-number scale, centred (as PlaceCanvas), or, to fill it, as
// tall as the surface (as wide, on a surface narrower than 4:3) and centred.
// A surface smaller than the canvas always gets the whole number 1.
struct PictureRect {
  int x, y, w, h;
};
PictureRect PlacePicture(int width, int height, bool fill);

// The one mapping from canvas to picture, along one axis: canvas pixels
// [first, first + count) of `canvasSize` show in picture pixels [first, end)
// of `pictureSize`, the mixed pixels at either edge included.
struct Span {
  int first, end;
};
Span PictureSpan(int first, int count, int canvasSize, int pictureSize);

// The sharp scale along one axis, one entry per picture pixel: the canvas
// pixel it shows, mixed with the next one by nextWeight / kMixWhole (0: not
// at all). The picture is at least as large as the canvas.
constexpr int kMixWhole = 256;
struct AxisSample {
  int source, nextWeight;
};
std::vector<AxisSample> SharpAxis(int canvasSize, int pictureSize);

// Where an area of the canvas lands in the surface when the picture lies at
// `picture`, not yet cut to the surface: PictureSpan along both axes.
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
  PictureRect Picture() const { return picture_; }

 private:
  void Convert(const uint8_t* pixels, const CanvasArea& area);
  void ConvertSharp(const uint8_t* pixels, const CanvasArea& area);
  void FillBorders();
  const uint32_t* SharpRow(const uint8_t* pixels, int row, int keep, Span columns, Span sources);

  SDL_Surface* surface_ = nullptr;
  bool attachedAfresh_ = false;
  bool fill_ = false;
  bool sharp_ = false;  // the picture is not a whole-number multiple
  std::array<uint32_t, 16> mapped_{};
  PictureRect picture_{0, 0, kCanvasWidth, kCanvasHeight};
  int scale_ = 1;  // of a whole-number picture
  std::vector<uint8_t> row_;
  // The sharp scale: the samples of each axis, and two canvas rows scaled
  // across (the two that a picture row mixes), with the row each one holds.
  std::vector<AxisSample> across_, down_;
  // Every two palette colours mixed at each weight that occurs across, a
  // block of 16 x 16 per weight; for each picture column, where its weight's
  // block starts (-1: not mixed).
  std::vector<uint32_t> pairMixes_;
  std::vector<int> acrossBlock_;
  std::array<std::vector<uint32_t>, 2> sharpRows_;
  std::array<int, 2> sharpRowOf_{-1, -1};
};

}  // namespace snake
