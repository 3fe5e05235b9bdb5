#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "program/game_state.h"
#include "support/library_copies.h"
#include "support/scenario.h"
#include "support/screen_checks.h"

namespace snake {
namespace {

using testing::CountColour;
using testing::PixelAt;
using testing::Scenario;

// From the waiting main menu to ABOUT. The keys are read at 2,000,000; the
// about screen's wipe then takes 48,000 units, and each chase frame 10,000.
const std::string kToAbout =
    std::string(testing::kToMainMenu) + "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
constexpr uint64_t kKeysRead = 2000000;
constexpr uint64_t kPictureDrawn = kKeysRead + 480 * 100;
constexpr uint64_t kFrame = 10000;

uint64_t EndOfFrame(int frames) {
  return kPictureDrawn + static_cast<uint64_t>(frames) * kFrame;
}

std::string WaitUntil(uint64_t& now, uint64_t unit) {
  std::string line = "wait " + std::to_string(unit - now) + "\n";
  now = unit;
  return line;
}

// The 28 cells of the ring, clockwise from its top-left corner (9,3).
std::array<Cell, 28> Ring() {
  std::array<Cell, 28> ring;
  size_t n = 0;
  for (int16_t c = 9; c <= 16; ++c) ring[n++] = {c, 3};
  for (int16_t r = 4; r <= 10; ++r) ring[n++] = {16, r};
  for (int16_t c = 15; c >= 9; --c) ring[n++] = {c, 10};
  for (int16_t r = 9; r >= 4; --r) ring[n++] = {9, r};
  return ring;
}

// What the board holds after some frames: each snake is eight ring cells,
// moved on one cell clockwise per frame. Snake A starts on row 3 with its
// head at (16,3), snake B on row 10 with its head at (9,10).
struct BoardModel {
  // snake: 0 for no snake, 1 for A, 2 for B; place: 1 at its tail .. 8 at its head.
  int snake[BoardCols + 2][BoardRows + 2] = {};
  int place[BoardCols + 2][BoardRows + 2] = {};

  explicit BoardModel(int frames) {
    std::array<Cell, 28> ring = Ring();
    const int tails[2] = {0, 14};
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 8; ++i) {
        Cell cell = ring[static_cast<size_t>((tails[s] + frames + i) % 28)];
        snake[cell.column][cell.row] = s + 1;
        place[cell.column][cell.row] = i + 1;
      }
  }
  static bool InCentre(int column, int row) {
    return (column == 12 || column == 13) && (row == 6 || row == 7);
  }
  // The grid segment between a cell and its neighbour: black inside a snake,
  // brown inside the centre block, grey everywhere else.
  uint8_t Joint(int c1, int r1, int c2, int r2) const {
    if (c2 > BoardCols || r2 > BoardRows) return 7;
    if (InCentre(c1, r1) && InCentre(c2, r2)) return 6;
    bool linked = snake[c1][r1] != 0 && snake[c1][r1] == snake[c2][r2] &&
                  std::abs(place[c1][r1] - place[c2][r2]) == 1;
    return linked ? 0 : 7;
  }
};

void ExpectBoard(const Snapshot& shot, const BoardModel& model) {
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column) {
      SCOPED_TRACE("cell (" + std::to_string(column) + "," + std::to_string(row) + ")");
      PixelPoint o = CellOrigin[column][row];
      bool head = model.place[column][row] == 8;
      uint8_t colour = model.snake[column][row] ? 0 : BoardModel::InCentre(column, row) ? 6 : 15;
      EXPECT_EQ(CountColour(shot, o.x, o.y, o.x + 13, o.y + 13, colour), head ? 192 : 196);
      EXPECT_EQ(CountColour(shot, o.x + 6, o.y + 6, o.x + 7, o.y + 7, 4), head ? 4 : 0);
      uint8_t right = model.Joint(column, row, column + 1, row);
      EXPECT_EQ(CountColour(shot, o.x + 14, o.y, o.x + 14, o.y + 13, right), 14) << "right side";
      uint8_t below = model.Joint(column, row, column, row + 1);
      EXPECT_EQ(CountColour(shot, o.x, o.y + 14, o.x + 13, o.y + 14, below), 14) << "bottom side";
    }
  int crossings = 0;
  for (int x = 140; x <= 500; x += 15)
    for (int y = 100; y <= 280; y += 15)
      crossings += PixelAt(shot, x, y) == ((x == 320 && y == 190) ? 6 : 7);
  EXPECT_EQ(crossings, 25 * 13) << "grid crossings grey, the centre's brown";
}

