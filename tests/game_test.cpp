// Whole games on the script device: the start, the keys that steer, and a
// game played through to its end.
#include <gtest/gtest.h>

#include "program/game_state.h"
#include "program/records_state.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::CellColour;
using testing::kToGame;
using testing::Scenario;
using testing::ShowsText;

TEST(GameTest, StartsWithItsTextsTheFiveCellSnakeAndFood) {
  Scenario scenario;
  scenario.Run(kToGame);
  EXPECT_TRUE(ShowsText(20, 100, "LEVEL", 6));
  EXPECT_TRUE(ShowsText(555, 150, "LENGTH", 6));
  EXPECT_TRUE(ShowsText(20, 115, "Normal", 15));
  EXPECT_TRUE(ShowsText(20, 165, "Off", 15));
  EXPECT_TRUE(ShowsText(568, 115, "0", 15));
  EXPECT_TRUE(ShowsText(572, 165, "5", 15));
  EXPECT_TRUE(ShowsText(300, 30, "Snake", 4)) << "the title falls back to the 8x8 font";
  EXPECT_TRUE(ShowsText(199, 350, "Press Esc for exit to local menu", 14));
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(CellColour(column, 5), 0);
  // Cell (column, row) starts at pixel (126 + 15 * column, 86 + 15 * row). The head's cell
  // therefore starts at (201, 161), and its eye is read 6 pixels in each way.
  EXPECT_EQ(testing::PixelAt(126 + 75 + 6, 86 + 75 + 6), 4) << "the eye on the head (5,5)";
  // Offset 14 is the last pixel column of cell 2, where the grid line would show if the two body
  // cells were not joined.
  EXPECT_EQ(testing::PixelAt(126 + 15 * 2 + 14, 86 + 75 + 5), 0) << "joints tie the band";
  EXPECT_EQ(CellColour(Game.FoodCol, Game.FoodRow), 6);
  EXPECT_GT(Game.FoodCol * 100 + Game.FoodRow, 0);
  // The snake lies on row 5 in columns 1 to 5, so food there would be under it.
  EXPECT_FALSE(Game.FoodRow == 5 && Game.FoodCol <= 5);
}

TEST(GameTest, KeysSteerStartOrAreIgnored) {
  struct Case {
    const char* keys;
    Cell head;
    uint8_t heading;
    const char* what;
  };
  // Each run starts with the head at (5, 5) and heading 0, standing still; 1 is right, 2 up, 3
  // down and 4 left. A direction key that is accepted makes a step at once, and the closing Space
  // holds the snake there for the checks. In the last case Right steps to (6, 5), the step at 3300
  // units reaches (7, 5), Space pauses one unit later, and Down goes on to (7, 6).
  const Case cases[] = {
      {"key Left\n", {5, 5}, 0, "an early Left is refused"},
      {"key K\n", {5, 5}, 0, "so is K"},
      {"key Right\nwait 1\nkey Space\n", {6, 5}, 1, "Right starts"},
      {"key Up\nwait 1\nkey Space\n", {5, 4}, 2, "Up starts"},
      {"key Down\nwait 1\nkey Space\n", {5, 6}, 3, "Down starts"},
      {"key M\nwait 1\nkey Space\n", {6, 5}, 1, "M steers like Right"},
      {"key H\nwait 1\nkey Space\n", {5, 4}, 2, "H steers like Up"},
      {"key P\nwait 1\nkey Space\n", {5, 6}, 3, "P steers like Down"},
      {"key m\nkey h\nkey p\nkey k\nkey Space\n", {5, 5}, 0, "lower case is ignored"},
      {"key Right\nwait 1\nkey Left\nwait 1\nkey Space\n",
       {7, 5},
       1,
       "the opposite key keeps the direction at once"},
      {"key Up\nwait 1\nkey Left\nwait 3300\nkey Space\nwait 100000\nkey Right\nwait 1\n"
       "key Space\n",
       {3, 4},
       4,
       "after a pause the opposite key resumes the old direction"},
      {"key Right\nwait 3301\nkey Space\nwait 100000\nkey Down\nwait 1\nkey Space\n",
       {7, 6},
       3,
       "Space pauses, a direction key goes on"},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    scenario.Run(std::string(kToGame) + c.keys);
    EXPECT_EQ((Cell{Game.HeadCol, Game.HeadRow}), c.head) << c.what;
    EXPECT_EQ(Game.Heading, c.heading) << c.what;
    EXPECT_EQ(CellColour(c.head.column, c.head.row), 0) << c.what;
  }
}

