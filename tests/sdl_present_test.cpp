/*
 * Checks where the canvas is placed on a window or screen and which pixels a Presenter puts there,
 * at whole-number scales and at the sharp in-between scales used to fill a screen. The placement
 * tests are tables of sizes and expected rectangles. The drawing tests attach a Presenter to a
 * surface in memory, draw a canvas of palette indices, and read the surface back against a picture
 * worked out pixel by pixel from the canvas, the palette and the placement. The first draw after
 * attaching covers the whole surface; later ones cover only the areas passed in, unless a whole
 * draw is asked for.
 */
#include "window/sdl_present.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pc/palette.h"

namespace snake {
namespace {

// The scale is the largest whole number at which 640 x 480 fits both ways, and at least 1. For
// 3840 x 2160 the width would allow 6 but the height only 4, so it is 4; 1279 x 959 is one pixel
// short of 2 each way. Sizes below the canvas, even 0 x 0, still give 1.
TEST(SdlPresentTest, LargestScaleThatFits) {
  struct Case {
    int width, height, scale;
  } cases[] = {
      {640, 480, 1},   {1279, 959, 1},  {1280, 960, 2},  {1280, 1024, 2}, {1366, 768, 1},
      {1920, 1080, 2}, {1920, 1440, 3}, {2560, 1440, 3}, {3840, 2160, 4}, {1920, 1050, 2},
      {2000, 900, 1},  {320, 200, 1},   {0, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LargestScale(c.width, c.height), c.scale) << c.width << "x" << c.height;
}

// Half of what the scaled canvas leaves over goes to the left and the top: 3840 x 2160 at scale 4
// leaves 1280 and 240, so the corner is at 640, 120. An odd pixel goes to the right or the bottom,
// as 641 gives x = 0. A window of 600 x 400 is smaller than the canvas, and the corner lies
// outside it at -20, -40.
TEST(SdlPresentTest, CanvasIsCentred) {
  struct Case {
    int width, height, scale, x, y;
  } cases[] = {
      {1280, 960, 2, 0, 0},    {1280, 1024, 2, 0, 32}, {1920, 1080, 2, 320, 60},
      {641, 481, 1, 0, 0},     {643, 483, 1, 1, 1},    {3840, 2160, 4, 640, 120},
      {600, 400, 1, -20, -40},
  };
  for (const Case& c : cases) {
    const CanvasPlacement placement = PlaceCanvas(c.width, c.height);
    EXPECT_EQ(placement.scale, c.scale) << c.width << "x" << c.height;
    EXPECT_EQ(placement.x, c.x) << c.width << "x" << c.height;
    EXPECT_EQ(placement.y, c.y) << c.width << "x" << c.height;
  }
}

TEST(SdlPresentTest, WindowAndItsTitleBarFitTheDesktop) {
  struct Case {
    const char* what;
    // The part of the desktop that can be used; its corner need not be 0, 0, and the window's
    // place includes that offset.
    int x, y, width, height;
    // The first number is the frame's height above the window's content and the third its height
    // below; the second and fourth are its sides, equal in these rows.
    WindowFrame frame;
    // The place expected is that of the content, inside the frame. With 1920 x 1080 and a frame of
    // 30 above and 4 below, 1080 - 960 - 34 leaves 86; half of it, 43, lies above the frame, so
    // windowY is 30 + 43. For the scale only the top of the frame must fit: 60 + 960 is within
    // 1024, so scale 2 stays though the 10 below do not fit, but 25 + 1440 is more than 1440, so
    // scale 3 falls to 2.
    int scale, windowX, windowY;
  } cases[] = {
      {"no frame: centred", 0, 0, 1280, 1024, {0, 0, 0, 0}, 2, 0, 32},
      {"a frame with room: frame centred", 0, 0, 1920, 1080, {30, 2, 4, 2}, 2, 320, 30 + 43},
      {"a title bar that fits only at the top", 0, 0, 1280, 1024, {60, 1, 10, 1}, 2, 0, 60},
      {"a frame that just fits", 0, 0, 1280, 1024, {40, 1, 5, 1}, 2, 0, 40 + 9},
      {"no room for the title bar at scale 3", 0, 0, 2560, 1440, {25, 1, 1, 1}, 2, 640, 25 + 227},
      {"exactly scale 3 without a frame", 0, 0, 2560, 1440, {0, 0, 0, 0}, 3, 320, 0},
      {"a desktop beside a panel", 64, 27, 1856, 1053, {20, 1, 1, 1}, 2, 64 + 288, 27 + 20 + 36},
      {"a small desktop", 0, 0, 800, 600, {24, 4, 4, 4}, 1, 80, 24 + 46},
  };
  for (const Case& c : cases) {
    const WindowPlacement place = PlaceWindow(c.x, c.y, c.width, c.height, c.frame);
    EXPECT_EQ(place.scale, c.scale) << c.what;
    EXPECT_EQ(place.x, c.windowX) << c.what;
    EXPECT_EQ(place.y, c.windowY) << c.what;
  }
}

using Pixels = std::vector<uint8_t>;

// One byte per pixel, a palette index, row after row without padding; index 0 is black.
Pixels Blank() {
  return Pixels(kCanvasWidth * kCanvasHeight, 0);
}

// The caller keeps x and y inside the canvas: nothing is checked, and an x of 640 would land at
// the start of the next row.
void Set(Pixels& pixels, int x, int y, uint8_t colour) {
  pixels[static_cast<size_t>(y * kCanvasWidth + x)] = colour;
}

// Area and result are in different units: the area in canvas pixels, the rectangle in surface
// pixels with the picture's corner added. At scale 2 and y = 32, canvas row 200 starts at 32 +
// 400. At 1.6, canvas column 1 covers 1.6 .. 3.2 and so touches picture columns 1, 2 and 3, giving
// a width of 3; row 0 covers 0 .. 1.6 and gives a height of 2.
TEST(SdlPresentTest, CanvasAreaLandsScaledAtThePlacement) {
  struct Case {
    PictureRect picture;
    CanvasArea area;
    SDL_Rect rect;
  } cases[] = {
      // Whole numbers: every canvas pixel a scale x scale square.
      {{0, 0, 640, 480}, {10, 20, 8, 8}, {10, 20, 8, 8}},
      {{0, 32, 1280, 960}, {100, 200, 2, 2}, {200, 432, 4, 4}},
      {{320, 60, 1920, 1440}, {0, 0, 640, 480}, {320, 60, 1920, 1440}},
      {{-20, -40, 640, 480}, {5, 7, 1, 3}, {-15, -33, 1, 3}},
      {{640, 120, 2560, 1920}, {639, 479, 1, 1}, {640 + 2556, 120 + 1916, 4, 4}},
      // Sharp: the picture pixels that show any of the area, mixed ones too.
      {{171, 0, 1024, 768}, {1, 0, 1, 1}, {171 + 1, 0, 3, 2}},
      {{171, 0, 1024, 768}, {0, 0, 640, 480}, {171, 0, 1024, 768}},
      {{240, 0, 1440, 1080}, {100, 200, 15, 15}, {240 + 225, 450, 34, 34}},
  };
  for (const Case& c : cases) {
    const SDL_Rect rect = SurfaceRect(c.picture, c.area);
    EXPECT_EQ(rect.x, c.rect.x) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.y, c.rect.y) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.w, c.rect.w) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.h, c.rect.h) << c.area.x << "," << c.area.y;
  }
}

