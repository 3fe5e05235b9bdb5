/*
 * Drives the options box with key scripts, from the main menu and from a running game, and checks
 * both what is drawn and what is stored. The drawn side is read from pictures taken during the
 * run, the stored side from the globals Settings and Game once Run has returned. Those globals are
 * shared by the tests, so they have to be read before another scenario runs. The tables of items
 * and levels use the item numbers of the box, from which the scripts also work out how many times
 * to press Down.
 */
#include <gtest/gtest.h>

#include <string>

#include "program/game_state.h"
#include "program/settings.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::AllBlack;
using testing::Box;
using testing::FoodCell;
using testing::HeadCell;
using testing::Keys;
using testing::kToGame;
using testing::kToMainMenu;
using testing::PixelAt;
using testing::Repeat;
using testing::Scenario;
using testing::Shot;
using testing::ShowsOnly;
using testing::ShowsText;
using testing::StepsTo;

// Down goes from NEW GAME to OPTIONS in the main menu; the local menu of a game likewise has its
// options in second place.
const std::string kToOptions = kToMainMenu + Keys({"Down", "Enter"}, 300000);
const std::string kToOptionsFromGame = kToGame + Keys({"Esc", "Down", "Enter"}, 50000);

// Where the game's side texts for the level and the walls stand.
constexpr Box kLevelText{20, 115, 100, 125};
// A letter is 8 pixels wide, so x 20 to 43 holds three of them, enough for "Off".
constexpr Box kWallsText{20, 165, 43, 175};

// The spelling shown in the box and the top line of its text. The box writes "Very hard" where the
// settings store "Very Hard", so the two must not be compared with each other.
struct Item {
  const char* shown;
  int y;
};
// Items[1..7] of the box as it starts, "Walls off" and all.
constexpr Item kItems[] = {{},
                           {"Very hard", 340},
                           {"Hard", 350},
                           {"Normal", 360},
                           {"Easy", 370},
                           {"Very easy", 380},
                           {"Walls off", 400},
                           {"Ok", 420}};

// From the local menu's options: choose a level, perhaps switch the walls,
// "Ok", then "Continue" (the local menu comes back on "Options").
std::string ChooseFromGame(int level, bool toggleWalls) {
  // With level 2 and the walls, this presses Down once and Enter, Down four times to item 6 and
  // Enter, then Down once to "Ok". Without the walls it goes from item 2 to 7 with five Downs.
  std::string script = kToOptionsFromGame + Repeat("Down", level - 1) + Keys({"Enter"});
  // Enter on a level or on the walls leaves the highlight where it is, so the way to "Ok" is
  // counted from the item chosen last.
  int highlighted = level;
  if (toggleWalls) {
    script += Repeat("Down", 6 - level) + Keys({"Enter"});
    highlighted = 6;
  }
  script += Repeat("Down", 7 - highlighted);
  // The second group belongs to the local menu: Up goes from "Options" to "Continue".
  return script + Keys({"Enter"}, 50000) + Keys({"Up", "Enter"}, 50000);
}

TEST(OptionsTest, TheFirstOpeningMarksNormalWithTheWallsOffAndVeryHardHighlighted) {
  struct Case {
    const char* from;
    std::string script;
  };
  const Case cases[] = {{"main menu", kToOptions}, {"game", kToOptionsFromGame}};
  for (const Case& c : cases) {
    Scenario scenario;
    auto outcome = scenario.Run(c.script + Shot("box"));
    const Snapshot& box = scenario.Shot(outcome, "box.png");
    // Colour 6 is the highlighted item and 15 the others, so this also shows that a single item is
    // highlighted.
    for (int k = 1; k <= 7; ++k)
      EXPECT_TRUE(ShowsText(box, 285, kItems[k].y, kItems[k].shown, k == 1 ? 6 : 15)) << c.from;
    // The pixel at x 275, three lines below the top of the text, lies in the marker: 14 beside the
    // level in force, 0 beside the other four.
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(PixelAt(box, 275, kItems[k].y + 3), k == 3 ? 14 : 0) << c.from << " marker " << k;
    EXPECT_TRUE(ShowsText(box, 265, 320, "CHOOSE A LEVEL", 4)) << c.from;
    EXPECT_EQ(PixelAt(box, 245, 310), 4) << c.from;
    EXPECT_EQ(PixelAt(box, 395, 439), 4) << c.from;
    EXPECT_EQ(PixelAt(box, 320, 439), 4) << c.from;
  }
}

