/*
 * Runs GameOver under scripted keys in scratch folders and checks the records file, the screen,
 * the sound log and the global Records afterwards. EndGame sets the head, score and length in Game
 * and hands the script to RunDirect, whose outcome tells whether the program stopped or the script
 * ran out. Expected files are built as raw 65-byte entries, so bytes behind a text count too. Most
 * scripts wait 100000 first, well past the 10000 at which the tone ends; the test of keys pressed
 * during the tone does not.
 */
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "pc/canvas.h"
#include "pc/console.h"
#include "play/game_over.h"
#include "program/game_state.h"
#include "program/records_state.h"
#include "program/settings.h"
#include "records/records_file.h"
#include "support/game_random.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

// A game that ended with the head at (5, 5), the score and length given.
DirectOutcome EndGame(
    const Scenario& scenario, const std::string& script, int16_t score, int16_t length = 7,
    const std::function<void()>& more = [] {}) {
  return RunDirect(
      scenario, script,
      [&] {
        Game.SnakeBody[1] = {5, 5};
        Game.Score = score;
        Game.SnakeLength = length;
        // Runs last, just before GameOver, so a test can add to or override the values set above.
        more();
      },
      GameOver);
}

// The bytes of an entry after the game put a record into its slot: only the
// length bytes and characters of its texts, the numbers and the flag change.
std::vector<uint8_t> Inserted(std::vector<uint8_t> slot, const std::string& name, int16_t points,
                              int16_t length) {
  // Writes the length byte and the characters and leaves the rest of the 20-byte field alone, so
  // old bytes behind a shorter text are expected to survive.
  auto put = [&](size_t offset, const std::string& text) {
    slot[offset] = static_cast<uint8_t>(text.size());
    std::memcpy(slot.data() + offset + 1, text.data(), text.size());
  };
  put(0, name);
  put(20, "Off");
  put(40, "Normal");
  // Numbers are stored low byte first: 300, which is 0x012C, becomes 2C 01.
  slot[60] = static_cast<uint8_t>(points & 0xFF);
  slot[61] = static_cast<uint8_t>((points >> 8) & 0xFF);
  slot[62] = static_cast<uint8_t>(length & 0xFF);
  slot[63] = static_cast<uint8_t>((length >> 8) & 0xFF);
  slot[64] = 1;
  return slot;
}

// Ranks count from 1: rank 3 covers bytes 130 to 194.
std::vector<uint8_t> Slot(const std::vector<uint8_t>& block, int rank) {
  return {block.begin() + 65 * (rank - 1), block.begin() + 65 * rank};
}

// Noise in every byte that the game does not look at, so that a byte it
// clears or moves wrongly shows.
std::vector<uint8_t> WithNoise(std::vector<uint8_t> block, uint32_t seed) {
  std::mt19937 random(seed);
  for (int k = 0; k < 10; ++k)
    for (int field = 0; field < 3; ++field) {
      // An entry begins with three text fields of 20 bytes, a length byte and 19 characters each.
      // With a length of 6 the noise fills bytes 7 to 19; the numbers and the flag after the texts
      // stay as they were.
      uint8_t* text = block.data() + 65 * k + 20 * field;
      for (int i = 1 + text[0]; i < 20; ++i) text[i] = static_cast<uint8_t>(random());
    }
  return block;
}