// The areas keep the order of the list, which the rectangles sent are later checked by. The list
// must fit in the areas member, as no bound is checked here.
ChangedAreas Areas(std::initializer_list<CanvasArea> list) {
  ChangedAreas changed;
  for (const CanvasArea& area : list) changed.areas[static_cast<size_t>(changed.count++)] = area;
  return changed;
}

// SDL allocates the surface together with its pixels, so it must be given back through
// SDL_FreeSurface and not deleted.
struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// SDL takes the depth from the format, so 0 is passed for it. The result is null when SDL cannot
// make the surface.
Surface MakeSurface(int width, int height, Uint32 format) {
  return Surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 0, format));
}

// Rows are found by the pitch, which is in bytes and may be more than width times pixel size. The
// caller keeps x and y on the surface.
Rgb PixelAt(SDL_Surface* surface, int x, int y) {
  const int bytes = surface->format->BytesPerPixel;
  const auto* at = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes;
  Uint32 value = 0;
  switch (bytes) {
    case 4:
      value = *reinterpret_cast<const Uint32*>(at);
      break;
    case 2:
      value = *reinterpret_cast<const Uint16*>(at);
      break;
    case 3:
      // No integer type is three bytes wide, so the value is joined byte by byte, the lowest
      // first, as a little-endian machine stores it.
      value = at[0] | at[1] << 8 | at[2] << 16;
      break;
    default:
      value = at[0];
      break;
  }
  // SDL_GetRGB widens short channels to eight bits, so colours from surfaces of different formats
  // can be compared as Rgb.
  Rgb rgb;
  SDL_GetRGB(value, surface->format, &rgb.r, &rgb.g, &rgb.b);
  return rgb;
}

bool Same(Rgb a, Rgb b) {
  return a.r == b.r && a.g == b.g && a.b == b.b;
}