// A level by its item number in the box, the name kept in Settings.LevelName and the pace kept in
// Settings.LevelDelay. A step of the snake takes three times the delay, 1200 units for 400.
struct Level {
  int item;
  const char* stored;
  uint16_t delay;
};
constexpr Level kLevels[] = {{1, "Very Hard", 400},
                             {2, "Hard", 700},
                             {3, "Normal", 1100},
                             {4, "Easy", 1500},
                             {5, "Very Easy", 1800}};

TEST(OptionsTest, EnterOnALevelStoresItsNameAndPaceAndMovesTheMarker) {
  for (const Level& level : kLevels) {
    Scenario scenario;
    auto outcome =
        scenario.Run(kToOptions + Repeat("Down", level.item - 1) + Keys({"Enter"}) + Shot("box"));
    EXPECT_EQ(Settings.LevelName, level.stored);
    EXPECT_EQ(Settings.LevelDelay, level.delay) << level.stored;
    const Snapshot& box = scenario.Shot(outcome, "box.png");
    // The marker is checked on the screen and in Settings, since the box is drawn anew at each
    // opening and a wrong stored marker would show up later.
    for (int k = 1; k <= 5; ++k) {
      EXPECT_EQ(PixelAt(box, 275, kItems[k].y + 3), k == level.item ? 14 : 0)
          << level.stored << " marker " << k;
      EXPECT_EQ(Settings.LevelMarkers[k], k == level.item ? 14 : 0) << level.stored;
    }
    EXPECT_TRUE(ShowsText(box, 285, kItems[level.item].y, kItems[level.item].shown, 6));
    // The side texts belong to the game's screen, so a box opened over the main menu must leave
    // their places black.
    EXPECT_TRUE(AllBlack(box, kLevelText)) << "opened from the main menu";
    EXPECT_TRUE(AllBlack(box, kWallsText)) << "opened from the main menu";
  }
}

TEST(OptionsTest, ALevelChosenInAGameIsWrittenIntoTheSideTextAtOnce) {
  for (const Level& level : kLevels) {
    Scenario scenario;
    auto outcome = scenario.Run(kToOptionsFromGame + Repeat("Down", level.item - 1) +
                                Keys({"Enter"}) + Shot("box"));
    const Snapshot& box = scenario.Shot(outcome, "box.png");
    // "Normal" stood here before, so for a shorter name such as "Hard" this also checks that the
    // last two old letters are gone.
    EXPECT_TRUE(ShowsOnly(box, kLevelText, 20, 115, level.stored, 15));
    EXPECT_TRUE(ShowsOnly(box, kWallsText, 20, 165, "Off", 15));
    EXPECT_EQ(PixelAt(box, 275, kItems[level.item].y + 3), 14) << level.stored;
  }
}

// The label is drawn over the old one without a background: the letters the
// new one does not cover must be gone, the eighth and ninth cells (x 341..356)
// holding exactly the new letters.
TEST(OptionsTest, TheWallsItemTogglesWithNoTraceOfTheOldLetters) {
  struct Case {
    const char* from;
    std::string script;
    bool fromGame;
  };
  const Case cases[] = {{"main menu", kToOptions, false}, {"game", kToOptionsFromGame, true}};
  const char* labels[] = {"Walls on", "Walls off", "Walls on", "Walls off"};
  const char* sideTexts[] = {"On", "Off", "On", "Off"};
  for (const Case& c : cases) {
    // Up from item 1 wraps to "Ok", item 7, and the second Up reaches the walls, item 6.
    std::string script = c.script + Keys({"Up", "Up"});
    for (int i = 0; i < 4; ++i) script += Keys({"Enter"}) + Shot("toggle" + std::to_string(i));
    Scenario scenario;
    auto outcome = scenario.Run(script);
    for (int i = 0; i < 4; ++i) {
      const Snapshot& box = scenario.Shot(outcome, "toggle" + std::to_string(i) + ".png");
      // The box is nine letters wide, 285 + 72 - 1 = 356, the length of "Walls off". After "Walls
      // on" the ninth cell must therefore be empty.
      EXPECT_TRUE(ShowsOnly(box, {285, 400, 356, 407}, 285, 400, labels[i], 6))
          << c.from << " after toggle " << i + 1;
      if (c.fromGame) {
        EXPECT_TRUE(ShowsOnly(box, kWallsText, 20, 165, sideTexts[i], 15)) << "toggle " << i + 1;
        EXPECT_TRUE(ShowsOnly(box, kLevelText, 20, 115, "Normal", 15)) << "toggle " << i + 1;
      } else {
        EXPECT_TRUE(AllBlack(box, kWallsText)) << "opened from the main menu";
      }
    }
    // Four toggles end where they began, so this alone would also hold if nothing were ever
    // stored. The single toggle below settles that.
    EXPECT_EQ(Settings.WallsOn, 0) << c.from;
    EXPECT_EQ(Settings.WallsText, "Off") << c.from;
  }
  Scenario once;
  once.Run(kToOptions + Keys({"Up", "Up", "Enter"}));
  EXPECT_EQ(Settings.WallsOn, 1);
  EXPECT_EQ(Settings.WallsText, "On");
}

