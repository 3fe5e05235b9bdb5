// The canvas drawn onto a screen's pixels: its colour numbers converted
// through a palette already in the screen's pixel format, and scaled by the
// rule of picture_scale.h, in one pass. Only the areas that changed since the
// last drawing are converted (the canvas keeps them), with the mixed pixels
// round them; nothing is compared. The window draws into its SDL surface, the
// page into the RGBA image it puts on its canvas.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/picture_scale.h"
#include "pc/canvas.h"

namespace snake {

// A screen's pixels in memory: rows of `pitch` bytes, each pixel 2, 3 or 4
// bytes wide, as the screen's format holds them.
struct ScreenPixels {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0, bytesPerPixel = 4;
};

// Where an area of the canvas lands on the screen when the picture lies at
// `picture`, not yet cut to the screen: PictureSpan along both axes.
PictureRect AreaOnScreen(const PictureRect& picture, const CanvasArea& area);

class PictureScaler {
 public:
  // Drawing goes to `screen` from now on, in full at first. `palette` holds
  // the sixteen colours in the screen's format, `black` the colour round the
  // picture. To `fill` the screen the picture is scaled sharp, which needs
  // 32-bit pixels whose channels are whole bytes (`canMix`); otherwise, and
  // on a screen where the fill comes to a whole number, it keeps to whole
  // numbers.
  void Attach(const ScreenPixels& screen, const std::array<uint32_t, 16>& palette, uint32_t black,
              bool fill);

  // The parts of the screen a drawing changed, one for each area.
  struct Sent {
    std::array<PictureRect, kChangedAreasKept> rects{};
    int count = 0;
  };
  // Draws the areas of the canvas (all of it, borders included, when
  // `whole`) onto the screen.
  Sent Draw(const uint8_t* pixels, const ChangedAreas& changed, bool whole);
  // Where the canvas is drawn on the screen.
  PictureRect Picture() const { return picture_; }

 private:
  void Convert(const uint8_t* pixels, const CanvasArea& area);
  void ConvertSharp(const uint8_t* pixels, const CanvasArea& area);
  void FillBorders();
  void ScaleAcross(const uint8_t* pixels, int row, Span columns, Span sources, uint32_t* out) const;
  // Canvas row `row` scaled across, when one of the two rows kept holds it.
  const uint32_t* KeptSharpRow(int row) const;
  const uint32_t* SharpRow(const uint8_t* pixels, int row, int keep, Span columns, Span sources);

  ScreenPixels screen_;
  bool attachedAfresh_ = false;
  bool sharp_ = false;  // the picture is not a whole-number multiple
  std::array<uint32_t, 16> mapped_{};
  uint32_t black_ = 0;
  PictureRect picture_{0, 0, kCanvasWidth, kCanvasHeight};
  int scale_ = 1;  // of a whole-number picture
  // The sharp scale: the samples of each axis, and two canvas rows scaled
  // across (the two that a picture row mixes), with the row each one holds.
  std::vector<AxisSample> across_, down_;
  // Every two palette colours mixed at each weight that occurs across, a
  // block of 16 x 16 per weight; for each picture column, where its weight's
  // block starts (-1: not mixed).
  std::vector<uint32_t> pairMixes_;
  std::vector<int> acrossBlock_;
  // For each canvas column, the first picture column that no longer shows it
  // alone.
  std::vector<int> runEnd_;
  std::array<std::vector<uint32_t>, 2> sharpRows_;
  std::array<int, 2> sharpRowOf_{-1, -1};
  // For each canvas row an area shows, the first of the rows above it that
  // agree with it there.
  std::vector<int> runFirst_;
};

}  // namespace snake