// A colour as a surface of this format can hold it (16-bit ones lose bits).
Rgb AsStored(const SDL_PixelFormat* format, Rgb rgb) {
  Rgb out;
  SDL_GetRGB(SDL_MapRGB(format, rgb.r, rgb.g, rgb.b), format, &out.r, &out.g, &out.b);
  return out;
}

// A canvas with every colour in it, in bands, and a pixel at each corner.
Pixels Pattern() {
  // Bands are 7 pixels wide and 5 high, and a step to the next band changes the index by one, so a
  // picture shifted or scaled wrongly disagrees along the band edges.
  Pixels pixels = Blank();
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      Set(pixels, x, y, static_cast<uint8_t>((x / 7 + y / 5) % 16));
  // Without these two the corners would hold 0 and 10, the colours of their bands. A corner colour
  // of its own shows a picture that is off by one pixel at the edge.
  Set(pixels, 0, 0, 15);
  Set(pixels, 639, 479, 14);
  return pixels;
}

// Every surface pixel: the canvas pixel under it at the placement, or black.
int WrongPixels(SDL_Surface* surface, const Pixels& canvas) {
  // The reference uses the whole-number placement, so this count is meant only for pictures drawn
  // at such a scale. On a 1280 x 1024 surface, pixel 200, 432 lies 200, 400 into the picture,
  // which at scale 2 is canvas pixel 100, 200.
  const CanvasPlacement at = PlaceCanvas(surface->w, surface->h);
  int wrong = 0;
  for (int y = 0; y < surface->h; ++y)
    for (int x = 0; x < surface->w; ++x) {
      const int cx = x - at.x, cy = y - at.y;
      Rgb want{0, 0, 0};
      // The signs are tested before the division, because -1 / 2 is 0 in C++ and a border pixel
      // would pass for canvas column 0.
      if (cx >= 0 && cy >= 0 && cx < kCanvasWidth * at.scale && cy < kCanvasHeight * at.scale)
        want =
            kPalette[canvas[static_cast<size_t>((cy / at.scale) * kCanvasWidth + cx / at.scale)]];
      // The wanted colour takes the same trip through the surface's format, or on RGB565 correct
      // pixels would be counted as wrong.
      if (!Same(PixelAt(surface, x, y), AsStored(surface->format, want))) ++wrong;
    }
  return wrong;
}

// The sizes cover scales 1, 2, 3 and 5, uneven borders (1925 - 1280 leaves 645, so 322 on the left
// and 323 on the right) and a surface smaller than the canvas; the formats cover two, three and
// four bytes per pixel.
TEST(SdlPresentTest, DrawsTheCanvasScaledAndCentredOnBlack) {
  struct Case {
    int width, height;
    Uint32 format;
  } cases[] = {
      {1280, 1024, SDL_PIXELFORMAT_RGB888}, {1280, 960, SDL_PIXELFORMAT_ARGB8888},
      {1925, 1083, SDL_PIXELFORMAT_BGR888}, {2600, 1500, SDL_PIXELFORMAT_RGB888},
      {3200, 2400, SDL_PIXELFORMAT_RGB888}, {700, 500, SDL_PIXELFORMAT_RGB565},
      {645, 490, SDL_PIXELFORMAT_RGB24},    {600, 400, SDL_PIXELFORMAT_RGB888},
  };
  const Pixels canvas = Pattern();
  for (const Case& c : cases) {
    Surface surface = MakeSurface(c.width, c.height, c.format);
    ASSERT_TRUE(surface) << SDL_GetError();
    // Stale content in the borders must not stay.
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    // The presenter is handed a bare pointer while the surface remains owned here. Declared after
    // the surface, it is destroyed before it.
    Presenter presenter;
    presenter.Attach(surface.get());
    // The first drawing on a surface is whole, whatever area is asked for.
    const Presenter::Sent sent = presenter.Draw(canvas.data(), Areas({{5, 5, 1, 1}}), false);
    ASSERT_EQ(sent.count, 1);
    EXPECT_EQ(sent.rects[0].x, 0);
    EXPECT_EQ(sent.rects[0].y, 0);
    EXPECT_EQ(sent.rects[0].w, c.width);
    EXPECT_EQ(sent.rects[0].h, c.height);
    EXPECT_EQ(WrongPixels(surface.get(), canvas), 0)
        << c.width << "x" << c.height << " " << SDL_GetPixelFormatName(c.format);
  }
}

