#include "shows/intro.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "pc/canvas.h"
#include "pc/console.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/settings.h"
#include "script/script_device.h"
#include "support/game_random.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::CountColour;
using testing::PixelAt;
using testing::Scenario;

// The start-up pause ends at this unit; each crawl step then lasts LevelDelay,
// 1100 units at the start-up level.
constexpr uint64_t kCrawlStart = 65535;
constexpr uint64_t kStep = 1100;
constexpr uint64_t kCrawlEnd = kCrawlStart + 36 * kStep;

// The board as the player sees it during the crawl's last step: the letters,
// the zigzag, the trail, the food and the head on (17,9). '#' black, '@' black
// with a red eye, 'o' brown, '.' white. Row 1 first.
constexpr const char* kBoardAtLastStep[12] = {
    "........................",  //
    ".##@.#..@..##..@..@.##@.",  //
    ".#...##.#.#..#.#.#..#...",  //
    ".###.####.####.##...##@.",  //
    "...#.#.##.#..#.#.#..#...",  //
    ".@##.@..#.@..@.@..@.##@.",  //
    "........................",  //
    ".#.#.#.#.#........#####.",  //
    "..#.#.#.#......o@##...#.",  //
    "......................#.",  //
    "#######################.",  //
    "........................",  //
};

// How the interior of a cell looks: 196 pixels of one colour, or black with
// the 2x2 red eye in the middle.
void ExpectCell(const Snapshot& shot, int column, int row, char look) {
  PixelPoint o = CellOrigin[column][row];
  uint8_t colour = look == '.' ? 15 : look == 'o' ? 6 : 0;
  int eyePixels = look == '@' ? 4 : 0;
  EXPECT_EQ(CountColour(shot, o.x, o.y, o.x + 13, o.y + 13, colour), 196 - eyePixels)
      << "cell (" << column << "," << row << ") should be '" << look << "'";
  EXPECT_EQ(CountColour(shot, o.x + 6, o.y + 6, o.x + 7, o.y + 7, 4), eyePixels)
      << "eye of cell (" << column << "," << row << ")";
}

// The pixels that the two bursts colour when the generator has already given
// `drawsBefore` numbers since its start seed 0, with the head's eye among them.
std::set<std::pair<int, int>> ExpectedRed(int drawsBefore) {
  testing::GameRandom random;
  random.Skip(drawsBefore);
  std::set<std::pair<int, int>> red = {{387, 227}, {388, 227}, {387, 228}, {388, 228}};
  for (int i = 0; i < 1000; ++i) {
    int x = 355 + random.Below(50);
    red.insert({x, 203 + random.Below(50)});
  }
  for (int i = 0; i < 1000; ++i) {
    int x = 365 + random.Below(30);
    red.insert({x, 213 + random.Below(30)});
  }
  return red;
}

// Round the burst squares, clear of the letters' eyes above them.
constexpr int kAroundLeft = 330, kAroundTop = 190, kAroundRight = 430, kAroundBottom = 275;

TEST(IntroTest, BoardAtTheLastStepShowsLettersTrailFoodAndHead) {
  Scenario scenario;
  auto outcome = scenario.Run("wait 105000\nshot last.png\n");
  const Snapshot& shot = scenario.Shot(outcome, "last.png");
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      ExpectCell(shot, column, row, kBoardAtLastStep[row - 1][column - 1]);
  // No joints: the grid stays grey between all the blocks.
  int notGrey = 0;
  for (int x = 140; x <= 500; x += 15) notGrey += 181 - CountColour(shot, x, 100, x, 280, 7);
  for (int y = 100; y <= 280; y += 15) notGrey += 361 - CountColour(shot, 140, y, 500, y, 7);
  EXPECT_EQ(notGrey, 0);
}

TEST(IntroTest, PromptFollowsTheCrawlUnderTheBoard) {
  Scenario scenario;
  auto outcome = scenario.Run("wait 200000\nshot prompt.png\n");
  const Snapshot& shot = scenario.Shot(outcome, "prompt.png");
  int inText = CountColour(shot, 225, 350, 424, 357, 6);
  EXPECT_GT(inText, 0);
  EXPECT_EQ(CountColour(shot, 3, 282, 636, 476, 6), inText) << "brown outside the prompt";
}

