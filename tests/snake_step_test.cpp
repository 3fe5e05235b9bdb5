// The snake's step, run in the program on the script device with the game
// laid out as each case needs it.
#include "play/snake_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "pc/canvas.h"
#include "pc/console.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/program_state.h"
#include "program/records_state.h"
#include "program/settings.h"
#include "script/script_device.h"
#include "shell/program.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::CanvasSnapshot;
using testing::CellColour;
using testing::ShowsText;

// How a step came out as Step() tells it: KeyWaiting when the snake moved and StepSnake returned,
// Refused when it returned with nothing changed, GameOver when the main menu was handed control,
// ScriptOver when the script ended first.
enum class StepEnd { KeyWaiting, Refused, GameOver, ScriptOver };

// Each case calls Begin() first, then LaySnake() and LayFood(), then Step(), and reads the globals
// and the canvas afterwards. A case may call Begin() again to start over on a fresh board.
class SnakeStepTest : public ::testing::Test {
 protected:
  // Begin() moves the whole process into the scenario's folder, so the folder it was in is kept
  // here and put back in TearDown() for the tests that follow.
  void SetUp() override { previous_ = std::filesystem::current_path(); }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ResetCanvas();
  }

  // A board with the game's settings, and presses at the units given. A
  // press at unit 1 stops the snake after its first step.
  void Begin(std::vector<uint64_t> pressUnits, bool wallsOn = false,
             const std::string& level = "Normal", std::vector<ScriptEvent> more = {}) {
    std::filesystem::current_path(scenario_.Dir());
    Script script{std::move(more)};
    for (uint64_t unit : pressUnits) {
      ScriptEvent event;
      event.unit = unit;
      event.press = {' ', 0};
      script.events.push_back(event);
    }
    // Presses are appended after the events in `more`, so the list has to be put in order of unit.
    // The sort is stable: of two events at one unit, the one from `more` stays first.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.unit < b.unit; });
    device_ = std::make_unique<ScriptDevice>(script, TimeOfDay{8, 0, 0, 0}, nullptr);
    UseDevice(*device_);
    ResetProgramState();
    OpenCanvas(true);
    BuildCellOrigins();
    ApplyStartUpSettings();
    // The case's level and walls are set after the start-up settings, so that they are the ones in
    // force, and before the board is drawn.
    Settings.LevelName = level;
    Settings.WallsOn = wallsOn ? 1 : 0;
    Settings.WallsText = wallsOn ? "On" : "Off";
    DrawBoard();
  }

  // The snake on the cells, head first, drawn as the game draws it.
  static void LaySnake(std::vector<Cell> cells, uint8_t heading = 1) {
    Game.SnakeLength = static_cast<int16_t>(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
      // The body counts from 1, so the head, cells[0], goes to SnakeBody[1] and the tail of a
      // five-cell snake to SnakeBody[5].
      Game.SnakeBody[static_cast<int>(k + 1)] = cells[k];

      Game.Occupancy[cells[k].column][cells[k].row] = 1;
      PaintBlock(cells[k].column, cells[k].row, 0);
    }
    Game.HeadCol = static_cast<uint8_t>(cells[0].column);
    Game.HeadRow = static_cast<uint8_t>(cells[0].row);
    // The eye goes on after the blocks, as the head's own block would cover it.
    PaintEye(cells[0].column, cells[0].row, 4);
    Game.Heading = heading;
    Game.HasMoved = 1;
  }

  // Places the food in the state and on the canvas together; colour 6 is what the tests later look
  // for at a food's cell.
  static void LayFood(int column, int row) {
    Game.FoodCol = static_cast<int16_t>(column);
    Game.FoodRow = static_cast<int16_t>(row);
    PaintBlock(column, row, 6);
  }

  // The game leaves a step by exceptions as well as by returning, and both ways are turned into a
  // StepEnd here. The state from before is kept because a refused step is known only by its
  // leaving the head and HasMoved alone.
  static StepEnd Step(Direction d) {
    uint8_t movedBefore = Game.HasMoved;
    Cell headBefore = {Game.HeadCol, Game.HeadRow};
    try {
      StepSnake(d);
    } catch (const MainMenuHandOver&) {
      return StepEnd::GameOver;
    } catch (const ScriptEnded&) {
      return StepEnd::ScriptOver;
    }
    bool moved = movedBefore != Game.HasMoved || !(headBefore == Cell{Game.HeadCol, Game.HeadRow});
    return moved ? StepEnd::KeyWaiting : StepEnd::Refused;
  }

  // The device is a member because the program is given a reference to it in Begin(), and because
  // a test may read its snapshots after the step.
  testing::Scenario scenario_;
  std::unique_ptr<ScriptDevice> device_;
  std::filesystem::path previous_;
};

