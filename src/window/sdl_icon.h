// The window's icon, from a picture in colour numbers.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace snake {

// Shows side x side colour numbers (row by row) through the palette as the
// window's icon; a picture of the wrong size is left out.
void ShowWindowIcon(SDL_Window* window, const std::vector<uint8_t>& pixels, int side);

}  // namespace snake
