/*
 * Paints a square of palette numbers into a temporary 32-bit SDL surface and gives that to the
 * window as its icon.
 */
#include "window/sdl_icon.h"

#include <cstddef>

#include "pc/palette.h"

namespace snake {

void ShowWindowIcon(SDL_Window* window, const std::vector<uint8_t>& pixels, int side) {
  if (side <= 0) return;
  const auto width = static_cast<size_t>(side);
  if (pixels.size() != width * width) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_LockSurface(icon);
  for (int y = 0; y < side; ++y) {
    // Rows are stepped by the surface's pitch in bytes, which may be more than 4 * side.
    uint8_t* row = static_cast<uint8_t*>(icon->pixels) + static_cast<ptrdiff_t>(y) * icon->pitch;
    for (size_t x = 0; x < width; ++x) {
      // The mask keeps the index in 0..15: 18 is drawn as colour 2.
      const Rgb colour = kPalette[pixels[static_cast<size_t>(y) * width + x] & 15];
      row[4 * x] = colour.r;
      row[4 * x + 1] = colour.g;
      row[4 * x + 2] = colour.b;
      row[4 * x + 3] = 255;
    }
  }
  SDL_UnlockSurface(icon);
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace snake