// The 14 pixels of the grid on one side of a cell: 1 top, 2 right, 3
// bottom, 4 left.
std::vector<uint8_t> GridSide(Cell cell, int side) {
  // The cell's own pixels are 0 to 13 from its origin, so the grid lies at -1 and at 14. With an
  // origin of (100, 50), side 2 is x = 114 and side 4 is x = 99, both for y = 50 to 63.
  const PixelPoint o = CellOrigin[cell.column][cell.row];
  std::vector<uint8_t> pixels;
  for (int d = 0; d <= 13; ++d) {
    const int x = side == 2 ? o.x + 14 : side == 4 ? o.x - 1 : o.x + d;
    const int y = side == 1 ? o.y - 1 : side == 3 ? o.y + 14 : o.y + d;
    pixels.push_back(testing::PixelAt(x, y));
  }
  return pixels;
}

TEST_F(SnakeStepTest, TheHeadWrapsAtEachEdgeWithWallsOff) {
  // Each snake has its head on one edge and heads off it. A snake going right from (24, 7) comes
  // in at (1, 7), and its joint is on side 4, the left one, where the board ends.
  struct Case {
    Direction direction;
    std::vector<Cell> snake;
    Cell expected;
    uint8_t jointSide;
  };
  const Case cases[] = {
      {Direction::Right, {{24, 7}, {23, 7}, {22, 7}, {21, 7}, {20, 7}}, {1, 7}, 4},
      {Direction::Left, {{1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}}, {24, 7}, 2},
      {Direction::Up, {{9, 1}, {9, 2}, {9, 3}, {9, 4}, {9, 5}}, {9, 12}, 3},
      {Direction::Down, {{9, 12}, {9, 11}, {9, 10}, {9, 9}, {9, 8}}, {9, 1}, 1},
  };
  for (const Case& c : cases) {
    Begin({1});
    LaySnake(c.snake, static_cast<uint8_t>(c.direction));
    LayFood(15, 6);
    // Five places, so that sides 1 to 4 can be used as indexes; place 0 stays empty. They are read
    // before the step, to compare with afterwards.
    std::vector<uint8_t> sidesBefore[5];
    for (int side = 1; side <= 4; ++side) sidesBefore[side] = GridSide(c.expected, side);
    EXPECT_EQ(Step(c.direction), StepEnd::KeyWaiting);
    EXPECT_EQ(Game.SnakeBody[1], c.expected);
    // The joint is drawn on the new head's side that faces the way it came,
    // which after a wrap is the board's edge; the other sides stay as they were.
    for (int side = 1; side <= 4; ++side) {
      if (side == c.jointSide)
        EXPECT_EQ(GridSide(c.expected, side), std::vector<uint8_t>(14, 0)) << "joint side " << side;
      else
        EXPECT_EQ(GridSide(c.expected, side), sidesBefore[side]) << "side " << side;
    }
    // If the side had been colour 0 before the step, the joint check above would pass with no
    // joint drawn at all.
    EXPECT_NE(sidesBefore[c.jointSide], std::vector<uint8_t>(14, 0)) << "the joint was not there";
    EXPECT_EQ(CellColour(c.expected.column, c.expected.row), 0);
    EXPECT_EQ(CellColour(c.snake.back().column, c.snake.back().row), 15) << "the tail left";
    EXPECT_EQ(Game.Occupancy[c.snake.back().column][c.snake.back().row], 0);
  }
}

TEST_F(SnakeStepTest, WithWallsOnLeavingTheBoardEndsTheGameBeforeTheHeadIsDrawn) {
  Begin({1, 2}, true);
  LaySnake({{24, 7}, {23, 7}, {22, 7}, {21, 7}, {20, 7}});
  LayFood(3, 3);
  EXPECT_EQ(Step(Direction::Right), StepEnd::GameOver);
  // HeadCol has gone on to 25 while SnakeBody[1] still holds column 24: the step ends the game
  // between moving the head and storing it in the body.
  EXPECT_EQ(Game.HeadCol, 25) << "the off-board column stays";
  EXPECT_EQ(Game.SnakeBody[1], (Cell{24, 7})) << "the head's last cell on the board";
  EXPECT_EQ(CellColour(20, 7), 15) << "the tail was erased";
  // The game's end bursts round the cell the head left, not off the board.
  PixelPoint o = CellOrigin[24][7];
  // The square reaches 19 pixels before the cell's origin and 30 past it, which takes in the
  // 14-pixel cell and a margin round it. The count over the whole canvas must give the same
  // number, so no pixel of colour 4 lies outside the square.
  int inside = testing::CountColour(o.x - 19, o.y - 19, o.x + 30, o.y + 30, 4);
  EXPECT_GT(inside, 500);
  EXPECT_EQ(testing::CountColour(0, 0, 639, 479, 4), inside);
}

