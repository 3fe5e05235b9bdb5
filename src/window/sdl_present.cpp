#include "window/sdl_present.h"

#include "pc/palette.h"

namespace snake {

namespace {

// Mixing works on 32-bit pixels whose channels are whole bytes.
bool CanMix(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
         format->Bloss == 0 && format->Rshift % 8 == 0 && format->Gshift % 8 == 0 &&
         format->Bshift % 8 == 0;
}

SDL_Rect AsSdlRect(const PictureRect& rect) {
  return {rect.x, rect.y, rect.w, rect.h};
}

}  // namespace

WindowPlacement PlaceWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            WindowFrame frame) {
  // The thin sides and bottom of a frame may go off the desktop; the title
  // bar, by which the window is moved, may not.
  const int scale = LargestScale(usableWidth, usableHeight - frame.top);
  const int width = kCanvasWidth * scale, height = kCanvasHeight * scale;
  const int spareX = usableWidth - frame.left - frame.right - width;
  const int spareY = usableHeight - frame.top - frame.bottom - height;
  const int x =
      spareX >= 0 ? usableX + frame.left + spareX / 2 : usableX + (usableWidth - width) / 2;
  const int y = usableY + frame.top + std::max(0, spareY / 2);
  return {scale, x, y};
}

SDL_Rect SurfaceRect(const PictureRect& picture, const CanvasArea& area) {
  return AsSdlRect(AreaOnScreen(picture, area));
}

void Presenter::Attach(SDL_Surface* surface) {
  surface_ = surface;
  std::array<uint32_t, 16> mapped;
  for (size_t c = 0; c < kPalette.size(); ++c)
    mapped[c] = SDL_MapRGB(surface->format, kPalette[c].r, kPalette[c].g, kPalette[c].b);
  const ScreenPixels screen{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h,
                            surface->pitch, surface->format->BytesPerPixel};
  scaler_.Attach(screen, mapped, SDL_MapRGB(surface->format, 0, 0, 0),
                 fill_ && CanMix(surface->format));
}

Presenter::Sent Presenter::Draw(const uint8_t* pixels, const ChangedAreas& changed, bool whole) {
  Sent sent;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return sent;
  const PictureScaler::Sent drawn = scaler_.Draw(pixels, changed, whole);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  for (int i = 0; i < drawn.count; ++i)
    sent.rects[static_cast<size_t>(i)] = AsSdlRect(drawn.rects[static_cast<size_t>(i)]);
  sent.count = drawn.count;
  return sent;
}

bool Presenter::Present(SDL_Window* window, const uint8_t* pixels, const ChangedAreas& changed,
                        bool whole) {
  if (!surface_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    Attach(surface);
  }
  const Sent sent = Draw(pixels, changed, whole);
  if (sent.count == 0) return true;
  if (SDL_UpdateWindowSurfaceRects(window, sent.rects.data(), sent.count) != 0) {
    // Most likely the window was resized under us: start again from a fresh
    // surface at the next present.
    surface_ = nullptr;
    return false;
  }
  return true;
}

}  // namespace snake
