// Where the canvas lies on a screen, and how it is scaled there: the one rule
// of the window and the page. At the largest whole-number scale that fits,
// centred on black; or, to fill the screen, "sharp": each canvas pixel a
// block of the same width and height, where a block's edge that falls inside
// a screen pixel mixes the two colours by how much of that pixel each covers,
// so that edges are soft by at most one pixel.
#pragma once

#include <vector>

namespace snake {

// The largest whole-number scale at which the canvas fits into width x height;
// 1 when it does not fit at all.
int LargestScale(int width, int height);

// Where the canvas lies in a screen of width x height: at the largest scale,
// centred (negative offsets when the screen is smaller than the canvas).
struct CanvasPlacement {
  int scale, x, y;
};
CanvasPlacement PlaceCanvas(int width, int height);

// A rectangle of screen pixels, [x, x + w) x [y, y + h).
struct PictureRect {
  int x, y, w, h;
};

// Where the picture of the canvas lies on a screen of width x height: at the
// largest whole-number scale, centred (as PlaceCanvas), or, to fill it, as
// tall as the screen (as wide, on a screen narrower than 4:3) and centred.
// A screen smaller than the canvas always gets the whole number 1.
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

}  // namespace snake