TEST_F(SnakeStepTest, BitingTheBodyEndsTheGameButTheCellTheTailLeavesIsFree) {
  // A ring of eight: the head moving down enters the tail's cell.
  const std::vector<Cell> ring = {{5, 5}, {6, 5}, {7, 5}, {7, 6}, {7, 7}, {6, 7}, {5, 7}, {5, 6}};
  Begin({1});
  // The head is at (5, 5) and the tail, the eighth cell, at (5, 6) right below it. With JustAte at
  // 0 the tail's cell is freed before the head is tested against the body.
  LaySnake(ring, 2);
  Game.Heading = 4;
  LayFood(12, 10);
  EXPECT_EQ(Step(Direction::Down), StepEnd::KeyWaiting) << "the tail leaves first";
  EXPECT_EQ(Game.SnakeBody[1], (Cell{5, 6}));

  Begin({1, 2});
  LaySnake(ring, 4);
  Game.JustAte = 1;  // the snake has just eaten: its tail stays this step
  // A snake that has just eaten is one longer than the cells it covers, so the ninth part repeats
  // the tail's cell, (5, 6). That cell stays taken in this step and the head bites it.
  Game.SnakeLength = 9;
  Game.SnakeBody[9] = {5, 6};
  LayFood(12, 10);
  EXPECT_EQ(Step(Direction::Down), StepEnd::GameOver);
}

TEST_F(SnakeStepTest, EatingScoresByLevelAndWalls) {
  struct Case {
    const char* level;
    bool walls;
    int points;
  };
  // With walls off the points go from 4 to 12 in twos by level, and walls on give half as much
  // again: Normal is 8, or 12 with walls. A name that matches no level, even by one letter's case,
  // scores 0.
  const Case cases[] = {
      {"Very Easy", false, 4}, {"Easy", false, 6},       {"Normal", false, 8},
      {"Hard", false, 10},     {"Very Hard", false, 12}, {"Very Easy", true, 6},
      {"Easy", true, 9},       {"Normal", true, 12},     {"Hard", true, 15},
      {"Very Hard", true, 18}, {"Very hard", false, 0},  // shown text, not a level name
  };
  for (const Case& c : cases) {
    Begin({1}, c.walls, c.level);
    LaySnake({{8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}});
    Game.Score = 100;
    LayFood(9, 8);
    EXPECT_EQ(Step(Direction::Right), StepEnd::KeyWaiting) << c.level;
    EXPECT_EQ(Game.Score, 100 + c.points) << c.level << (c.walls ? " walls on" : " walls off");
    // The length rises from 5 to 6 at once, but JustAte is still 1, since the press stops the
    // snake before the step in which the tail would stay.
    EXPECT_EQ(Game.SnakeLength, 6);
    EXPECT_EQ(Game.JustAte, 1);
    EXPECT_FALSE(Game.FoodCol == 9 && Game.FoodRow == 8) << "new food elsewhere";
    EXPECT_EQ(Game.Occupancy[Game.FoodCol][Game.FoodRow], 0) << "never on the snake";
    EXPECT_EQ(CellColour(Game.FoodCol, Game.FoodRow), 6);
  }
}

TEST_F(SnakeStepTest, AfterEatingTheTailStaysOneStepAndTheSnakeGrows) {
  // The press comes late enough for two steps: the head goes from column 8 to 9, where it eats,
  // and then to 10.
  Begin({3301});
  LaySnake({{8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}});
  LayFood(9, 8);
  EXPECT_EQ(Step(Direction::Right), StepEnd::KeyWaiting);
  EXPECT_EQ(Game.SnakeBody[1], (Cell{10, 8}));
  EXPECT_EQ(CellColour(4, 8), 15) << "the first step left the old tail";
  EXPECT_EQ(CellColour(5, 8), 0) << "the step after the meal kept the tail";
  EXPECT_EQ(Game.SnakeLength, 6);
  EXPECT_EQ(Game.JustAte, 0);
  // Occupancy is 1 for a cell the snake is on, so the sum counts its cells. Columns 5 to 10 make
  // 6, the same as SnakeLength, so no cell was left marked or missed.
  int cells = 0;
  for (int column = 1; column <= BoardCols; ++column)
    for (int row = 1; row <= BoardRows; ++row) cells += Game.Occupancy[column][row];
  EXPECT_EQ(cells, 6);
}

