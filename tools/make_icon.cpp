// Writes the game's icon at one size as an indexed PNG, for the desktop's
// icon theme and the page's manifest.
//
//   make-icon SIDE OUT.png    (SIDE: 16, 32, 48 or 64, or a multiple of 64)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game_icon.h"
#include "files/png.h"

int main(int argc, char** argv) {
  using namespace snake;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make-icon SIDE OUT.png\n");
    return 64;
  }
  const IconPicture icon = DrawGameIcon(std::atoi(argv[1]));
  if (icon.side == 0) {
    std::fprintf(stderr, "make-icon: no icon of side %s\n", argv[1]);
    return 64;
  }
  if (!WriteIndexedPng(argv[2], icon.pixels.data(), icon.side, icon.side)) {
    std::fprintf(stderr, "make-icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