struct BurstCase {
  const char* what;
  std::string script;
  int drawsBefore;
  const char* soundLog;
};

TEST(IntroTest, BurstsComeFromTheFixedSequenceAndToneFollows) {
  const BurstCase cases[] = {
      {"the intro at start-up", "wait 110000\nshot burst.png\n", 0,
       "105135 sound 300\n115135 nosound\n"},
      // The main menu is waiting at 2,000,000; its wipe and the crawl follow.
      {"SEE ANIMATION continues the sequence",
       std::string(testing::kToMainMenu) +
           "key Down\nkey Down\nkey Enter\nwait 92000\nshot burst.png\n",
       4000, "105135 sound 300\n115135 nosound\n2087600 sound 300\n2097600 nosound\n"},
  };
  for (const BurstCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    auto outcome = scenario.Run(c.script);
    const Snapshot& shot = scenario.Shot(outcome, "burst.png");
    std::set<std::pair<int, int>> expected = ExpectedRed(c.drawsBefore);
    int wrong = 0;
    for (int y = kAroundTop; y <= kAroundBottom; ++y)
      for (int x = kAroundLeft; x <= kAroundRight; ++x)
        wrong += (PixelAt(shot, x, y) == 4) != (expected.count({x, y}) == 1);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(scenario.SoundLog(), c.soundLog);
  }
}

TEST(IntroTest, BurstPixelsAreTheSameInEveryRunAndStayInTheirSquare) {
  Snapshot shots[2];
  for (Snapshot& shot : shots) {
    Scenario scenario;
    auto outcome = scenario.Run("wait 110000\nshot burst.png\n");
    shot = scenario.Shot(outcome, "burst.png");
  }
  int red = CountColour(shots[0], 355, 203, 404, 252, 4);
  // 2000 throws at 2500 pixels, most of the second 1000 at the 900 inside.
  EXPECT_GT(red, 900);
  EXPECT_LT(red, 1600);
  EXPECT_EQ(CountColour(shots[0], kAroundLeft, kAroundTop, kAroundRight, kAroundBottom, 4), red);
  int differing = 0;
  for (int y = 203; y <= 252; ++y)
    for (int x = 355; x <= 404; ++x)
      differing += PixelAt(shots[0], x, y) != PixelAt(shots[1], x, y);
  EXPECT_EQ(differing, 0);
}

struct HeadCase {
  int step;
  Cell head;
};

// The head's eye during chosen steps: a run that turns begins on the cell
// where the one before it ended, so the head stays there for two steps.
TEST(IntroTest, HeadFollowsThePathAndShowsTwiceWhereItTurns) {
  const HeadCase cases[] = {
      {1, {1, 11}},  {2, {2, 11}},  {23, {23, 11}}, {24, {23, 11}}, {25, {23, 10}},
      {27, {23, 8}}, {28, {23, 8}}, {31, {20, 8}},  {32, {19, 8}},  {33, {19, 9}},
      {34, {19, 9}}, {35, {18, 9}}, {36, {17, 9}},
  };
  std::string script;
  uint64_t now = 0;
  for (const HeadCase& c : cases) {
    uint64_t middle = kCrawlStart + static_cast<uint64_t>(c.step - 1) * kStep + kStep / 2;
    script +=
        "wait " + std::to_string(middle - now) + "\nshot step" + std::to_string(c.step) + ".png\n";
    now = middle;
  }
  Scenario scenario;
  auto outcome = scenario.Run(script);
  for (const HeadCase& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step));
    const Snapshot& shot = scenario.Shot(outcome, "step" + std::to_string(c.step) + ".png");
    ExpectCell(shot, c.head.column, c.head.row, '@');
    // The letters' 13 eyes and the head's: no eye stays behind on the trail.
    EXPECT_EQ(CountColour(shot, 141, 101, 499, 279, 4), 14 * 4);
  }
}

