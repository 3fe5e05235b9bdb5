#include "host/picture_scale.h"

#include <algorithm>
#include <cstdint>

#include "pc/canvas.h"

namespace snake {

int LargestScale(int width, int height) {
  return std::max(1, std::min(width / kCanvasWidth, height / kCanvasHeight));
}

CanvasPlacement PlaceCanvas(int width, int height) {
  const int scale = LargestScale(width, height);
  return {scale, (width - kCanvasWidth * scale) / 2, (height - kCanvasHeight * scale) / 2};
}

PictureRect PlacePicture(int width, int height, bool fill) {
  if (!fill || width < kCanvasWidth || height < kCanvasHeight) {
    const CanvasPlacement at = PlaceCanvas(width, height);
    return {at.x, at.y, kCanvasWidth * at.scale, kCanvasHeight * at.scale};
  }
  // Rounded to the nearest pixel: the picture keeps the canvas's 4:3.
  int w = (height * kCanvasWidth + kCanvasHeight / 2) / kCanvasHeight;
  int h = height;
  if (w > width) {
    w = width;
    h = std::min(height, (width * kCanvasHeight + kCanvasWidth / 2) / kCanvasWidth);
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

Span PictureSpan(int first, int count, int canvasSize, int pictureSize) {
  // Picture pixel d covers [d, d + 1) and canvas pixel i covers
  // [i, i + 1) * pictureSize / canvasSize: d shows i when the two overlap.
  const int64_t picture = pictureSize, canvas = canvasSize;
  return {static_cast<int>(first * picture / canvas),
          static_cast<int>(((first + count) * picture + canvas - 1) / canvas)};
}

std::vector<AxisSample> SharpAxis(int canvasSize, int pictureSize) {
  std::vector<AxisSample> samples(static_cast<size_t>(pictureSize));
  const int64_t picture = pictureSize, canvas = canvasSize;
  for (int64_t d = 0; d < picture; ++d) {
    const int64_t source = d * canvas / picture;
    // How far picture pixel d reaches past the end of its canvas pixel, in
    // 1 / canvasSize of a picture pixel.
    const int64_t over = (d + 1) * canvas - (source + 1) * picture;
    const int64_t weight =
        over > 0 && source + 1 < canvas ? (over * kMixWhole + canvas / 2) / canvas : 0;
    samples[static_cast<size_t>(d)] = {static_cast<int>(source), static_cast<int>(weight)};
  }
  return samples;
}

}  // namespace snake
