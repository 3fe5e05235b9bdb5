/*
 * Converts canvas colour numbers into window pixels and sends the parts that changed. A present
 * fetches the window's surface if none is held, attaching it works out the palette in the
 * surface's format and the canvas's place, and drawing then converts each area and returns the
 * rectangles to send. The held surface is the state that ties these steps together: once it is
 * dropped, by a resize or a failed update, the next present attaches a new one and draws
 * everything again.
 */
#include "platform/sdl_present.h"

#include <algorithm>
#include <cstring>

#include "platform/palette.h"

namespace snake {

namespace {

// One canvas row, each pixel repeated `Scale` times, as 32-bit surface pixels:
// the common case, kept free of the per-pixel checks of the general one.
template <int Scale>
void ConvertRow32(const uint8_t* source, int count, const uint32_t* mapped, uint8_t* out) {
  auto* pixel = reinterpret_cast<uint32_t*>(out);
  for (int i = 0; i < count; ++i) {
    const uint32_t value = mapped[source[i]];
    for (int k = 0; k < Scale; ++k) *pixel++ = value;
  }
}

void ConvertRow(const uint8_t* source, int count, int scale, int bytesPerPixel,
                const uint32_t* mapped, uint8_t* out) {
  // Scales 1 to 4 on a 4-byte surface take the fast path; a scale of 5, or a surface of 2 or 3
  // bytes a pixel, goes on to the loop below.
  if (bytesPerPixel == 4) {
    switch (scale) {
      case 1:
        return ConvertRow32<1>(source, count, mapped, out);
      case 2:
        return ConvertRow32<2>(source, count, mapped, out);
      case 3:
        return ConvertRow32<3>(source, count, mapped, out);
      case 4:
        return ConvertRow32<4>(source, count, mapped, out);
      default:
        break;
    }
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t value = mapped[source[i]];
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    // A pixel narrower than 32 bits is the low end of the value.
    const uint8_t* low = bytes + (SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - bytesPerPixel : 0);
    for (int k = 0; k < scale; ++k) {
      std::memcpy(out, low, static_cast<size_t>(bytesPerPixel));
      out += bytesPerPixel;
    }
  }
}

}  // namespace

int LargestScale(int width, int height) {
  // Whole-number division drops the part that does not fit, and the tighter direction decides: a
  // window 2.5 canvases wide and 1.9 high gives min(2, 1) = 1.
  return std::max(1, std::min(width / kCanvasWidth, height / kCanvasHeight));
}

CanvasPlacement PlaceCanvas(int width, int height) {
  const int scale = LargestScale(width, height);
  return {scale, (width - kCanvasWidth * scale) / 2, (height - kCanvasHeight * scale) / 2};
}

WindowPlacement PlaceWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            WindowFrame frame) {
  // The thin sides and bottom of a frame may go off the desktop; the title
  // bar, by which the window is moved, may not.
  const int scale = LargestScale(usableWidth, usableHeight - frame.top);
  const int width = kCanvasWidth * scale, height = kCanvasHeight * scale;
  // What is left once the window and its whole frame are on the desktop; negative when they do not
  // fit.
  const int spareX = usableWidth - frame.left - frame.right - width;
  const int spareY = usableHeight - frame.top - frame.bottom - height;
  // With 100 spare and a left side of 8, the inside starts 8 + 50 from the usable edge. Without
  // room for both sides, they are left out and the inside alone is centred.
  const int x =
      spareX >= 0 ? usableX + frame.left + spareX / 2 : usableX + (usableWidth - width) / 2;
  // A negative spareY counts as 0, so the title bar stays at the top of the usable part and the
  // excess hangs off the bottom.
  const int y = usableY + frame.top + std::max(0, spareY / 2);
  return {scale, x, y};
}

// At scale 2 with the canvas at x = 10, an area at x = 3 of width 4 lands at 10 + 3 * 2 = 16 and
// is 8 wide.
SDL_Rect SurfaceRect(const CanvasPlacement& placement, const CanvasArea& area) {
  const int scale = placement.scale;
  return {placement.x + area.x * scale, placement.y + area.y * scale, area.w * scale,
          area.h * scale};
}

