#include "platform/sdl_present.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/palette.h"

namespace snake {
namespace {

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
    int x, y, width, height;
    WindowFrame frame;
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

Pixels Blank() {
  return Pixels(kCanvasWidth * kCanvasHeight, 0);
}

void Set(Pixels& pixels, int x, int y, uint8_t colour) {
  pixels[y * kCanvasWidth + x] = colour;
}

TEST(SdlPresentTest, CanvasAreaLandsScaledAtThePlacement) {
  struct Case {
    CanvasPlacement placement;
    CanvasArea area;
    SDL_Rect rect;
  } cases[] = {
      {{1, 0, 0}, {10, 20, 8, 8}, {10, 20, 8, 8}},
      {{2, 0, 32}, {100, 200, 2, 2}, {200, 432, 4, 4}},
      {{3, 320, 60}, {0, 0, 640, 480}, {320, 60, 1920, 1440}},
      {{1, -20, -40}, {5, 7, 1, 3}, {-15, -33, 1, 3}},
      {{4, 640, 120}, {639, 479, 1, 1}, {640 + 2556, 120 + 1916, 4, 4}},
  };
  for (const Case& c : cases) {
    const SDL_Rect rect = SurfaceRect(c.placement, c.area);
    EXPECT_EQ(rect.x, c.rect.x) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.y, c.rect.y) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.w, c.rect.w) << c.area.x << "," << c.area.y;
    EXPECT_EQ(rect.h, c.rect.h) << c.area.x << "," << c.area.y;
  }
}

ChangedAreas Areas(std::initializer_list<CanvasArea> list) {
  ChangedAreas changed;
  for (const CanvasArea& area : list) changed.areas[static_cast<size_t>(changed.count++)] = area;
  return changed;
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface MakeSurface(int width, int height, Uint32 format) {
  return Surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 0, format));
}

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
      value = at[0] | at[1] << 8 | at[2] << 16;
      break;
    default:
      value = at[0];
      break;
  }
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
  Pixels pixels = Blank();
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      Set(pixels, x, y, static_cast<uint8_t>((x / 7 + y / 5) % 16));
  Set(pixels, 0, 0, 15);
  Set(pixels, 639, 479, 14);
  return pixels;
}

// Every surface pixel: the canvas pixel under it at the placement, or black.
int WrongPixels(SDL_Surface* surface, const Pixels& canvas) {
  const CanvasPlacement at = PlaceCanvas(surface->w, surface->h);
  int wrong = 0;
  for (int y = 0; y < surface->h; ++y)
    for (int x = 0; x < surface->w; ++x) {
      const int cx = x - at.x, cy = y - at.y;
      Rgb want{0, 0, 0};
      if (cx >= 0 && cy >= 0 && cx < kCanvasWidth * at.scale && cy < kCanvasHeight * at.scale)
        want = kPalette[canvas[(cy / at.scale) * kCanvasWidth + cx / at.scale]];
      if (!Same(PixelAt(surface, x, y), AsStored(surface->format, want))) ++wrong;
    }
  return wrong;
}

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
  presenter.Draw(canvas.data(), Areas({}), false);

  Set(canvas, 100, 200, 4);
  Set(canvas, 101, 201, 4);
  Set(canvas, 500, 10, 12);
  // Outside the areas the present is told of: the presenter compares nothing,
  // so this stays unshown until an area covers it.
  Set(canvas, 300, 400, 9);
  // Drawn behind the presenter's back into the surface, where nothing changed:
  // a present that only sends the changed areas leaves it there.
  const SDL_Rect untouched{0, 0, 4, 4};
  SDL_FillRect(surface.get(), &untouched, SDL_MapRGB(surface->format, 1, 2, 3));

  const Presenter::Sent sent =
      presenter.Draw(canvas.data(), Areas({{100, 200, 2, 2}, {500, 10, 1, 1}}), false);
  ASSERT_EQ(sent.count, 2);
  EXPECT_EQ(sent.rects[0].x, 200);
  EXPECT_EQ(sent.rects[0].y, 32 + 400);
  EXPECT_EQ(sent.rects[0].w, 4);
  EXPECT_EQ(sent.rects[0].h, 4);
  EXPECT_EQ(sent.rects[1].x, 1000);
  EXPECT_EQ(sent.rects[1].y, 32 + 20);
  EXPECT_EQ(sent.rects[1].w, 2);
  EXPECT_TRUE(Same(PixelAt(surface.get(), 200, 32 + 400), kPalette[4]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 203, 32 + 403), kPalette[4]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 1001, 32 + 21), kPalette[12]));
  EXPECT_FALSE(Same(PixelAt(surface.get(), 601, 32 + 801), kPalette[9]));
  EXPECT_TRUE(Same(PixelAt(surface.get(), 0, 0), Rgb{1, 2, 3}));

  EXPECT_EQ(presenter.Draw(canvas.data(), Areas({}), false).count, 0);
  const Presenter::Sent late = presenter.Draw(canvas.data(), Areas({{300, 400, 1, 1}}), false);
  ASSERT_EQ(late.count, 1);
  EXPECT_EQ(late.rects[0].w, 2);
  EXPECT_TRUE(Same(PixelAt(surface.get(), 601, 32 + 801), kPalette[9]));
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
  Set(canvas, 15, 35, 4);
  const Presenter::Sent sent = presenter.Draw(canvas.data(), Areas({{10, 30, 20, 20}}), false);
  ASSERT_EQ(sent.count, 1);
  EXPECT_EQ(sent.rects[0].x, 0);
  EXPECT_EQ(sent.rects[0].y, 0);
  EXPECT_EQ(sent.rects[0].w, 10);
  EXPECT_EQ(sent.rects[0].h, 10);
  EXPECT_EQ(presenter.Draw(canvas.data(), Areas({{0, 0, 10, 10}}), false).count, 0);
  EXPECT_EQ(WrongPixels(surface.get(), canvas), 0);
}

}  // namespace
}  // namespace snake