// GCC 12 at -O3 takes the library's copy in "f" + std::to_string(frames)
// for an overlap, which it is not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
TEST(AboutTest, SnakesChaseRoundTheRingFrameByFrame) {
  const int frameCounts[] = {0, 1, 2, 6, 7, 8, 13, 14, 15, 21, 28};
  std::string script = kToAbout;
  uint64_t now = kKeysRead;
  for (int frames : frameCounts)
    script +=
        WaitUntil(now, EndOfFrame(frames) + 5000) + "shot f" + std::to_string(frames) + ".png\n";
  Scenario scenario;
  auto outcome = scenario.Run(script);
  for (int frames : frameCounts) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    ExpectBoard(scenario.Shot(outcome, "f" + std::to_string(frames) + ".png"), BoardModel(frames));
  }
  // A whole cycle brings back the starting picture, the snakes' places exchanged.
  const Snapshot& start = scenario.Shot(outcome, "f0.png");
  const Snapshot& cycle = scenario.Shot(outcome, "f14.png");
  int differing = 0;
  for (int y = 0; y < kCanvasHeight; ++y)
    for (int x = 0; x < kCanvasWidth; ++x)
      differing += PixelAt(start, x, y) != PixelAt(cycle, x, y);
  EXPECT_EQ(differing, 0);
}
END_QUIET_GCC12_LIBRARY_COPIES

TEST(AboutTest, PictureHasCentreBlockCreditsAndSideTexts) {
  Scenario scenario;
  auto outcome = scenario.Run(kToAbout + "wait 50000\nshot about.png\n");
  const Snapshot& shot = scenario.Shot(outcome, "about.png");

  EXPECT_EQ(CountColour(shot, 306, 176, 334, 204, 6), 29 * 29) << "one solid centre block";
  EXPECT_EQ(CountColour(shot, 141, 101, 499, 279, 6), 29 * 29) << "no other brown on the board";

  // The credit lines: brown under the board only in their three rows of text,
  // inside the screen's border.
  const int lineTops[] = {340, 360, 380};
  int inLines = 0;
  for (int top : lineTops) {
    int count = CountColour(shot, 95, top, 636, top + 7, 6);
    EXPECT_GT(count, 0) << "credit line at y " << top;
    inLines += count;
  }
  EXPECT_EQ(CountColour(shot, 0, 282, 639, 479, 6), inLines);

  // The two vertical texts read upward in their boxes left and right of the board.
  int left = CountColour(shot, 22, 100, 29, 299, 3);
  int right = CountColour(shot, 612, 100, 619, 299, 3);
  EXPECT_GT(left, 0);
  EXPECT_EQ(left, right) << "the same text on both sides";
  EXPECT_EQ(CountColour(shot, 0, 0, 639, 479, 3), left + right) << "cyan outside the boxes";
  // The first character, "P", lies lowest: its box is at the bottom.
  EXPECT_GT(CountColour(shot, 22, 292, 29, 299, 3), 0);
}

struct KeyCase {
  const char* what;
  uint64_t keyAfter;  // units after ABOUT was chosen
  int frames;         // frames shown when the key is noticed
};

TEST(AboutTest, KeyIsNoticedOnlyAtTheEndOfAFrame) {
  const KeyCase cases[] = {
      {"typed ahead with the Enter", 0, 1},
      {"during the wipe", 20000, 1},
      {"in the third frame's pause", 73000, 3},
      {"as the seventh frame's pause ends", EndOfFrame(7) - kKeysRead, 7},
      {"in phase 2", 145000, 10},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t now = kKeysRead;
    // Shots within the main menu's first pause, and a frame later within its wipe.
    std::string script = kToAbout;
    script += WaitUntil(now, kKeysRead + c.keyAfter) + "key Esc\n";
    script += WaitUntil(now, EndOfFrame(c.frames) + 50) + "shot ended.png\n";
    script += WaitUntil(now, EndOfFrame(c.frames + 1) + 50) + "shot wiping.png\n";
    Scenario scenario;
    auto outcome = scenario.Run(script);
    // Had the about screen left the Esc unread, the main menu would have taken it as EXIT.
    EXPECT_FALSE(outcome.stopped);
    const Snapshot& ended = scenario.Shot(outcome, "ended.png");
    ExpectBoard(ended, BoardModel(c.frames));
    EXPECT_EQ(PixelAt(ended, 0, 50), 2) << "the border is still there";
    // The key was read and the main menu entered: its wipe runs down the
    // screen while the chase stands where it stopped.
    const Snapshot& wiping = scenario.Shot(outcome, "wiping.png");
    EXPECT_EQ(PixelAt(wiping, 0, 50), 0);
    ExpectBoard(wiping, BoardModel(c.frames));
  }
}

TEST(AboutTest, ArrowLeavesItsSecondCodeForTheMainMenu) {
  Scenario scenario;
  auto outcome = scenario.Run(kToAbout + "wait 73000\nkey Down\n");
  EXPECT_FALSE(outcome.stopped);
  // The main menu was entered afresh and its first key moved the highlight.
  EXPECT_EQ(testing::MainMenuHighlight(testing::CanvasSnapshot()), 2);
}

}  // namespace
}  // namespace snake