// The crawl on its own, at each level's pace: the tone begins after 36 steps
// and lasts 10,000 units whatever the level.
TEST(IntroTest, CrawlKeepsThePaceOfTheLevel) {
  const uint16_t levelDelays[] = {1800, 1500, 1100, 700, 400};
  for (uint16_t levelDelay : levelDelays) {
    SCOPED_TRACE("LevelDelay " + std::to_string(levelDelay));
    Script script;
    // A key far beyond the crawl keeps the script running without cutting it.
    script.events.push_back({1000000000, ScriptEvent::Kind::Press, {'x', 0}, "", ""});
    std::ostringstream sounds;
    ScriptDevice device(script, {0, 0, 0, 0}, &sounds);
    UseDevice(device);
    OpenCanvas(true);
    BuildCellOrigins();
    DrawBoard();
    Settings.LevelDelay = levelDelay;
    RunCrawl();
    uint64_t tone = 36ull * levelDelay;
    EXPECT_EQ(sounds.str(),
              std::to_string(tone) + " sound 300\n" + std::to_string(tone + 10000) + " nosound\n");
    EXPECT_EQ(device.Now(), tone + 10000);
    Settings = SettingsState{};
    ResetCanvas();
  }
}

struct CutCase {
  uint64_t keyUnit;
  int steps;                // crawl steps done when the key is noticed
  Cell lastCell, nextCell;  // the head's cell then, and the next one it would reach
};

TEST(IntroTest, KeyDuringTheCrawlEndsItAfterTheCurrentStep) {
  const CutCase cases[] = {
      {1000, 1, {1, 11}, {2, 11}},  // typed during the opening pause
      {kCrawlStart + 1, 1, {1, 11}, {2, 11}},
      {kCrawlStart + 4 * kStep + 65, 5, {5, 11}, {6, 11}},
      {kCrawlStart + 5 * kStep, 5, {5, 11}, {6, 11}},
      {kCrawlStart + 29 * kStep + 1, 30, {21, 8}, {20, 8}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE("key at " + std::to_string(c.keyUnit));
    uint64_t cutAt = kCrawlStart + static_cast<uint64_t>(c.steps) * kStep;

    Scenario scenario;
    auto outcome = scenario.Run("wait " + std::to_string(c.keyUnit) + "\nkey Esc\nwait " +
                                std::to_string(cutAt + 50 - c.keyUnit) +
                                "\nshot cut.png\nwait 5000\nshot menu.png\n");
    // Had the prompt left the Esc unread, the main menu would have taken it as EXIT.
    EXPECT_FALSE(outcome.stopped);
    const Snapshot& cut = scenario.Shot(outcome, "cut.png");
    ExpectCell(cut, c.lastCell.column, c.lastCell.row, '#');
    ExpectCell(cut, c.nextCell.column, c.nextCell.row, '.');
    ExpectCell(cut, 16, 9, 'o');
    // Only the letters' 13 eyes: none on the trail, no last eye, no burst.
    EXPECT_EQ(CountColour(cut, 141, 101, 499, 279, 4), 13 * 4);
    EXPECT_GT(CountColour(cut, 225, 350, 424, 357, 6), 0) << "the prompt";
    EXPECT_EQ(scenario.SoundLog().find("sound"), std::string::npos) << scenario.SoundLog();
    // The prompt took the key at once: 5000 units on, the main menu's wipe
    // has blackened the top of the screen and not yet its bottom.
    const Snapshot& menu = scenario.Shot(outcome, "menu.png");
    EXPECT_EQ(PixelAt(menu, 0, 10), 0);
    EXPECT_EQ(PixelAt(menu, 0, 479), 2);
  }
}

TEST(IntroTest, ArrowLeavesItsSecondCodeForTheMainMenu) {
  const std::pair<const char*, uint64_t> cases[] = {
      {"Down during the crawl", kCrawlStart + 4 * kStep + 65},
      {"Down at the prompt", kCrawlEnd + 50000},
  };
  for (const auto& [what, unit] : cases) {
    SCOPED_TRACE(what);
    Scenario scenario;
    auto outcome = scenario.Run("wait " + std::to_string(unit) + "\nkey Down\n");
    EXPECT_FALSE(outcome.stopped);
    // The main menu's first key moved the highlight from NEW GAME to OPTIONS.
    EXPECT_EQ(testing::MainMenuHighlight(testing::CanvasSnapshot()), 2);
  }
}

}  // namespace
}  // namespace snake
