/*
 * Plays scripted keys through whole runs of the game and checks the menu that Esc opens over it. A
 * script starts with kToGame, adds kOpen and further keys, and takes named pictures with Shot,
 * which the checks then read back from the run's outcome. Where pictures are not enough, the tests
 * look at the records file, the Game state, the exit code or the stack depth.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "pc/console.h"
#include "program/game_state.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::AllBlack;
using testing::Box;
using testing::DrawnIn;
using testing::FoodCell;
using testing::HeadCell;
using testing::Keys;
using testing::kToGame;
using testing::PixelAt;
using testing::Scenario;
using testing::Shot;
using testing::ShowsOnly;
using testing::ShowsText;
using testing::StepsTo;

// Works as an opening only from the game. Inside the menu Esc changes nothing, so a script has to
// leave the menu before it adds this again.
const std::string kOpen = Keys({"Esc"});

struct Item {
  const char* text;
  int y;
};
// The empty first entry makes the index the item's number, 1 to 4. It has no text to draw, so
// loops over the items start at 1.
constexpr Item kItems[] = {
    {}, {"Continue", 338}, {"Options", 358}, {"Exit to menu", 378}, {"Exit game", 398}};

// Which item the menu shows highlighted: brown, all others white.
::testing::AssertionResult Highlighted(const Snapshot& shot, int item) {
  // Stops at the first item in the wrong colour and returns that failure, so the message belongs
  // to the item at fault.
  for (int k = 1; k <= 4; ++k) {
    auto drawn = DrawnIn(shot, 275, kItems[k].y, kItems[k].text, k == item ? 6 : 15);
    if (!drawn) return drawn;
  }
  return ::testing::AssertionSuccess();
}

const char kPrompt[] = "Press Esc for exit to local menu";
// The strip is wider than the menu's frame, which runs from x 245 to 395. With the menu open, the
// prompt's ends therefore lie outside the box and its middle under it, and they are checked
// separately.
constexpr Box kPromptStrip{199, 350, 460, 360};

TEST(LocalMenuTest, EscTakesThePromptAwayAndOpensTheMenuOnContinue) {
  Scenario scenario;
  auto outcome = scenario.Run(kToGame + Shot("game") + kOpen + Shot("menu"));
  ASSERT_TRUE(ShowsOnly(scenario.Shot(outcome, "game.png"), kPromptStrip, 199, 350, kPrompt, 14))
      << "the game's prompt, before";
  const Snapshot& menu = scenario.Shot(outcome, "menu.png");
  EXPECT_TRUE(AllBlack(menu, {199, 350, 244, 360})) << "left of the box";
  EXPECT_TRUE(AllBlack(menu, {396, 350, 460, 360})) << "right of the box";
  for (int k = 1; k <= 4; ++k)
    EXPECT_TRUE(ShowsText(menu, 275, kItems[k].y, kItems[k].text, k == 1 ? 6 : 15));
  // Rows 346 to 357 are the gap between Continue, drawn from 338, and Options, drawn from 358. The
  // prompt's row 350 falls inside it, so leftovers would show here.
  EXPECT_TRUE(AllBlack(menu, {246, 346, 394, 357})) << "nothing left of the prompt in the box";
  for (auto [x, y] : {std::pair{245, 310}, {395, 310}, {245, 439}, {395, 439}, {320, 439}})
    EXPECT_EQ(PixelAt(menu, x, y), 4) << "the frame at " << x << "," << y;
}

TEST(LocalMenuTest, EveryOpeningStartsOnContinue) {
  struct Case {
    const char* how;
    std::string left;
  };
  // Each entry leads from the open menu back to the game with a different item last highlighted,
  // so a remembered highlight would show on reopening. In the last one, Ok returns to the menu on
  // Options, and Up is needed to reach Continue.
  const Case cases[] = {
      {"Continue", Keys({"Enter"})},
      {"Ctrl+U on Exit game", Keys({"Up", "Ctrl+U"})},
      {"Ctrl+U on Options", Keys({"Down", "Ctrl+U"})},
      {"Options, Ok, Continue",
       Keys({"Down", "Enter"}, 50000) + Keys({"Up", "Enter"}, 50000) + Keys({"Up", "Enter"})},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    auto outcome = scenario.Run(kToGame + kOpen + c.left + kOpen + Shot("reopened"));
    EXPECT_TRUE(Highlighted(scenario.Shot(outcome, "reopened.png"), 1)) << c.how;
  }
}

TEST(LocalMenuTest, MovesWrapAndUnlistedKeysLeaveTheHighlight) {
  struct Case {
    std::initializer_list<const char*> keys;
    int highlighted;
  };
  // Capital P and H move because their character codes, 80 and 72, equal the scan codes of Down
  // and Up; the small letters have other codes. Up from item 1 wraps to 4, and four Downs go 2, 3,
  // 4, 1.
  const Case cases[] = {
      {{"Up"}, 4},         {{"Down", "Down", "Down", "Down"}, 1},    {{"P"}, 2}, {{"H"}, 4},
      {{"Down", "Up"}, 1}, {{"p", "h", "Esc", "F1", "x", "Tab"}, 1},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    auto outcome = scenario.Run(kToGame + kOpen + Keys(c.keys) + Shot("menu"));
    EXPECT_TRUE(Highlighted(scenario.Shot(outcome, "menu.png"), c.highlighted))
        << "after " << c.keys.size() << " keys, first " << *c.keys.begin();
  }
}

TEST(LocalMenuTest, EscInsideTheMenuLeavesItOpen) {
  Scenario scenario;
  // The final Enter shows that Continue is still the item in force, which equal pictures alone
  // would not prove.
  auto outcome = scenario.Run(kToGame + kOpen + Shot("open") + Keys({"Esc", "Esc"}) +
                              Shot("still") + Keys({"Enter"}) + Shot("continued"));
  EXPECT_EQ(scenario.Shot(outcome, "open.png").pixels, scenario.Shot(outcome, "still.png").pixels);
  EXPECT_TRUE(
      ShowsOnly(scenario.Shot(outcome, "continued.png"), kPromptStrip, 199, 350, kPrompt, 14))
      << "Enter was still Continue's";
}

TEST(LocalMenuTest, ContinueWipesTheBoxAndTheSnakeStandsUntilAKey) {
  Scenario scenario;
  auto outcome = scenario.Run(kToGame + Keys({"Right"}, 10000) + kOpen + Shot("open") +
                              Keys({"Enter"}) + Shot("first") + "wait 5000\n" + Shot("second") +
                              Keys({"Down"}, 10000) + Shot("moved"));
  const Cell open = HeadCell(scenario.Shot(outcome, "open.png"));
  const Snapshot& first = scenario.Shot(outcome, "first.png");
  EXPECT_EQ(HeadCell(first), open) << "stood while the menu was open";
  EXPECT_EQ(HeadCell(scenario.Shot(outcome, "second.png")), open) << "stands after Continue";
  EXPECT_NE(HeadCell(scenario.Shot(outcome, "moved.png")), open) << "a key moves it again";
  // Without this, the checks that the snake stands would also pass for one that had not set off
  // before the menu opened.
  EXPECT_GT(open.column, 5) << "it had moved before Esc";
  EXPECT_TRUE(ShowsOnly(first, kPromptStrip, 199, 350, kPrompt, 14));
  // The wiped area is tested in two pieces because the prompt is drawn again across it, in rows
  // 350 to 360.
  EXPECT_TRUE(AllBlack(first, {240, 310, 399, 349})) << "the box above the prompt is wiped";
  EXPECT_TRUE(AllBlack(first, {240, 361, 399, 440})) << "the box below the prompt is wiped";
}

TEST(LocalMenuTest, CtrlULeavesTheMenuOnTheScreenWithNoPrompt) {
  // Both keys carry the number 21, Ctrl+U as its character and Alt+Y as its scan code, and the
  // menu takes either as the way out.
  for (const char* key : {"Ctrl+U", "Alt+Y"}) {
    Scenario scenario;
    auto outcome = scenario.Run(kToGame + kOpen + Keys({"Down", key}) + Shot("left") +
                                "wait 5000\n" + Shot("later") + kOpen + Shot("reopened"));
    const Snapshot& left = scenario.Shot(outcome, "left.png");
    EXPECT_TRUE(Highlighted(left, 2)) << key << ": the menu's texts stay";
    EXPECT_EQ(PixelAt(left, 245, 310), 4) << key << ": the frame stays";
    EXPECT_TRUE(AllBlack(left, {199, 350, 244, 360})) << key << ": no prompt";
    // Equal heads 5000 units apart show that the snake waits for a key after this way out too.
    EXPECT_EQ(HeadCell(left), HeadCell(scenario.Shot(outcome, "later.png"))) << key;
    EXPECT_TRUE(Highlighted(scenario.Shot(outcome, "reopened.png"), 1)) << key;
  }
}

TEST(LocalMenuTest, OptionsComeBackToTheMenuWithOptionsHighlighted) {
  struct Case {
    const char* how;
    const char* key;
    bool boxWiped;
  };
  const Case cases[] = {{"Ok", "Enter", true}, {"Ctrl+U", "Ctrl+U", false}};
  for (const Case& c : cases) {
    Scenario scenario;
    // From "Very hard", Up is "Ok"; Ctrl+U needs no move, but the Up is
    // harmless there.
    auto outcome =
        scenario.Run(kToGame + kOpen + Keys({"Down", "Enter"}, 50000) + Keys({"Up", c.key}, 50000) +
                     Shot("back") + Keys({"Enter"}, 50000) + Shot("options"));
    const Snapshot& back = scenario.Shot(outcome, "back.png");
    EXPECT_TRUE(Highlighted(back, 2)) << c.how;
    if (c.boxWiped) {
      for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(ShowsText(back, 275, kItems[k].y, kItems[k].text, k == 2 ? 6 : 15));
      // The heading has 14 characters of 8 pixels, so from x 265 it ends at 265 + 112 - 1 = 376.
      EXPECT_TRUE(AllBlack(back, {265, 320, 376, 327})) << "the options box is gone";
    } else {
      EXPECT_TRUE(DrawnIn(back, 265, 320, "CHOOSE A LEVEL", 4)) << "the options box stays";
    }
    // Enter was pressed with no move before it, so this shows that Options was really selected and
    // not just drawn brown.
    const Snapshot& options = scenario.Shot(outcome, "options.png");
    EXPECT_TRUE(ShowsText(options, 285, 340, "Very hard", 6))
        << c.how << ": Enter opens the options again";
    EXPECT_TRUE(ShowsText(options, 285, 350, "Hard", 15)) << c.how;
  }
}

TEST(LocalMenuTest, ExitToMenuDropsTheGameWithoutARecord) {
  Cell food;
  {
    // A first run finds where the food lies, so that the second can steer to it. This relies on
    // both runs placing the food alike, and the block ends the first scenario before the next one
    // starts.
    Scenario discovery;
    auto outcome = discovery.Run(kToGame + Shot("start"));
    food = FoodCell(discovery.Shot(outcome, "start.png"));
    ASSERT_NE(food.column, 0);
  }
  Scenario scenario;
  auto outcome = scenario.Run(kToGame + StepsTo(food) + Shot("eaten") + kOpen +
                              Keys({"Down", "Down", "Enter"}, 300000) + Shot("menu"));
  // The unchanged records file means something only if there was a score to lose, so the 8 points
  // are confirmed first.
  ASSERT_TRUE(
      ShowsOnly(scenario.Shot(outcome, "eaten.png"), {568, 115, 620, 125}, 568, 115, "8", 15))
      << "a score that would beat the empty table";
  EXPECT_EQ(scenario.ReadFile("records.txt"), testing::EmptyRecords());
  EXPECT_EQ(Game.SnakeLength, 5);
  EXPECT_EQ(Game.Score, 0);
  const Snapshot& menu = scenario.Shot(outcome, "menu.png");
  EXPECT_EQ(PixelAt(menu, 255, 26), 4) << "the main menu's frame";
  EXPECT_TRUE(DrawnIn(menu, 269, 40, "NEW GAME", 6));
  EXPECT_TRUE(DrawnIn(menu, 269, 50, "OPTIONS", 15));
}

TEST(LocalMenuTest, ExitGameWipesTheScreenAndStopsWithCodeZero) {
  Scenario scenario;
  // Up from Continue wraps round to Exit game.
  auto outcome = scenario.Run(kToGame + kOpen + Keys({"Up", "Enter"}, 100000));
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(testing::CountColour(0, 0, 639, 479, 0), 640 * 480);
  EXPECT_EQ(scenario.ReadFile("records.txt"), testing::EmptyRecords());
}

// A screen that called the next one instead of returning to it would sink the
// stack a little on every trip.
TEST(LocalMenuTest, ThousandsOfRoundTripsLeaveTheStackWhereItWas) {
  struct Case {
    const char* trip;
    std::string keys;
  };
  const Case cases[] = {
      {"Esc, Continue", Keys({"Esc", "Enter"})},
      {"Esc, Options, Ok, Continue",
       Keys({"Esc", "Down", "Enter", "Up", "Enter", "Up", "Enter"}, 100000)},
  };
  for (const Case& c : cases) {
    uintptr_t deepest[2];
    // Each trip ends in the game, where the next can begin. The short run gives the depth to
    // compare with, and the long one adds 2950 trips.
    const int trips[2] = {50, 3000};
    for (int run = 0; run < 2; ++run) {
      std::string script = kToGame;
      for (int i = 0; i < trips[run]; ++i) script += c.keys;
      Scenario scenario;
      auto outcome = scenario.Run(script + Shot("end"));
      ASSERT_FALSE(outcome.stopped) << c.trip;
      // Shows that the keys stayed in step to the end; a script that got stuck in a menu would
      // measure nothing.
      ASSERT_TRUE(ShowsOnly(scenario.Shot(outcome, "end.png"), kPromptStrip, 199, 350, kPrompt, 14))
          << c.trip << ": back in the game";
      deepest[run] = outcome.deepestKeyWait;
    }
    // The stack grows downwards, so a deeper wait has a lower address and the difference is
    // positive when the long run sank further. Even 8 bytes lost on each trip would come to 2950 *
    // 8 = 23600, far above the 256 allowed. The signed casts keep the result negative when the
    // long run was the shallower.
    EXPECT_LE(static_cast<intptr_t>(deepest[0]) - static_cast<intptr_t>(deepest[1]), 256) << c.trip;
  }
}

}  // namespace
}  // namespace snake
