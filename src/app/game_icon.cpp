#include "app/game_icon.h"

#include <algorithm>
#include <iterator>

#include "pc/canvas.h"
#include "pc/palette.h"

namespace snake {

namespace {

constexpr int kDrawnSideLimit = 64;

// The board's colours, as the game paints them.
constexpr Colour kPipeColour = LightGreen;
constexpr Colour kFrameColour = DarkGray;
constexpr Colour kBoardColour = White;
constexpr Colour kGridColour = LightGray;
constexpr Colour kSnakeColour = Black;
constexpr Colour kEyeColour = Red;
constexpr Colour kFoodColour = Brown;

// The icon's board: three cells by three, in a quarter of the side each, the
// pipe and the board's frame above and to the left of them.
struct IconBoard {
  int pitch;  // from one grid line to the next
  int edge;   // the first grid line, on both axes

  explicit IconBoard(int side) : pitch(side / 4), edge(3 * side / 16) {}
  int CellStart(int index) const { return edge + (index - 1) * pitch + 1; }
  int CellEnd(int index) const { return edge + index * pitch - 1; }
};

size_t PixelIndex(int x, int y, int side) {
  return static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x);
}

void FillBox(int x1, int y1, int x2, int y2, int colour) {
  SetColor(colour);
  Rectangle(x1, y1, x2, y2);
  if (x2 - x1 < 2 || y2 - y1 < 2) return;
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, colour);
  FloodFill(x1 + 1, y1 + 1, colour);
}

void PaintCell(const IconBoard& board, int column, int row, int colour) {
  FillBox(board.CellStart(column), board.CellStart(row), board.CellEnd(column), board.CellEnd(row),
          colour);
}

// The grid line between two neighbouring cells, painted as the snake's body
// is, so that its blocks read as one snake.
void PaintJoint(const IconBoard& board, int column, int row, int toColumn, int toRow) {
  SetColor(kSnakeColour);
  if (toRow == row) {
    const int x = board.CellEnd(std::min(column, toColumn)) + 1;
    Line(x, board.CellStart(row), x, board.CellEnd(row));
  } else {
    const int y = board.CellEnd(std::min(row, toRow)) + 1;
    Line(board.CellStart(column), y, board.CellEnd(column), y);
  }
}

void PaintEye(const IconBoard& board, int column, int row) {
  const int inside = board.pitch - 1;
  const int eye = std::max(1, inside / 5) | 1;  // odd, so that it sits in the middle
  const int x = board.CellStart(column) + (inside - eye) / 2;
  const int y = board.CellStart(row) + (inside - eye) / 2;
  FillBox(x, y, x + eye - 1, y + eye - 1, kEyeColour);
}

void DrawIconScene(int side) {
  const IconBoard board(side);
  const int last = side - 1;
  FillBox(0, 0, last, last, kPipeColour);
  SetColor(kFrameColour);
  Line(board.edge - 1, board.edge - 1, last, board.edge - 1);
  Line(board.edge - 1, board.edge - 1, board.edge - 1, last);
  FillBox(board.edge, board.edge, last, last, kBoardColour);
  SetColor(kGridColour);
  for (int at = board.edge; at < side; at += board.pitch) {
    Line(at, board.edge, at, last);
    Line(board.edge, at, last, at);
  }

  // Along the top row, down the right column, and back left to face the food.
  struct Cell {
    int column, row;
  };
  static constexpr Cell kSnake[] = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}};
  for (const Cell& cell : kSnake) PaintCell(board, cell.column, cell.row, kSnakeColour);
  for (size_t k = 1; k < std::size(kSnake); ++k)
    PaintJoint(board, kSnake[k - 1].column, kSnake[k - 1].row, kSnake[k].column, kSnake[k].row);
  PaintEye(board, 2, 3);
  PaintCell(board, 1, 3, kFoodColour);
}

IconPicture DrawnIcon(int side) {
  ResetCanvas();
  OpenCanvas(true);
  DrawIconScene(side);
  IconPicture icon{side,
                   std::vector<uint8_t>(static_cast<size_t>(side) * static_cast<size_t>(side))};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) icon.pixels[PixelIndex(x, y, side)] = TheCanvas.At(x, y);
  ResetCanvas();
  return icon;
}

IconPicture Enlarged(const IconPicture& small, int factor) {
  const int side = small.side * factor;
  IconPicture icon{side,
                   std::vector<uint8_t>(static_cast<size_t>(side) * static_cast<size_t>(side))};
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      icon.pixels[PixelIndex(x, y, side)] =
          small.pixels[PixelIndex(x / factor, y / factor, small.side)];
  return icon;
}

constexpr int kMaskableSideStep = 128;

}  // namespace

IconPicture DrawMaskableGameIcon(int side) {
  if (side < kMaskableSideStep || side % kMaskableSideStep != 0) return {};
  const int inner = side * 5 / 8 / kDrawnSideLimit * kDrawnSideLimit;
  const IconPicture picture = DrawGameIcon(inner);
  IconPicture icon{side, std::vector<uint8_t>(static_cast<size_t>(side) * static_cast<size_t>(side),
                                              kPipeColour)};
  const int offset = (side - inner) / 2;
  for (int y = 0; y < inner; ++y)
    for (int x = 0; x < inner; ++x)
      icon.pixels[PixelIndex(x + offset, y + offset, side)] =
          picture.pixels[PixelIndex(x, y, inner)];
  return icon;
}

IconPicture DrawGameIcon(int side) {
  if (side > 0 && side <= kDrawnSideLimit && side % 16 == 0) return DrawnIcon(side);
  if (side > kDrawnSideLimit && side % kDrawnSideLimit == 0)
    return Enlarged(DrawnIcon(kDrawnSideLimit), side / kDrawnSideLimit);
  return {};
}

}  // namespace snake