TEST_F(SnakeStepTest, TheNumbersChangeAfterThePauseOfTheStepThatAte) {
  // The picture is taken at unit 3299, one before the press at 3300 that ends the pause, so it
  // shows the canvas as it stood during the pause.
  ScriptEvent shot;
  shot.kind = ScriptEvent::Kind::Shot;
  shot.unit = 3299;
  shot.path = scenario_.PathOf("pause.png");
  Begin({3300}, false, "Normal", {shot});
  // The old score and length are written by hand in the places the game uses, so that the picture
  // can show them still there. Five is the length of the snake laid below.
  SetTextStyle(7, 0, 7);
  SetColor(15);
  OutTextXY(568, 115, "0");
  OutTextXY(572, 165, "5");
  LaySnake({{8, 8}, {7, 8}, {6, 8}, {5, 8}, {4, 8}});
  LayFood(9, 8);
  Step(Direction::Right);
  const Snapshot& pause = device_->Snapshots().at(0);
  const Snapshot after = CanvasSnapshot();
  // Three pixels in from the cell's corner is inside the food's block and clear of the grid.
  EXPECT_EQ(testing::PixelAt(pause, CellOrigin[Game.FoodCol][Game.FoodRow].x + 3,
                             CellOrigin[Game.FoodCol][Game.FoodRow].y + 3),
            6)
      << "the new food is drawn before the pause";
  EXPECT_TRUE(ShowsText(pause, 568, 115, "0", 15));
  EXPECT_TRUE(ShowsText(pause, 572, 165, "5", 15));
  // Normal with walls off gives 8 points on a score of 0, and the length goes from 5 to 6.
  EXPECT_TRUE(ShowsText(after, 568, 115, "8", 15));
  EXPECT_TRUE(ShowsText(after, 572, 165, "6", 15));
}

}  // namespace
}  // namespace snake

namespace snake {
namespace {

// Every cell of the board in one path: row 1 left to right, row 2 back, ...
std::vector<Cell> BoardPath() {
  // Odd rows run from column 1 up and even rows from the last column down, so each cell is next to
  // the one before it. On this board row 1 ends at (24, 1), row 2 starts at (24, 2), and the path
  // ends at (1, 12).
  std::vector<Cell> path;
  for (int row = 1; row <= BoardRows; ++row)
    for (int i = 0; i < BoardCols; ++i)
      path.push_back(
          {static_cast<int16_t>(row % 2 ? 1 + i : BoardCols - i), static_cast<int16_t>(row)});
  return path;
}

TEST_F(SnakeStepTest, ASnakeThatFillsTheBoardEndsTheGameWithTheLastFoodsPoints) {
  ScriptEvent enter;
  enter.unit = 2;
  enter.press = {13, 0};
  Begin({1}, false, "Normal", {enter});
  std::vector<Cell> path = BoardPath();
  // 287 cells from (2, 12) back along the path; the last cell, (1, 12), holds
  // the only food there can be, and the snake has just eaten.
  std::vector<Cell> snake(path.rbegin() + 1, path.rend());
  LaySnake(snake, static_cast<uint8_t>(Direction::Left));
  // LaySnake() set the length to 287, the cells covered. The meal just eaten counts for one more,
  // which makes 288, the whole board of 24 by 12.
  Game.SnakeLength = BoardCells;
  Game.JustAte = 1;
  Game.Score = 100;
  LayFood(1, 12);
  EXPECT_EQ(Step(Direction::Left), StepEnd::GameOver);
  // The last food still pays its 8 points for Normal without walls, and the length stays at the
  // board's 288 cells, not 289.
  EXPECT_EQ(Game.Score, 108);
  EXPECT_EQ(Game.SnakeLength, BoardCells);
  EXPECT_EQ(int{Records.RecordsTable[1].Points}, 108) << "the score became a record";
  EXPECT_EQ(int{Records.RecordsTable[1].Length}, BoardCells);
}

}  // namespace
}  // namespace snake