TEST(SdlPresentTest, LaterPresentsDrawAndSendOnlyTheChangedAreas) {
  Surface surface = MakeSurface(1280, 1024, SDL_PIXELFORMAT_RGB888);
  Presenter presenter;
  presenter.Attach(surface.get());
  Pixels canvas = Pattern();
  // This uses up the whole drawing that follows Attach, even with no areas given; only after it
  // can a partial draw be seen.
  presenter.Draw(canvas.data(), Areas({}), false);

  // The first two are opposite corners of the 2 x 2 area passed below, the third an area of its
  // own.
  Set(canvas, 100, 200, 4);
  Set(canvas, 101, 201, 4);
  Set(canvas, 500, 10, 12);
  // Outside the areas the present is told of: the presenter compares nothing,
  // so this stays unshown until an area covers it.
  Set(canvas, 300, 400, 9);
  // Drawn behind the presenter's back into the surface, where nothing changed:
  // a present that only sends the changed areas leaves it there.
  const SDL_Rect untouched{0, 0, 4, 4};
  // These pixels lie in the border, which is 32 rows high here, so no canvas area can cover them;
  // only a whole draw paints them again.
  SDL_FillRect(surface.get(), &untouched, SDL_MapRGB(surface->format, 1, 2, 3));

  const Presenter::Sent sent =
      presenter.Draw(canvas.data(), Areas({{100, 200, 2, 2}, {500, 10, 1, 1}}), false);
  // One rectangle comes back for each area, in the same order, scaled by 2 and moved down by the
  // 32 rows of the border.
  ASSERT_EQ(sent.count, 2);
  EXPECT_EQ(sent.rects[0].x, 200);
  EXPECT_EQ(sent.rects[0].y, 32 + 400);
  EXPECT_EQ(sent.rects[0].w, 4);
  EXPECT_EQ(sent.rects[0].h, 4);
  EXPECT_EQ(sent.rects[1].x, 1000);
  EXPECT_EQ(sent.rects[1].y, 32 + 20);
  EXPECT_EQ(sent.rects[1].w, 2);
  // The first and the last surface pixel of the 2 x 2 area: 203, 32 + 403 is the far corner of the
  // square that canvas pixel 101, 201 becomes.
  EXPECT_TRUE(Same(PixelAt(surface.get(), 200, 32 + 400), kPalette[4]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 203, 32 + 403), kPalette[4]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 1001, 32 + 21), kPalette[12]));
  // Canvas pixel 300, 400 takes surface columns 600 and 601 and rows 32 + 800 and 32 + 801; its
  // far corner must not have the new colour yet.
  EXPECT_FALSE(Same(PixelAt(surface.get(), 601, 32 + 801), kPalette[9]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 0, 0), Rgb{1, 2, 3}));

  // With no area and no whole draw asked for, nothing is sent.
  EXPECT_EQ(presenter.Draw(canvas.data(), Areas({}), false).count, 0);
  const Presenter::Sent late = presenter.Draw(canvas.data(), Areas({{300, 400, 1, 1}}), false);
  ASSERT_EQ(late.count, 1);
  EXPECT_EQ(late.rects[0].w, 2);
  EXPECT_TRUE(Same(PixelAt(surface.get(), 601, 32 + 801), kPalette[9]));
  // Asking for a whole draw overrides the empty list. It also paints over the mark in the border,
  // without which the count of wrong pixels below could not be 0.
  const Presenter::Sent whole = presenter.Draw(canvas.data(), Areas({}), true);
  ASSERT_EQ(whole.count, 1);
  EXPECT_EQ(whole.rects[0].w, 1280);
  EXPECT_EQ(WrongPixels(surface.get(), canvas), 0);
}

// A window smaller than the canvas: an area partly off the surface is cut to
// it, and one wholly off it sends nothing.
TEST(SdlPresentTest, AreaOffTheSurfaceIsCutToIt) {
  Surface surface = MakeSurface(600, 400, SDL_PIXELFORMAT_RGB888);
  Presenter presenter;
  presenter.Attach(surface.get());
  Pixels canvas = Pattern();
  presenter.Draw(canvas.data(), Areas({}), false);
  // The canvas corner is at -20, -40, so this pixel belongs at -5, -5, off the surface, though the
  // area that reports it reaches onto it.
  Set(canvas, 15, 35, 4);
  const Presenter::Sent sent = presenter.Draw(canvas.data(), Areas({{10, 30, 20, 20}}), false);
  // The area starts at 10 - 20 and 30 - 40, so it covers -10 .. 9 both ways; what is left on the
  // surface is 10 x 10 at 0, 0.
  ASSERT_EQ(sent.count, 1);
  EXPECT_EQ(sent.rects[0].x, 0);
  EXPECT_EQ(sent.rects[0].y, 0);
  EXPECT_EQ(sent.rects[0].w, 10);
  EXPECT_EQ(sent.rects[0].h, 10);
  // This area ends before column -10 and row -30, so nothing of it is on the surface and no empty
  // rectangle may be sent for it.
  EXPECT_EQ(presenter.Draw(canvas.data(), Areas({{0, 0, 10, 10}}), false).count, 0);
  EXPECT_EQ(WrongPixels(surface.get(), canvas), 0);
}

}  // namespace
}  // namespace snake