TEST(RecordsGameOver, TheScoreGoesBelowEveryEntryWithEqualOrMorePoints) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    int16_t score;
    int rank;  // 0: no record
  };
  std::vector<uint8_t> unusedTen = TableOfPoints({50, 40});
  unusedTen[65 * 1 + 64] = 0;  // rank 2 holds 40 points but is not used
  std::vector<uint8_t> negative = EmptyRecords();
  // Read as unsigned, these bytes would be 65535, and a score of 0 would get no rank instead of
  // rank 1.
  for (size_t k = 0; k < 10; ++k) negative[65 * k + 60] = negative[65 * k + 61] = 0xFF;  // -1
  const Case cases[] = {
      {"a score equal to every entry", TableOfPoints({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}), 8, 0},
      {"a score of 0 on an empty table", EmptyRecords(), 0, 0},
      {"a score of 1 on an empty table", EmptyRecords(), 1, 1},
      {"equal scores stay above", TableOfPoints({20, 8, 8, 5}), 8, 4},
      {"rank 10 of a full table", TableOfPoints({100, 90, 80, 70, 60, 50, 40, 30, 20, 5}), 8, 10},
      {"rank 1 of a full table", TableOfPoints({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), 8, 1},
      {"an unused entry counts by its points", unusedTen, 30, 3},
      {"points compare signed", negative, 0, 1},
      {"a negative score beats nothing of 0", EmptyRecords(), -4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    const std::vector<uint8_t> old = WithNoise(c.table, 11);
    scenario.WriteFile("records.txt", old);
    // A save puts a new file in the old one's place, so an unchanged inode shows that nothing was
    // saved, even where the bytes would have been the same.
    const uint64_t inode = InodeOf(scenario.PathOf("records.txt"));

    DirectOutcome outcome = EndGame(scenario, "wait 100000\ntext Zed\nkey Enter\n", c.score, 9);

    EXPECT_FALSE(outcome.stopped || outcome.scriptEnded || outcome.handedOver);
    const std::vector<uint8_t> now = scenario.ReadFile("records.txt");
    if (c.rank == 0) {
      EXPECT_EQ(now, old);
      EXPECT_EQ(InodeOf(scenario.PathOf("records.txt")), inode) << "nothing is written";
      EXPECT_EQ(Records.NewRecordPending, 0);
      EXPECT_GT(CountColour(220, 390, 420, 397, 6), 0) << "Press any key to continue";
      continue;
    }
    EXPECT_EQ(Records.NewRecordPending, 1);
    EXPECT_EQ(Records.NewRecordRank, c.rank);
    ASSERT_EQ(now.size(), 650u);
    for (int k = 1; k < c.rank; ++k) EXPECT_EQ(Slot(now, k), Slot(old, k)) << "rank " << k;
    // The new entry is written into the slot as it stood, so the noise behind its texts is that of
    // the entry which held this rank before.
    EXPECT_EQ(Slot(now, c.rank), Inserted(Slot(old, c.rank), "Zed", c.score, 9));
    // Lower entries move down whole, noise included, and the old rank 10 drops out. For rank 4,
    // the old ranks 4 to 9 become 5 to 10.
    for (int k = c.rank + 1; k <= 10; ++k)
      EXPECT_EQ(Slot(now, k), Slot(old, k - 1)) << "rank " << k << " is the old rank " << k - 1;
  }
}

TEST(RecordsGameOver, TextsOfTheNewEntryAreCutTo19) {
  Scenario scenario;
  DirectOutcome outcome = EndGame(scenario, "wait 100000\ntext Zed\nkey Enter\n", 8, 6, [] {
    Settings.LevelName = "A level of a long name";
    // At 20 characters this text is just one too long; the level name above has 22.
    Settings.WallsText = "Walls of a long name";
  });
  ASSERT_FALSE(outcome.stopped);
  RecordEntry entry = EntryOf(scenario.ReadFile("records.txt"), 1);
  EXPECT_EQ(TextOf(entry.Level), "A level of a long n");
  EXPECT_EQ(TextOf(entry.Walls), "Walls of a long nam");
}

TEST(RecordsGameOver, TheBurstsLieAroundTheHeadColumnDrawnBeforeRow) {
  // One cell inside and the four corners of the rectangle that the others span.
  const Cell heads[] = {{5, 5}, {1, 1}, {24, 12}, {24, 1}, {1, 12}};
  for (Cell head : heads) {
    SCOPED_TRACE(std::to_string(head.column) + "," + std::to_string(head.row));
    Scenario scenario;
    const uint32_t seed =
        0x5EED0000u + static_cast<uint32_t>(head.column) * 100 + static_cast<uint32_t>(head.row);

    DirectOutcome outcome = RunDirect(
        scenario, "wait 100000\nkey Space\n",
        [&] {
          Game.SnakeBody[1] = head;
          // Set right before GameOver, so the generator below can draw the same numbers from the
          // same seed.
          RandSeed() = seed;
        },
        GameOver);
    ASSERT_FALSE(outcome.stopped);

    // Cells are 15 pixels apart: the head at (5, 5) gives the corner (201, 161).
    const int ox = 126 + 15 * head.column, oy = 86 + 15 * head.row;
    GameRandom generator(seed);
    // Dots may fall on the same pixel, so a set is compared rather than a count of 2000.
    std::set<std::pair<int, int>> dots;
    // The wide burst comes before the narrow one, and swapping them would give other dots, because
    // both draw from one sequence.
    for (uint32_t spread : {50u, 30u})
      for (int k = 0; k < 1000; ++k) {
        const int half = static_cast<int>(spread / 2);
        // Two statements fix the order of the draws, the column first; as arguments of one call
        // their order would not be certain.
        int r = generator.Below(spread);
        int s = generator.Below(spread);
        // For a spread of 50 the offsets run from -25 to 24 around the centre, which for a head at
        // (5, 5) gives columns 182 to 231.
        dots.insert({ox + 6 + r - half, oy + 6 + s - half});
      }
    int misplaced = 0;
    // Counts missing dots and stray ones alike. The rows end at 349 because the prompts are drawn
    // below, and the congratulation uses colour 4 as well.
    for (int y = 0; y < 350; ++y)
      for (int x = 0; x < 640; ++x) misplaced += (PixelAt(x, y) == 4) != (dots.count({x, y}) == 1);
    EXPECT_EQ(misplaced, 0);
  }
}

TEST(RecordsGameOver, ThePromptStripGoesAndTheToneSounds) {
  Scenario scenario;
  // Paints an area larger than the strip, so that the exact edges of what GameOver clears can be
  // seen.
  DirectOutcome outcome = EndGame(scenario, "wait 100000\nkey Space\n", 0, 5, [] {
    SetColor(14);
    for (int y = 348; y <= 362; ++y) Line(190, y, 470, y);
  });
  ASSERT_FALSE(outcome.stopped);
  // The strip spans columns 199 to 460 and rows 350 to 360, both ends included: 262 by 11 pixels.
  // The four points after this lie just outside its edges.
  EXPECT_EQ(CountColour(199, 350, 460, 360, 0), 262 * 11);
  EXPECT_EQ(PixelAt(198, 355), 14);
  EXPECT_EQ(PixelAt(461, 355), 14);
  EXPECT_EQ(PixelAt(199, 349), 14);
  EXPECT_EQ(PixelAt(199, 361), 14);
  EXPECT_EQ(outcome.soundLog, "0 sound 300\n10000 nosound\n");
  EXPECT_GT(CountColour(220, 390, 420, 397, 6), 0);
  EXPECT_EQ(CountColour(180, 370, 480, 377, 4), 0) << "no congratulation without a record";
}

TEST(RecordsGameOver, TheNameEntryDrawsItsTextsFrameAndEcho) {
  Scenario scenario;
  DirectOutcome outcome =
      EndGame(scenario, "wait 100000\ntext WWW\nwait 100\nshot typed.png\nkey Enter\n", 8);
  ASSERT_FALSE(outcome.stopped);
  const Snapshot& typed = outcome.snapshots.at(0);
  EXPECT_GT(CountColour(typed, 180, 370, 475, 377, 4), 0) << "CONGRUTILATION";
  EXPECT_GT(CountColour(typed, 230, 390, 413, 397, 6), 0) << "Please, input your name";
  EXPECT_GT(CountColour(typed, 262, 404, 381, 411, 6), 0) << "and prees Enter";
  EXPECT_EQ(CountColour(typed, 230, 404, 261, 411, 6), 0) << "four spaces lead the second line";
  // The four corners of the frame and one point on its upper edge.
  for (auto [x, y] : {std::pair{220, 330}, {423, 330}, {220, 355}, {423, 355}, {300, 330}})
    EXPECT_EQ(PixelAt(typed, x, y), 14) << x << "," << y;
  // Column 30, row 22 of the console is the pixel (232, 336).
  EXPECT_GT(CountColour(typed, 232, 336, 255, 351, 15), 0) << "the echo";
  // Characters are 8 pixels wide, so three of them end at column 255.
  EXPECT_EQ(CountColour(typed, 256, 336, 300, 351, 15), 0) << "three characters only";
  EXPECT_EQ(CountColour(typed, 221, 331, 231, 354, 15), 0);
}

// Counts the saves from outside: each one makes a temporary of a new name
// beside records.txt (the renames onto records.txt, all alike, would be
// merged into one event).
class SaveCounter {
 public:
  // Non-blocking, so that reading an empty queue returns at once and ends the loop in Saves.
  explicit SaveCounter(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || inotify_add_watch(fd_, dir.c_str(), IN_CREATE) < 0)
      throw std::runtime_error("no inotify");
  }
  ~SaveCounter() { close(fd_); }
  int Saves() {
    // The events are read in place as structures, which needs a buffer aligned for them.
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->len > 0 && std::string(event->name).rfind(".records.txt.", 0) == 0) ++saves_;
        // Events vary in size: a fixed head followed by as many name bytes as len says.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return saves_;
  }

 private:
  int fd_;
  // Kept between calls, because reading takes the events out of the queue.
  int saves_ = 0;
};

