// Draws the desktop icon with the game's own board and cell painting: the
// corner of the board with a snake turning towards its food, cut out as a
// 64x64 indexed PNG.
//
//   make-icon [out.png]    (snake.png when no path is given)
#include <cstdio>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/png.h"
#include "program/board.h"

namespace {

constexpr int kSide = 64;
// The top-left corner of the board's frame, and the first cells beside it.
constexpr int kLeft = 130;
constexpr int kTop = 90;

}  // namespace

int main(int argc, char** argv) {
  using namespace snake;
  const std::string path = argc > 1 ? argv[1] : "snake.png";
  ResetCanvas();
  OpenCanvas(true);
  BuildCellOrigins();
  DrawBoard();
  // A snake coming along the top row, turning down, its eye on the food.
  PaintBlock(1, 1, 0);
  PaintJoint(1, 1, 2, 0);
  PaintBlock(2, 1, 0);
  PaintJoint(2, 1, 2, 0);
  PaintBlock(3, 1, 0);
  PaintJoint(3, 1, 3, 0);
  PaintBlock(3, 2, 0);
  PaintJoint(3, 2, 3, 0);
  PaintBlock(3, 3, 0);
  PaintJoint(3, 3, 4, 0);
  PaintBlock(2, 3, 0);
  PaintEye(2, 3, 4);
  PaintBlock(1, 3, 6);

  std::vector<uint8_t> icon(kSide * kSide);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) icon[y * kSide + x] = TheCanvas.At(kLeft + x, kTop + y);
  if (!WriteIndexedPng(path, icon.data(), kSide, kSide)) {
    std::fprintf(stderr, "make-icon: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
