#include "play/snake_step.h"

#include <string>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "play/game_over.h"
#include "program/board.h"
#include "program/handover.h"
#include "program/settings.h"

namespace snake {

namespace {

// What differs between the four directions of a step.
struct DirectionRule {
  int columnStep, rowStep;
  int jointSide;  // the side of the new head that joins it to the old one
  Direction opposite;
};

// Direction codes start at 1, so Right reads entry 0; the entries must stay in the order of the
// enum.
const DirectionRule& RuleFor(Direction d) {
  static constexpr DirectionRule kRules[] = {
      {+1, 0, 4, Direction::Left},   // right
      {0, -1, 3, Direction::Down},   // up
      {0, +1, 1, Direction::Up},     // down
      {-1, 0, 2, Direction::Right},  // left
  };
  return kRules[static_cast<int>(d) - 1];
}

bool OffBoard(int column, int row) {
  return column < 1 || column > BoardCols || row < 1 || row > BoardRows;
}

// Walls off: the head comes back on the far side of its row or column.
void WrapHead() {
  // Column 25 becomes 1 and column 0 becomes 24. A step changes one coordinate by one, so a single
  // correction is enough.
  if (Game.HeadCol > BoardCols) Game.HeadCol = 1;
  if (Game.HeadCol < 1) Game.HeadCol = BoardCols;
  if (Game.HeadRow > BoardRows) Game.HeadRow = 1;
  if (Game.HeadRow < 1) Game.HeadRow = BoardRows;
}

bool HeadBitesBody() {
  // Entry k holds the cell the head was on k - 1 steps ago. The shortest closed loop takes four
  // steps and so meets entry 5; meeting entries 2 to 4 would need a reversal.
  for (int k = 5; k <= Game.SnakeLength; ++k)
    if (Game.SnakeBody[1] == Game.SnakeBody[k]) return true;
  return false;
}

bool BoardIsFull() {
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      if (Game.Occupancy[column][row] == 0) return false;
  return true;
}

void RedrawNumbers() {
  SetColor(Black);
  for (int x = 568; x <= 620; ++x) Line(x, 115, x, 125);
  for (int x = 572; x <= 600; ++x) Line(x, 165, x, 175);
  SetColor(White);
  OutTextXY(568, 115, std::to_string(Game.Score));
  OutTextXY(572, 165, std::to_string(Game.SnakeLength));
}

// One step of the snake; false when it ends the game.
bool TakeStep(Direction d) {
  const DirectionRule& rule = RuleFor(d);

  // After a meal the tail stays. SnakeLength has already grown, say from 5 to 6, and the shift
  // below copies entry 5 into the new entry 6.
  if (Game.JustAte != 1) {
    Cell tail = Game.SnakeBody[Game.SnakeLength];
    PaintTailFrame(LightGray);
    Game.Occupancy[tail.column][tail.row] = 0;
    PaintBlock(tail.column, tail.row, White);
  }
  // Runs from the tail forwards so that each entry is copied before it is overwritten.
  for (int k = Game.SnakeLength; k >= 2; --k) Game.SnakeBody[k] = Game.SnakeBody[k - 1];
  PaintEye(Game.HeadCol, Game.HeadRow, Black);

  Game.HeadCol = static_cast<uint8_t>(Game.HeadCol + rule.columnStep);
  Game.HeadRow = static_cast<uint8_t>(Game.HeadRow + rule.rowStep);
  if (OffBoard(Game.HeadCol, Game.HeadRow)) {
    if (Settings.WallsOn == 1) return false;
    WrapHead();
  }
  Game.SnakeBody[1] = {Game.HeadCol, Game.HeadRow};
  // The body has already shifted, so moving into a cell the tail has just left is not a bite.
  if (HeadBitesBody()) return false;

  PaintBlock(Game.HeadCol, Game.HeadRow, Black);
  PaintEye(Game.HeadCol, Game.HeadRow, Red);
  PaintJoint(Game.HeadCol, Game.HeadRow, rule.jointSide, Black);
  Game.Occupancy[Game.HeadCol][Game.HeadRow] = 1;

  if (Game.HeadCol == Game.FoodCol && Game.HeadRow == Game.FoodRow) {
    // A snake that covers the whole board has eaten the last food there can
    // be: the game ends as if it had bitten itself, with that food's points.
    if (BoardIsFull()) {
      AwardPoints();
      return false;
    }
    // The new head is already marked and the board is known not to be full, so there is at least
    // one free cell to draw.
    PlaceFood();
    ++Game.SnakeLength;
    Game.JustAte = 1;
    AwardPoints();
  } else {
    Game.JustAte = 0;
  }

  // The product must fit 16 bits: a LevelDelay of 1100 gives 3300.
  Delay(static_cast<uint16_t>(3 * Settings.LevelDelay));
  Game.Heading = static_cast<uint8_t>(d);
  if (Game.JustAte == 1) RedrawNumbers();
  return true;
}

}  // namespace

void StepSnake(Direction d) {
  // A request to turn straight back is replaced by the current heading, so the snake carries on.
  if (Game.Heading == static_cast<uint8_t>(RuleFor(d).opposite))
    d = static_cast<Direction>(Game.Heading);
  // A new snake lies to the left of its head, so Left cannot be the first move.
  if (d == Direction::Left && Game.HasMoved == 0) return;
  Game.HasMoved = 1;
  for (;;) {
    if (!TakeStep(d)) {
      GameOver();
      EnterMainMenu();
    }
    if (KeyPressed()) return;
  }
}

void PlaceFood() {
  int count = 0;
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      if (Game.Occupancy[column][row] == 0)
        Game.FreeCells[++count] = {static_cast<int16_t>(column), static_cast<int16_t>(row)};
  Randomize();
  int k = Random(static_cast<uint16_t>(count)) + 1;
  Game.FoodCol = Game.FreeCells[k].column;
  Game.FoodRow = Game.FreeCells[k].row;
  PaintBlock(Game.FoodCol, Game.FoodRow, Brown);
}

void AwardPoints() {
  struct LevelWeight {
    const char* name;
    int weight;
  };
  static constexpr LevelWeight kWeights[] = {
      {"Very Easy", 2}, {"Easy", 3}, {"Normal", 4}, {"Hard", 5}, {"Very Hard", 6}};
  // At "Normal" a meal earns 3 * 4 = 12 points with walls and 2 * 4 = 8 without; a name outside
  // the table earns nothing.
  int factor = Settings.WallsOn == 1 ? 3 : 2;
  for (const LevelWeight& level : kWeights)
    if (Settings.LevelName == level.name)
      Game.Score = static_cast<int16_t>(Game.Score + factor * level.weight);
}

}  // namespace snake