TEST(RecordsGameOver, AnEmptyNameIsSavedAndAskedForAgain) {
  struct Case {
    const char* what;
    std::string keys;
    // False when the script runs out while the game still waits for a line.
    bool answered;
    std::string stored;
    int saves;
  };
  // Each Enter saves, also with an empty line, but only a line with characters ends the asking.
  // Two spaces are enough, while Esc empties what was typed.
  const Case cases[] = {
      {"Enter alone", "key Enter\n", false, "", 1},
      {"Enter, then a name", "key Enter\nwait 100\ntext Bo\nkey Enter\n", true, "Bo", 2},
      {"three empty lines", "key Enter\nwait 100\nkey Enter\nwait 100\nkey Enter\n", false, "", 3},
      {"spaces are a name", "key Space\nkey Space\nkey Enter\n", true, "  ", 1},
      {"a name erased with Esc", "text Al\nkey Esc\nkey Enter\n", false, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    // A watch reports only what happens after it is set, so the counter must exist before the game
    // runs; the events wait in the queue until Saves reads them.
    SaveCounter saves(scenario.Dir());
    DirectOutcome outcome = EndGame(scenario, "wait 100000\n" + c.keys, 12);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.scriptEnded, !c.answered) << "another line is read";
    EXPECT_EQ(saves.Saves(), c.saves);
    RecordEntry entry = EntryOf(scenario.ReadFile("records.txt"), 1);
    EXPECT_EQ(entry.Used, 1);
    EXPECT_EQ(entry.Points, 12);
    EXPECT_EQ(TextOf(entry.Nickname), c.stored);
  }
}