TEST(OptionsTest, UnlistedKeysOnlyRedrawTheBox) {
  Scenario scenario;
  auto outcome = scenario.Run(kToOptions + Shot("before") + Keys({"Esc", "F1", "x", "h", "p"}) +
                              Shot("after") + Keys({"Enter"}));
  const Snapshot& before = scenario.Shot(outcome, "before.png");
  const Snapshot& after = scenario.Shot(outcome, "after.png");
  EXPECT_EQ(before.pixels, after.pixels);
  // The last Enter chooses whatever is highlighted. Had one of the keys closed the box, or had
  // they moved the highlight, the name would not have become "Very Hard", for a run starts with
  // Normal.
  EXPECT_EQ(Settings.LevelName, "Very Hard") << "the box stayed open on \"Very hard\"";
}

TEST(OptionsTest, CtrlUFromTheMainMenuLeavesTheBoxForTheMainMenusKeys) {
  for (const char* key : {"Ctrl+U", "Alt+Y"}) {
    Scenario scenario;
    // "Hard" is chosen before the box is left, to show that leaving this way keeps the choice.
    auto outcome = scenario.Run(kToOptions + Keys({"Down", "Enter", key}) + Shot("left") +
                                Keys({"Down"}) + Shot("moved"));
    const Snapshot& left = scenario.Shot(outcome, "left.png");
    EXPECT_TRUE(ShowsText(left, 265, 320, "CHOOSE A LEVEL", 4)) << key;
    // This pixel lies on the main menu's frame, so it tells whether that menu has been drawn:
    // black while the box is still shown, 4 after the Down.
    EXPECT_EQ(PixelAt(left, 255, 26), 0) << key << ": the main menu is not drawn yet";
    EXPECT_EQ(Settings.LevelName, "Hard") << key;
    const Snapshot& moved = scenario.Shot(outcome, "moved.png");
    EXPECT_EQ(PixelAt(moved, 255, 26), 4) << key << ": a move draws the main menu";
  }
}

// "Ok" from the main menu enters it afresh; the markers stay for the run, and
// every opening, from the main menu or a game, starts on "Very hard".
TEST(OptionsTest, MarkersLastForTheRunAndEveryOpeningStartsOnVeryHard) {
  Scenario scenario;
  // The script chooses "Hard", goes five down to "Ok" and is back in the main menu. It opens the
  // box again, leaves it with Up and Enter, starts a game on NEW GAME and opens the box a third
  // time from there.
  auto outcome =
      scenario.Run(kToOptions + Keys({"Down", "Enter"}) + Repeat("Down", 5) +
                   Keys({"Enter"}, 300000) + Shot("menu") + Keys({"Down", "Enter"}, 300000) +
                   Shot("again") + Keys({"Up", "Enter"}, 300000) + Keys({"Enter"}, 300000) +
                   Keys({"Esc", "Down", "Enter"}, 50000) + Shot("game"));
  const Snapshot& menu = scenario.Shot(outcome, "menu.png");
  EXPECT_EQ(PixelAt(menu, 255, 26), 4) << "the main menu's frame";
  EXPECT_GT(testing::CountColour(menu, 269, 40, 332, 47, 6), 0) << "afresh: NEW GAME highlighted";
  EXPECT_EQ(testing::CountColour(menu, 269, 50, 332, 57, 6), 0) << "afresh: OPTIONS is not";
  for (const char* name : {"again.png", "game.png"}) {
    const Snapshot& box = scenario.Shot(outcome, name);
    // The marker stays on item 2 while the highlight is back on item 1: the two are kept apart.
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(PixelAt(box, 275, kItems[k].y + 3), k == 2 ? 14 : 0) << name << " marker " << k;
    EXPECT_TRUE(ShowsText(box, 285, 340, "Very hard", 6)) << name;
    EXPECT_TRUE(ShowsText(box, 285, 350, "Hard", 15)) << name;
  }
  EXPECT_TRUE(ShowsOnly(scenario.Shot(outcome, "game.png"), kLevelText, 20, 115, "Hard", 15));
}