void Presenter::Attach(SDL_Surface* surface) {
  surface_ = surface;
  attachedAfresh_ = true;
  // The colours are mapped once for each surface, as the values depend on its format; converting a
  // pixel is then a single look-up.
  for (size_t c = 0; c < kPalette.size(); ++c)
    mapped_[c] = SDL_MapRGB(surface_->format, kPalette[c].r, kPalette[c].g, kPalette[c].b);
  placement_ = PlaceCanvas(surface_->w, surface_->h);
}

void Presenter::Convert(const uint8_t* pixels, const CanvasArea& area) {
  const int scale = placement_.scale;
  const int bytesPerPixel = surface_->format->BytesPerPixel;
  const SDL_Rect target = SurfaceRect(placement_, area);
  // Columns outside the surface (a window smaller than the canvas) are cut off.
  const int skip = std::max(0, -target.x);
  // For the full width of a 640-pixel canvas at x = -20 on a surface 600 wide, skip is 20 and end
  // is min(640, 620) = 620, so 600 columns are copied, starting at surface column 0.
  const int end = std::min(target.w, surface_->w - target.x);
  if (end <= skip) return;
  // The buffer takes the whole scaled row, hidden columns too, so that ConvertRow needs no
  // clipping; the cut is made when copying.
  row_.resize(static_cast<size_t>(target.w) * static_cast<size_t>(bytesPerPixel));
  auto* surfacePixels = static_cast<uint8_t*>(surface_->pixels);
  for (int cy = area.y; cy < area.y + area.h; ++cy) {
    ConvertRow(pixels + cy * kCanvasWidth + area.x, area.w, scale, bytesPerPixel, mapped_.data(),
               row_.data());
    // A canvas row is converted once and copied to `scale` surface rows; those above or below the
    // surface are passed over.
    for (int k = 0; k < scale; ++k) {
      const int y = target.y + (cy - area.y) * scale + k;
      if (y < 0 || y >= surface_->h) continue;
      std::memcpy(surfacePixels + static_cast<ptrdiff_t>(y) * surface_->pitch +
                      static_cast<ptrdiff_t>(target.x + skip) * bytesPerPixel,
                  row_.data() + static_cast<ptrdiff_t>(skip) * bytesPerPixel,
                  static_cast<size_t>(end - skip) * static_cast<size_t>(bytesPerPixel));
    }
  }
}

Presenter::Sent Presenter::Draw(const uint8_t* pixels, const ChangedAreas& changed, bool whole) {
  whole = whole || attachedAfresh_;
  attachedAfresh_ = false;
  const SDL_Rect bounds{0, 0, surface_->w, surface_->h};
  ChangedAreas areas = changed;
  // The black fill wipes the borders, which no canvas area covers, and the full canvas then
  // replaces the list of changes.
  if (whole) {
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    areas.areas[0] = {0, 0, kCanvasWidth, kCanvasHeight};
    areas.count = 1;
  }
  Sent sent;
  if (areas.count == 0) return sent;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return sent;
  for (int i = 0; i < areas.count; ++i) {
    const CanvasArea& area = areas.areas[static_cast<size_t>(i)];
    if (area.w <= 0 || area.h <= 0) continue;
    Convert(pixels, area);
    const SDL_Rect target = SurfaceRect(placement_, area);
    SDL_Rect visible;
    // An area wholly off the surface adds no rectangle, so there may be fewer rectangles than
    // areas.
    if (SDL_IntersectRect(&target, &bounds, &visible))
      sent.rects[static_cast<size_t>(sent.count++)] = visible;
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (whole) {
    // The canvas's own rectangle would leave the freshly blackened borders unsent, so the entire
    // surface goes instead.
    sent.rects[0] = bounds;
    sent.count = 1;
  }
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
