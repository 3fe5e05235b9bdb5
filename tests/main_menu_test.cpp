/*
 * Plays scripted keys into the game and checks the main menu by its screen, its exit and its stack
 * depth. A script is text with one command a line; each shot names a picture that the test fetches
 * from the outcome by that name. Scripts that begin with kToMainMenu start with the highlight on
 * item 1, and a Scenario for each run keeps one case from moving another's highlight.
 */
#include <gtest/gtest.h>

#include "pc/console.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::MainMenuHighlight;
using testing::Scenario;

TEST(MainMenuTest, TheHighlightMovesAndWraps) {
  struct Case {
    const char* keys;
    int item;
  };
  // The menu has six items: Up from 1 wraps to 6, and six Downs come back to 1. Capital P and H
  // act as Down and Up, so two P's reach 3.
  const Case cases[] = {
      {"", 1},
      {"key Down\n", 2},
      {"key Up\n", 6},
      {"key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n", 1},
      {"key Up\nkey Up\n", 5},
      {"key P\nkey P\n", 3},
      {"key H\n", 6},
      {"key p\nkey h\n", 1},
      {"key Ctrl+U\nkey Alt+Y\nkey F1\nkey Space\n", 1},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    auto outcome =
        scenario.Run(std::string(testing::kToMainMenu) + c.keys + "wait 1000000\nshot m.png\n");
    EXPECT_EQ(MainMenuHighlight(scenario.Shot(outcome, "m.png")), c.item) << c.keys;
  }
}

TEST(MainMenuTest, KeysItDoesNotKnowChangeNothingOnTheScreen) {
  Scenario scenario;
  auto outcome = scenario.Run(std::string(testing::kToMainMenu) +
                              "shot before.png\nkey Ctrl+U\nkey p\nkey h\nkey x\nkey F1\n"
                              "wait 1000000\nshot after.png\n");
  EXPECT_EQ(scenario.Shot(outcome, "before.png").pixels,
            scenario.Shot(outcome, "after.png").pixels);
}

TEST(MainMenuTest, EveryEntryStartsOnNewGame) {
  Scenario scenario;
  // SEE ANIMATION, the intro answered with Space, the main menu afresh.
  auto outcome = scenario.Run(std::string(testing::kToMainMenu) +
                              "key Down\nkey Down\nkey Enter\nwait 1000000\nkey Space\n"
                              "wait 1000000\nshot again.png\n");
  // Enter was pressed on item 3, so a menu that kept its place would show 3 here.
  EXPECT_EQ(MainMenuHighlight(scenario.Shot(outcome, "again.png")), 1);
}

TEST(MainMenuTest, DrawsItsFramesLinesAndBorders) {
  Scenario scenario;
  auto outcome = scenario.Run(std::string(testing::kToMainMenu) + "shot m.png\n");
  const Snapshot& m = scenario.Shot(outcome, "m.png");
  struct Fact {
    int x, y;
    uint8_t colour;
  };
  // Row 60 is read at every x from 255 to 261, which pins the border to the pixel: 4, then 2, 2,
  // 15, 2, 2, then 0.
  const Fact facts[] = {{0, 0, 4},    {2, 200, 4},   {1, 200, 0},   {255, 60, 4},
                        {256, 60, 2}, {257, 60, 2},  {258, 60, 15}, {259, 60, 2},
                        {260, 60, 2}, {261, 60, 0},  {300, 26, 4},  {300, 107, 2},
                        {3, 140, 1},  {636, 142, 1}, {300, 141, 0}, {638, 141, 0}};
  for (const Fact& f : facts)
    EXPECT_EQ(testing::PixelAt(m, f.x, f.y), f.colour) << f.x << "," << f.y;
}

TEST(MainMenuTest, EntryWipesFromTheTopWithThePauseBeforeEachLine) {
  Scenario scenario;
  // The Space that answers the intro arrives at unit 1000000.
  auto outcome = scenario.Run(
      "wait 1000000\nkey Space\nwait 50\nshot a.png\nwait 100\nshot b.png\nwait 1000000\n");
  // Shot a falls at unit 1000050 and b at 1000150: the first line is wiped between them, and the
  // second not before b.
  const Snapshot& a = scenario.Shot(outcome, "a.png");
  const Snapshot& b = scenario.Shot(outcome, "b.png");
  EXPECT_EQ(testing::PixelAt(a, 0, 0), 2) << "no line yet: the pause comes first";
  EXPECT_EQ(testing::CountColour(b, 0, 0, 639, 0, 0), 640) << "the first line after it";
  EXPECT_EQ(testing::PixelAt(b, 0, 1), 2);
}

TEST(MainMenuTest, EscAndExitStopWithCodeZeroAfterAFullWipe) {
  // Esc is tried from items 1 and 2; Up wraps to item 6, where Enter must stop the game too.
  for (const char* keys : {"key Esc\n", "key Down\nkey Esc\n", "key Up\nkey Enter\n"}) {
    Scenario scenario;
    auto outcome = scenario.Run(std::string(testing::kToMainMenu) + keys);
    EXPECT_TRUE(outcome.stopped) << keys;
    EXPECT_EQ(outcome.exitCode, 0) << keys;
    EXPECT_EQ(testing::CountColour(0, 0, 639, 479, 0), 640 * 480) << keys;
  }
}

// Screens hand over to the main menu by unwinding to the dispatcher, so a long
// session leaves the stack as deep as a short one.
TEST(MainMenuTest, ThousandsOfHandOversLeaveTheStackWhereItWas) {
  auto deepestAfter = [](int rounds) {
    std::string script = testing::kToMainMenu;
    for (int i = 0; i < rounds; ++i) {
      // Key counts rely on the highlight being back on item 1 after each hand-over.
      script += "key Down\nkey Down\nkey Enter\nwait 1000000\nkey Space\nwait 1000000\n";  // intro
      script += "key Up\nkey Up\nkey Enter\nwait 20000\nkey Space\nwait 1000000\n";        // about
      script +=
          "key Enter\nwait 1000000\nkey Esc\nwait 1000000\n"  // a game,
          "key Down\nkey Down\nkey Enter\nwait 1000000\n";    // left through the local menu
    }
    Scenario scenario;
    auto outcome = scenario.Run(script);
    // EXPECT, since an ASSERT cannot return from a lambda that gives a value.
    EXPECT_FALSE(outcome.stopped);
    return outcome.deepestKeyWait;
  };
  uintptr_t few = deepestAfter(5);
  uintptr_t many = deepestAfter(1000);
  // The stack grows downwards, so few - many is the growth. Eight bytes left behind in each of the
  // 995 extra rounds would make 7960, far over the limit.
  EXPECT_LE(few - many, 512u) << "the stack grew by " << few - many << " bytes";
}

}  // namespace
}  // namespace snake