TEST(OptionsTest, OkFromAGameWipesTheBoxFromTheBottomUp) {
  Scenario scenario;
  // The wipe begins when Enter is read; a line every 100 units from y 439.
  auto outcome = scenario.Run(kToOptionsFromGame + Keys({"Up", "Enter"}, 6050) + Shot("half") +
                              "wait 20000\n");
  // The first line goes at once, so after 6050 units 61 lines are black, from 439 down to 439 - 60
  // = 379. The odd 50 units keep the picture clear of the moment a line is drawn.
  const Snapshot& half = scenario.Shot(outcome, "half.png");
  EXPECT_TRUE(AllBlack(half, {245, 379, 395, 439})) << "lines 439..379 are black";
  EXPECT_EQ(PixelAt(half, 245, 378), 4) << "the frame above them stands";
  EXPECT_EQ(PixelAt(half, 395, 378), 4);
  // Up moved the highlight to "Ok", hence the plain colour 15 on "Very hard".
  EXPECT_TRUE(ShowsText(half, 285, 340, "Very hard", 15));
  EXPECT_TRUE(ShowsText(half, 265, 320, "CHOOSE A LEVEL", 4));
  // Normal's marker, at 360 + 3, has not been reached by the wipe yet.
  EXPECT_EQ(PixelAt(half, 275, 363), 14);
}

// Counts steps to the right, also across the edge of the board. Adding BoardCols keeps the
// difference from going negative, where % would give a negative result. The answer holds for fewer
// than BoardCols steps.
int StepsBetweenShots(const Snapshot& first, const Snapshot& second) {
  return (HeadCell(second).column - HeadCell(first).column + BoardCols) % BoardCols;
}

TEST(OptionsTest, ALevelChosenInAGamePacesItsVeryNextSteps) {
  for (const Level& level : kLevels) {
    Scenario scenario;
    // Six steps of 3 x LevelDelay between two shots taken inside steps.
    auto outcome =
        scenario.Run(ChooseFromGame(level.item, false) + Keys({"Right"}, 100) + Shot("first") +
                     "wait " + std::to_string(18 * level.delay) + "\n" + Shot("second"));
    // Both pictures fall at the same point of a step, since exactly six steps lie between them. A
    // pace left at Normal would fail: for "Very Hard" the wait is 7200 units, which holds only two
    // steps of 3300.
    const Snapshot& first = scenario.Shot(outcome, "first.png");
    const Snapshot& second = scenario.Shot(outcome, "second.png");
    EXPECT_EQ(HeadCell(first).column, 6) << level.stored << ": one step taken";
    EXPECT_EQ(StepsBetweenShots(first, second), 6) << level.stored;
  }
}

TEST(OptionsTest, SettingsChosenInAGameScoreItsNextFood) {
  struct Case {
    int level;
    bool wallsOn;
    int points;
  };
  // Every level occurs once, and the walls are on for levels 5 and 2, so both settings have to
  // reach the score.
  const Case cases[] = {{1, false, 12}, {5, true, 6}, {2, true, 15}, {3, false, 8}, {4, false, 6}};
  Cell food;
  {
    // A first run finds out where the food lies. The runs below count on the first food appearing
    // in the same cell again.
    Scenario discovery;
    auto outcome = discovery.Run(kToGame + Shot("start"));
    food = FoodCell(discovery.Shot(outcome, "start.png"));
    // Column 0 stands for no food found; without a cell to steer to, the cases below would mean
    // nothing.
    ASSERT_NE(food.column, 0) << "the first food is on the board";
  }
  for (const Case& c : cases) {
    Scenario scenario;
    auto outcome = scenario.Run(ChooseFromGame(c.level, c.wallsOn) + StepsTo(food) + Shot("eaten"));
    // Checked before the score, so that a missed food can be told from wrong points.
    EXPECT_EQ(Game.SnakeLength, 6) << "level " << c.level << ": the food was eaten";
    EXPECT_EQ(Game.Score, c.points) << "level " << c.level << " walls " << c.wallsOn;
    EXPECT_TRUE(ShowsOnly(scenario.Shot(outcome, "eaten.png"), {568, 115, 620, 125}, 568, 115,
                          std::to_string(c.points), 15))
        << "level " << c.level;
  }
}

}  // namespace
}  // namespace snake
