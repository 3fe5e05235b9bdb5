// Writes the game's icon at one size as an indexed PNG, for the desktop's
// icon theme and the page's manifest; with --maskable, the icon for a
// launcher that cuts it to its own shape.
//
//   make-icon [--maskable] SIDE OUT.png
//     (SIDE: 16, 32, 48 or 64, or a multiple of 64; maskable, a multiple of 128)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_icon.h"
#include "files/png.h"

int main(int argc, char** argv) {
  using namespace snake;
  const bool maskable = argc == 4 && std::string(argv[1]) == "--maskable";
  if (argc != 3 && !maskable) {
    std::fprintf(stderr, "usage: make-icon [--maskable] SIDE OUT.png\n");
    return 64;
  }
  const char* side = argv[argc - 2];
  const char* out = argv[argc - 1];
  const IconPicture icon =
      maskable ? DrawMaskableGameIcon(std::atoi(side)) : DrawGameIcon(std::atoi(side));
  if (icon.side == 0) {
    std::fprintf(stderr, "make-icon: no %sicon of side %s\n", maskable ? "maskable " : "", side);
    return 64;
  }
  if (!WriteIndexedPng(out, icon.pixels.data(), icon.side, icon.side)) {
    std::fprintf(stderr, "make-icon: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
