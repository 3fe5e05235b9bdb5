// The game state: the board's geometry, the snake, the food and the score.
// Tables are numbered from 1 as the game's algorithms count (column 1..24,
// row 1..12, body entry 1 = the head); index 0 is never used.
#pragma once

#include <cstdint>

#include "program/table.h"

namespace snake {

constexpr int BoardCols = 24;
constexpr int BoardRows = 12;
constexpr int BoardCells = BoardCols * BoardRows;

struct Cell {
  int16_t column = 0;
  int16_t row = 0;
  bool operator==(const Cell&) const = default;
};

struct PixelPoint {
  int16_t x = 0;
  int16_t y = 0;
};

// The top-left pixel of each cell's 14x14 interior, filled at start-up.
extern Table<Table<PixelPoint, BoardRows + 1>, BoardCols + 1> CellOrigin;

// Directions as the Heading byte codes them.
enum class Direction : uint8_t { Right = 1, Up = 2, Down = 3, Left = 4 };

struct GameState {
  Table<Cell, BoardCells + 1> SnakeBody{};
  int16_t SnakeLength = 0;
  // Occupancy[column][row]; the extra column and row are never read.
  Table<Table<uint8_t, BoardRows + 2>, BoardCols + 2> Occupancy{};
  // Within a step the head may stand on 0, 25 (column) or 0, 13 (row).
  uint8_t HeadCol = 0;
  uint8_t HeadRow = 0;
  int16_t FoodCol = 0;
  int16_t FoodRow = 0;
  Table<Cell, BoardCells + 1> FreeCells{};
  uint8_t Heading = 0;  // 0 before the first step, else a Direction
  uint8_t HasMoved = 0;
  uint8_t JustAte = 0;
  int16_t Score = 0;
};

extern GameState Game;

}  // namespace snake