namespace snake {
namespace {

// The height decides when the screen is wide enough: 768 * 4 / 3 is 1024, and half of the 342 left
// over is 171. On 1280 x 1024 the width would have to be 1365, so the width decides instead and
// the height is 960. Sizes are rounded to the nearest pixel: 800 * 4 / 3 gives 1067, and the 213
// left over put x at 106.
TEST(SdlSharpTest, FullScreenPictureFillsTheScreensHeightAt4By3) {
  struct Case {
    int width, height;
    PictureRect fill;
  } cases[] = {
      {1366, 768, {171, 0, 1024, 768}}, {1920, 1080, {240, 0, 1440, 1080}},
      {1280, 1024, {0, 32, 1280, 960}}, {800, 600, {0, 0, 800, 600}},
      {640, 480, {0, 0, 640, 480}},     {3840, 2160, {480, 0, 2880, 2160}},
      {1280, 720, {160, 0, 960, 720}},  {2560, 1440, {320, 0, 1920, 1440}},
      {1024, 768, {0, 0, 1024, 768}},   {1440, 900, {120, 0, 1200, 900}},
      {1280, 800, {106, 0, 1067, 800}}, {1000, 1000, {0, 125, 1000, 750}},
      {600, 400, {-20, -40, 640, 480}},  // smaller than the canvas: whole number 1
  };
  for (const Case& c : cases) {
    // The last argument chooses between filling the screen and whole numbers only.
    const PictureRect at = PlacePicture(c.width, c.height, true);
    EXPECT_EQ(at.x, c.fill.x) << c.width << "x" << c.height;
    EXPECT_EQ(at.y, c.fill.y) << c.width << "x" << c.height;
    EXPECT_EQ(at.w, c.fill.w) << c.width << "x" << c.height;
    EXPECT_EQ(at.h, c.fill.h) << c.width << "x" << c.height;
    // Whole numbers only: the window's placement.
    const PictureRect whole = PlacePicture(c.width, c.height, false);
    const CanvasPlacement canvas = PlaceCanvas(c.width, c.height);
    EXPECT_EQ(whole.x, canvas.x);
    EXPECT_EQ(whole.y, canvas.y);
    EXPECT_EQ(whole.w, kCanvasWidth * canvas.scale);
    EXPECT_EQ(whole.h, kCanvasHeight * canvas.scale);
  }
}

// A span is half open: first is the start rounded down, end the finish rounded up. Canvas pixel 1
// at 1.6 covers 1.6 .. 3.2 and gives 1 to 4; pixel 4 covers 6.4 .. 8 and gives 6 to 8, as an edge
// that falls exactly between two picture pixels adds none. Neighbouring spans overlap where a
// picture pixel shows both.
TEST(SdlSharpTest, SpansCoverEveryPicturePixelThatShowsACanvasPixel) {
  struct Case {
    int first, count, canvas, picture;
    Span span;
  } cases[] = {
      {0, 1, 640, 1280, {0, 2}},         {5, 3, 640, 1280, {10, 16}},
      {0, 640, 640, 1024, {0, 1024}},    {1, 1, 640, 1024, {1, 4}},  // 1.6 .. 3.2
      {2, 1, 640, 1024, {3, 5}},                                     // 3.2 .. 4.8
      {4, 1, 640, 1024, {6, 8}},   // 6.4 .. 8: ends on a pixel's edge
      {5, 1, 640, 1024, {8, 10}},  // 8 .. 9.6
      {639, 1, 640, 1024, {1022, 1024}}, {0, 1, 480, 1080, {0, 3}},  // 0 .. 2.25
      {1, 1, 480, 1080, {2, 5}},                                     // 2.25 .. 4.5
  };
  for (const Case& c : cases) {
    const Span span = PictureSpan(c.first, c.count, c.canvas, c.picture);
    EXPECT_EQ(span.first, c.span.first) << c.first << "+" << c.count << " of " << c.canvas;
    EXPECT_EQ(span.end, c.span.end) << c.first << "+" << c.count << " of " << c.canvas;
  }
}

// Along an axis, each canvas pixel is a run of picture pixels of its own, all
// the same length give or take one, and between two of them at most one
// picture pixel mixes the two; a whole-number scale mixes nothing.
TEST(SdlSharpTest, EachCanvasPixelIsABlockWithAtMostOneMixedPixelAtItsEdge) {
  struct Case {
    int canvas, picture;
  } cases[] = {{640, 1024}, {480, 768},  {640, 1440}, {480, 1080}, {640, 800}, {480, 600},
               {640, 2880}, {480, 2160}, {640, 1280}, {480, 1440}, {640, 641}};
  for (const Case& c : cases) {
    // There is one sample for each picture pixel: the canvas pixel it shows, and how much of the
    // next one is mixed in, in parts of kMixWhole.
    const std::vector<AxisSample> samples = SharpAxis(c.canvas, c.picture);
    ASSERT_EQ(samples.size(), static_cast<size_t>(c.picture));
    const bool whole = c.picture % c.canvas == 0;
    // Counted per canvas pixel: the picture pixels that show it alone, and those that mix it with
    // the one after it.
    std::vector<int> pure(static_cast<size_t>(c.canvas), 0);
    std::vector<int> mixedAfter(static_cast<size_t>(c.canvas), 0);
    for (size_t d = 0; d < samples.size(); ++d) {
      const AxisSample s = samples[d];
      ASSERT_GE(s.source, 0);
      ASSERT_LT(s.source, c.canvas);
      ASSERT_GE(s.nextWeight, 0);
      ASSERT_LE(s.nextWeight, kMixWhole);
      if (d > 0) {
        // The source may stay or move on by one; a larger step would leave a canvas pixel out, and
        // a step back would show one twice.
        ASSERT_TRUE(s.source == samples[d - 1].source || s.source == samples[d - 1].source + 1);
      }
      if (s.nextWeight == 0) {
        ++pure[static_cast<size_t>(s.source)];
      } else {
        EXPECT_FALSE(whole) << c.canvas << " -> " << c.picture << " mixes at " << d;
        ++mixedAfter[static_cast<size_t>(s.source)];
      }
    }
    EXPECT_EQ(samples.front().source, 0);
    EXPECT_EQ(samples.back().source, c.canvas - 1);
    EXPECT_LE(*std::max_element(mixedAfter.begin(), mixedAfter.end()), 1)
        << c.canvas << " -> " << c.picture;
    const auto [fewest, most] = std::minmax_element(pure.begin(), pure.end());
    // The whole part of the scale, so the bounds allow one pixel either way. At 1.6 it is 1:
    // canvas pixel 2 covers 3.2 .. 4.8 and has no picture pixel to itself, only a share of columns
    // 3 and 4, while pixel 1 has column 2 alone.
    const int scale = c.picture / c.canvas;
    EXPECT_LE(*most - *fewest, 1) << c.canvas << " -> " << c.picture;
    EXPECT_GE(*fewest, scale - 1) << c.canvas << " -> " << c.picture;
    EXPECT_LE(*most, scale + 1) << c.canvas << " -> " << c.picture;
    if (whole) {
      EXPECT_EQ(*fewest, scale);
      EXPECT_EQ(*most, scale);
    }
  }
}

// Full screen on screens where the largest whole number fills the height
// anyway: the picture is the canvas at that scale, pixel for pixel.
TEST(SdlSharpTest, WholeNumberScreensStayExactCopies) {
  const Pixels canvas = Pattern();
  // On these sizes filling and whole numbers give the same rectangle, for example 1440 / 480 = 3
  // on 2560 x 1440, so the whole-number reference in WrongPixels can judge a filled screen.
  for (const auto& [width, height] :
       {std::pair{1280, 1024}, {640, 480}, {2560, 1440}, {1280, 960}}) {
    Surface surface = MakeSurface(width, height, SDL_PIXELFORMAT_RGB888);
    ASSERT_TRUE(surface) << SDL_GetError();
    Presenter presenter;
    presenter.SetFill(true);
    presenter.Attach(surface.get());
    presenter.Draw(canvas.data(), Areas({}), true);
    EXPECT_EQ(WrongPixels(surface.get(), canvas), 0) << width << "x" << height;
  }
}

Rgb Colour(const Pixels& canvas, int x, int y) {
  return kPalette[canvas[static_cast<size_t>(y * kCanvasWidth + x)]];
}

// Both ends count as between, so where all the neighbours are equal only that very value passes.
bool Between(uint8_t value, std::initializer_list<uint8_t> neighbours) {
  return value >= std::min(neighbours) && value <= std::max(neighbours);
}

// Every picture pixel shows the canvas pixel it lies on, or a mix of it and
// its right and lower neighbours whose every channel lies between theirs;
// outside the picture, black.
int SharpWrongPixels(SDL_Surface* surface, const Pixels& canvas, PictureRect at) {
  // Colours are compared here without AsStored, so the surface must hold eight bits for each
  // channel.
  const std::vector<AxisSample> across = SharpAxis(kCanvasWidth, at.w);
  const std::vector<AxisSample> down = SharpAxis(kCanvasHeight, at.h);
  int wrong = 0;
  for (int y = 0; y < surface->h; ++y)
    for (int x = 0; x < surface->w; ++x) {
      const Rgb shown = PixelAt(surface, x, y);
      const int px = x - at.x, py = y - at.y;
      if (px < 0 || py < 0 || px >= at.w || py >= at.h) {
        if (!Same(shown, Rgb{0, 0, 0})) ++wrong;
        continue;
      }
      const AxisSample sx = across[static_cast<size_t>(px)], sy = down[static_cast<size_t>(py)];
      // Without a share of the next pixel its index stays on the source itself, so the last column
      // and row do not read past the canvas.
      const int x2 = sx.nextWeight ? sx.source + 1 : sx.source;
      const int y2 = sy.nextWeight ? sy.source + 1 : sy.source;
      const Rgb a = Colour(canvas, sx.source, sy.source), b = Colour(canvas, x2, sy.source),
                c = Colour(canvas, sx.source, y2), d = Colour(canvas, x2, y2);
      // Pixels that mix nothing must be exact. For mixed ones only the range is checked, which
      // leaves the rounding free; the amount of the mix is checked in
      // AnEdgeInsideAPixelMixesByCoverage.
      if (!sx.nextWeight && !sy.nextWeight) {
        if (!Same(shown, a)) ++wrong;
      } else if (!Between(shown.r, {a.r, b.r, c.r, d.r}) ||
                 !Between(shown.g, {a.g, b.g, c.g, d.g}) ||
                 !Between(shown.b, {a.b, b.b, c.b, d.b})) {
        ++wrong;
      }
    }
  return wrong;
}

// Two canvas pixels side by side, each mixed at its own weight.
TEST(SdlSharpTest, MixedPixelsLieBetweenTheirNeighboursAndOthersAreExact) {
  // All these screens are at least 4 to 3 wide, so the picture takes the full height, as is
  // checked below; 800 x 600 has no borders at all.
  struct Case {
    int width, height;
    Uint32 format;
  } cases[] = {
      {1366, 768, SDL_PIXELFORMAT_RGB888},  {1920, 1080, SDL_PIXELFORMAT_ARGB8888},
      {800, 600, SDL_PIXELFORMAT_BGR888},   {1280, 800, SDL_PIXELFORMAT_RGB888},
      {3840, 2160, SDL_PIXELFORMAT_RGB888},
  };
  const Pixels canvas = Pattern();
  for (const Case& c : cases) {
    Surface surface = MakeSurface(c.width, c.height, c.format);
    ASSERT_TRUE(surface) << SDL_GetError();
    // White left over in the borders would be counted as wrong, so this shows that the first draw
    // blackens them.
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGB(surface->format, 255, 255, 255));
    Presenter presenter;
    presenter.SetFill(true);
    presenter.Attach(surface.get());
    // The first present after attaching is whole, borders included.
    const Presenter::Sent drawn = presenter.Draw(canvas.data(), Areas({}), false);
    ASSERT_EQ(drawn.count, 1);
    const SDL_Rect sent = drawn.rects[0];
    const PictureRect at = presenter.Picture();
    EXPECT_EQ(at.h, c.height);
    // What is sent is the whole surface, not only the picture: on 1366 x 768 the picture is 1024
    // wide but the rectangle 1366.
    EXPECT_EQ(sent.w, c.width);
    EXPECT_EQ(sent.h, c.height);
    EXPECT_EQ(SharpWrongPixels(surface.get(), canvas, at), 0)
        << c.width << "x" << c.height << " " << SDL_GetPixelFormatName(c.format);
  }
}

// A mixed pixel between black and white is grey by how much of it each covers.
TEST(SdlSharpTest, AnEdgeInsideAPixelMixesByCoverage) {
  Pixels canvas = Blank();
  // The white runs down the full height, so a picture row that mixes two canvas rows mixes equal
  // colours and the row read below does not matter.
  for (int y = 0; y < kCanvasHeight; ++y) Set(canvas, 1, y, 15);  // white column 1
  Surface surface = MakeSurface(1366, 768, SDL_PIXELFORMAT_RGB888);
  Presenter presenter;
  presenter.SetFill(true);
  presenter.Attach(surface.get());
  presenter.Draw(canvas.data(), Areas({}), true);
  // At 1.6, canvas column 1 covers picture columns 1.6 .. 3.2: column 1 is
  // white for 0.4 of it, 2 wholly, 3 for 0.2.
  const int left = presenter.Picture().x;
  EXPECT_TRUE(Same(PixelAt(surface.get(), left + 0, 100), Rgb{0, 0, 0}));
  // 0.4 of white is 102 and 0.2 is 51; the tolerance leaves room for the weight and the result
  // being rounded to whole numbers.
  EXPECT_NEAR(PixelAt(surface.get(), left + 1, 100).g, 255 * 0.4, 1.5);
  EXPECT_TRUE(Same(PixelAt(surface.get(), left + 2, 100), Rgb{255, 255, 255}));
  EXPECT_NEAR(PixelAt(surface.get(), left + 3, 100).g, 255 * 0.2, 1.5);
  EXPECT_TRUE(Same(PixelAt(surface.get(), left + 4, 100), Rgb{0, 0, 0}));
}

// What a present of a changed area draws is what a whole present of the same
// canvas draws: the mixed pixels round the area are drawn again too.
TEST(SdlSharpTest, PresentingChangesGivesTheSamePictureAsPresentingAll) {
  // The changes are applied one after another to the same canvas. They take in corners, a full row
  // and a full column, and the first two touch at a corner: at 1.6 picture pixel 1, 1 shows a part
  // of both, so drawing the second must keep the first in the mix.
  struct Change {
    CanvasArea area;
    uint8_t colour;
  } changes[] = {
      {{0, 0, 1, 1}, 12},      {{1, 1, 1, 1}, 12},    {{639, 479, 1, 1}, 12}, {{320, 17, 2, 2}, 12},
      {{101, 200, 15, 15}, 6}, {{0, 300, 640, 1}, 9}, {{333, 0, 1, 480}, 10}, {{7, 9, 3, 5}, 0},
  };
  for (const auto& [width, height] : {std::pair{1366, 768}, {1920, 1080}, {1280, 800}}) {
    Surface surface = MakeSurface(width, height, SDL_PIXELFORMAT_RGB888);
    Surface fresh = MakeSurface(width, height, SDL_PIXELFORMAT_RGB888);
    // One presenter follows the changes step by step; the other draws the finished canvas once, on
    // a surface of its own, as the reference.
    Presenter presenter, whole;
    presenter.SetFill(true);
    whole.SetFill(true);
    presenter.Attach(surface.get());
    whole.Attach(fresh.get());
    Pixels canvas = Pattern();
    presenter.Draw(canvas.data(), Areas({}), false);
    const PictureRect at = presenter.Picture();
    for (const Change& change : changes) {
      for (int y = change.area.y; y < change.area.y + change.area.h; ++y)
        for (int x = change.area.x; x < change.area.x + change.area.w; ++x)
          Set(canvas, x, y, change.colour);
      // Only the changed area is named, so anything the presenter leaves out at its edges stays
      // old on the surface and shows up in the comparison at the end.
      const Presenter::Sent drawn = presenter.Draw(canvas.data(), Areas({change.area}), false);
      ASSERT_EQ(drawn.count, 1);
      const SDL_Rect sent = drawn.rects[0];
      // What is sent is the area's rectangle in the picture, inside it.
      const SDL_Rect expected = SurfaceRect(at, change.area);
      EXPECT_EQ(sent.x, expected.x);
      EXPECT_EQ(sent.y, expected.y);
      EXPECT_EQ(sent.w, expected.w);
      EXPECT_EQ(sent.h, expected.h);
      EXPECT_GE(sent.x, at.x);
      EXPECT_GE(sent.y, at.y);
      EXPECT_LE(sent.x + sent.w, at.x + at.w);
      EXPECT_LE(sent.y + sent.h, at.y + at.h);
    }
    // Drawn after the last change, so both surfaces must now show the same canvas.
    whole.Draw(canvas.data(), Areas({}), true);
    // Differing pixels are counted and checked once, which gives one message for each size instead
    // of one for each pixel.
    int differ = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (!Same(PixelAt(surface.get(), x, y), PixelAt(fresh.get(), x, y))) ++differ;
    EXPECT_EQ(differ, 0) << width << "x" << height;
  }
}

// A surface without whole-byte channels cannot be mixed: whole numbers then.
TEST(SdlSharpTest, SurfacesThatCannotMixKeepWholeNumbers) {
  const Pixels canvas = Pattern();
  Surface surface = MakeSurface(1366, 768, SDL_PIXELFORMAT_RGB565);
  Presenter presenter;
  // Filling is asked for, and on a surface that can mix the picture would be 1024 wide; the width
  // of 640 expected below is scale 1, the largest whole number that fits 768 rows.
  presenter.SetFill(true);
  presenter.Attach(surface.get());
  presenter.Draw(canvas.data(), Areas({}), true);
  EXPECT_EQ(presenter.Picture().w, kCanvasWidth);
  EXPECT_EQ(WrongPixels(surface.get(), canvas), 0);
}

}  // namespace
}  // namespace snake