TEST(GameTest, TheFirstStepErasesTheTailCell) {
  Scenario scenario;
  // Down takes the head to (5, 6) without eating, so the tail must leave (1, 5). The second check
  // reads x = 155, the joint between columns 1 and 2, which has to turn from black back to grid
  // grey.
  scenario.Run(std::string(kToGame) + "key Down\nwait 1\nkey Space\n");
  EXPECT_EQ(CellColour(1, 5), 15);
  EXPECT_EQ(testing::PixelAt(126 + 15 * 1 + 14, 86 + 75 + 5), 7) << "the grid comes back";
}

TEST(GameTest, AMovingSnakeStepsAtTheLevelsPace) {
  Scenario scenario;
  auto outcome = scenario.Run(std::string(kToGame) +
                              "key Right\nwait 9899\nshot a.png\nwait 2\nshot b.png\n"
                              "key Space\n");
  // Right at unit T: steps end at T+3300, T+6600, T+9900.
  const Snapshot& a = scenario.Shot(outcome, "a.png");
  const Snapshot& b = scenario.Shot(outcome, "b.png");
  // The head leaves column 5 at T itself, so it is in column 6 at T, 7 at T+3300, 8 at T+6600 and
  // 9 at T+9900. Shot b is taken at T+9901.
  EXPECT_EQ(CellColour(a, 8, 5), 0) << "three steps drawn by T+9899";
  EXPECT_EQ(CellColour(a, 9, 5), 15);
  EXPECT_EQ(CellColour(b, 9, 5), 0) << "the fourth step drawn at T+9900";
}

// Food is placed from the virtual clock, so with the clock at 0 the first food
// of the first game lies at (23, 9): eighteen steps right, four down.
TEST(GameTest, AWholeGameStartsSteersEatsGrowsScoresDiesAndReturnsToTheMenu) {
  Scenario scenario;
  // Step n starts (n - 1) * 3300 units after Right, and a key cuts the current wait short. Down at
  // 59399 = 18 * 3300 - 1 comes one unit before the snake would go on to (24, 5). The fourth step
  // down starts 9900 units later and reaches the food, and Left at 13200 turns the snake before a
  // fifth. Changing the pace or a wait moves the whole path off the food.
  auto outcome = scenario.Run(std::string(kToGame) +
                              "key Right\n"
                              "wait 59399\nkey Down\n"  // after step 18, at (23, 5)
                              "wait 13200\nkey Left\n"  // during step 22, which eats
                              "wait 3300\nkey Up\n"     // then (22, 9), (22, 8)
                              "wait 3300\nkey Right\n"  // and (23, 8) bites
                              "wait 1000000\ntext Ann\nkey Enter\n"
                              "wait 1000000\nshot menu.png\n"
                              "key Enter\nwait 1000000\n");
  EXPECT_EQ(int{Records.RecordsTable[1].Points}, 8);
  EXPECT_EQ(int{Records.RecordsTable[1].Length}, 6);
  EXPECT_EQ(int{Records.RecordsTable[1].Used}, 1);
  auto file = scenario.ReadFile("records.txt");
  ASSERT_EQ(file.size(), 650u);
  // The file begins with the length of the name and then its characters. The size is asserted
  // first because this reads beyond the first byte.
  EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 1 + file[0]), "Ann");
  // The next game starts at 0 points with five cells, whatever the last reached.
  EXPECT_TRUE(ShowsText(568, 115, "0", 15));
  EXPECT_TRUE(ShowsText(572, 165, "5", 15));
  EXPECT_EQ(Game.Score, 0);
  EXPECT_FALSE(outcome.stopped);
}

}  // namespace
}  // namespace snake