TEST(RecordsGameOver, ALongNameIsStoredAsItsFirst19Characters) {
  Scenario scenario;
  const std::string name = "Alexander Konstantinovich";  // 25 characters
  // The name is typed in two pieces of 12 and 13 characters, which must arrive as one line.
  DirectOutcome outcome = EndGame(scenario,
                                  "wait 100000\ntext " + name.substr(0, 12) + "\nwait 100\ntext " +
                                      name.substr(12) + "\nwait 100\nkey Enter\n",
                                  8);
  ASSERT_FALSE(outcome.stopped || outcome.scriptEnded);
  // The player's name stays whole in memory; the cut applies to the stored entry.
  EXPECT_EQ(Records.PlayerName, name);
  std::vector<uint8_t> block = scenario.ReadFile("records.txt");
  EXPECT_EQ(block[0], 19);
  EXPECT_EQ(std::string(block.begin() + 1, block.begin() + 20), name.substr(0, 19));
}

TEST(RecordsGameOver, KeysPressedDuringTheToneAreNotLost) {
  struct Case {
    const char* what;
    std::string script;
    int16_t score;
    std::string name;  // "" when there is no record
  };
  // The tone lasts until 10000, so "Al" at the start and what follows the wait of 5000 are typed
  // while it still sounds.
  const Case cases[] = {
      {"they begin the name", "text Al\nwait 5000\ntext ex\nkey Enter\n", 8, "Alex"},
      {"one of them answers the prompt", "wait 5000\nkey x\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    DirectOutcome outcome = EndGame(scenario, c.script, c.score);
    EXPECT_FALSE(outcome.stopped || outcome.scriptEnded);
    // Without a record, rank 1 of the untouched table has an empty name, which matches the second
    // case.
    EXPECT_EQ(TextOf(EntryOf(scenario.ReadFile("records.txt"), 1).Nickname), c.name);
  }
}

TEST(RecordsGameOver, AMissingFileStopsTheGameOverWithError2) {
  // Here the scenario starts without a records.txt.
  Scenario scenario(false);
  DirectOutcome outcome = EndGame(scenario, "wait 100000\nkey Space\n", 8);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_EQ(outcome.exitCode, 2);
  // This is the location of a failing load, so the table is read before the game can look for a
  // rank.
  EXPECT_EQ(outcome.output, "Runtime error 002 at 0001:0001.\n");
  EXPECT_EQ(outcome.soundLog, "0 sound 300\n10000 nosound\n") << "after the tone";
}

}  // namespace
}  // namespace snake::testing
