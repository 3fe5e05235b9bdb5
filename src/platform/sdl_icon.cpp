/*
 * Turns a square of palette numbers into an opaque 32-bit surface and gives it to SDL as the
 * window's icon; a picture of the wrong size, or a surface that cannot be made, leaves the icon as
 * it was.
 */
#include "platform/sdl_icon.h"

#include "platform/palette.h"

namespace snake {

void ShowWindowIcon(SDL_Window* window, const std::vector<uint8_t>& pixels, int side) {
  if (side <= 0 || pixels.size() != static_cast<size_t>(side) * static_cast<size_t>(side)) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_LockSurface(icon);
  for (int y = 0; y < side; ++y) {
    // Rows are stepped by the surface's pitch, which may exceed 4 * side bytes.
    auto* row = static_cast<uint8_t*>(icon->pixels) + y * icon->pitch;
    for (int x = 0; x < side; ++x) {
      const Rgb colour = kPalette[pixels[static_cast<size_t>(y * side + x)] & 15];
      row[4 * x] = colour.r;
      row[4 * x + 1] = colour.g;
      row[4 * x + 2] = colour.b;
      row[4 * x + 3] = 255;
    }
  }
  SDL_UnlockSurface(icon);
  SDL_SetWindowIcon(window, icon);
  // SDL keeps its own copy of the icon, so the surface can go now.
  SDL_FreeSurface(icon);
}

}  // namespace snake
