// The records through the whole program on the script device: the file read
// at every main menu, a game that ends in a record, the table's white row and
// the clearing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "program/highlight_menu.h"
#include "program/records_state.h"
#include "records/records_file.h"
#include "script/script_device.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

// Per rank of the table in the snapshot: '.' no row, 'g' light grey, 'w' white.
std::string RowsOf(const Snapshot& shot) {
  // The eight pixel rows of a rank start at 20 * rank + 217, so rank 1 lies at y 237 to 244 and
  // rank 10 at 417 to 424. Counting from x 76 leaves out the rank number, which is drawn with or
  // without a row.
  std::string rows;
  for (int rank = 1; rank <= 10; ++rank) {
    const int y = 20 * rank + 217;
    int grey = CountColour(shot, 76, y, 639, y + 7, 7);
    int white = CountColour(shot, 76, y, 639, y + 7, 15);
    // A band holding both colours gives '?', which no expected string contains, so a half-coloured
    // row fails the comparison.
    rows += grey && !white ? 'g' : white && !grey ? 'w' : !grey && !white ? '.' : '?';
  }
  return rows;
}

std::vector<uint8_t> Cleared(std::vector<uint8_t> block) {
  // An entry takes 65 bytes with its Used byte last, so rank 1 has it at 64 and rank 10 at 65 * 9
  // + 64 = 649, the end of the block. Clearing zeroes that byte and the two at 60 and 61; the
  // other 62 bytes of an entry must survive unchanged.
  for (size_t k = 0; k < 10; ++k) block[65 * k + 60] = block[65 * k + 61] = block[65 * k + 64] = 0;
  return block;
}

std::string Message(int error) {
  char text[64];
  // The number is padded to three digits, so error 5 reads 005.
  std::snprintf(text, sizeof text, "Runtime error %03d at 0001:0001.\n", error);
  return text;
}

TEST(RecordsScenario, AFileThatCannotBeReadStopsTheProgramAtTheFirstMainMenu) {
  struct Case {
    const char* what;
    std::function<void(Scenario&)> arrange;
    int error;
    const char* location;
  };
  // A missing file or a folder stops at 0001:0001 with its own error, while a file that is there
  // but too short stops at 0001:0002 with 100. 649 bytes is one short of a full table of 10 * 65.
  const Case cases[] = {
      {"no records.txt", [](Scenario&) {}, 2, "0001:0001"},
      {"an empty file", [](Scenario& s) { s.WriteFile("records.txt", {}); }, 100, "0001:0002"},
      {"649 bytes", [](Scenario& s) { s.WriteFile("records.txt", std::vector<uint8_t>(649, 0)); },
       100, "0001:0002"},
      {"a folder", [](Scenario& s) { std::filesystem::create_directory(s.PathOf("records.txt")); },
       5, "0001:0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first case arranges nothing and expects error 2, so it relies on false starting the
    // scenario without a records.txt.
    Scenario scenario(false);
    c.arrange(scenario);
    ReplayOutcome outcome = scenario.Run(std::string(kToMainMenu) + "key Down\n");
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.exitCode, c.error);
    char message[64];
    std::snprintf(message, sizeof message, "Runtime error %03d at %s.\n", c.error, c.location);
    EXPECT_EQ(scenario.Output(), message);
    // After the intro's key and the menu's wipe, with the menu and the grid
    // on the screen and no row.
    EXPECT_GT(outcome.endUnit, 1000000u);
    EXPECT_LT(outcome.endUnit, 2000000u) << "not at the menu's first key";
    // No shot is taken here: the checks read the canvas as the stopped run left it.
    EXPECT_EQ(PixelAt(0, 0), 4) << "the menu's border";
    EXPECT_GT(CountColour(269, 40, 332, 47, 6), 0) << "NEW GAME highlighted";
    EXPECT_EQ(PixelAt(48, 300), 6) << "the table's frame";
    // The lowest rank number stands at y 20 * 10 + 217 = 417, so finding it shows that the grid is
    // numbered down to its last row.
    EXPECT_GT(CountColour(54, 417, 70, 424, 2), 0) << "rank 10";
    EXPECT_EQ(CountColour(76, 237, 639, 424, 7), 0) << "no row";
  }
}

TEST(RecordsScenario, AReadOnlyFileStopsTheProgramWithError5) {
  if (!OrdinaryUserExists()) GTEST_SKIP() << "no ordinary user to be";
  Scenario scenario;
  // Mode 0444 still allows reading, so error 5 means the program asks for more than read access
  // already at the menu. The folder is opened to everyone so that its own mode cannot be the
  // cause.
  ASSERT_EQ(chmod(scenario.PathOf("records.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(scenario.Dir().c_str(), 0777), 0);
  // Changing the user and the working folder affects a whole process, so both happen in a child
  // and the test process keeps its own. Run as root, the file's mode bits would not be enforced
  // and no error would come.
  ChildResult result = InChild([&] {
    if (!BecomeOrdinaryUser() || chdir(scenario.Dir().c_str()) != 0) return kCannotArrange;
    std::istringstream in(std::string(kToMainMenu) + "key Down\n");
    Script script;
    std::string error;
    if (!ParseScript(in, "read-only", "", script, error)) return kCannotArrange;
    return RunReplay(script, TimeOfDay{0, 0, 0, 0}, nullptr).exitCode;
  });
  // The child's exit code carries both the program's error and a failed arrangement; the latter
  // says nothing about the program, so the test is skipped instead of failing.
  if (result.exitCode == kCannotArrange) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_EQ(result.exitCode, 5);
  EXPECT_EQ(result.output, Message(5));
  EXPECT_EQ(scenario.ReadFile("records.txt"), EmptyRecords());
}

TEST(RecordsScenario, TheMainMenuShowsTheUsedEntriesOfTheFirst650Bytes) {
  Scenario scenario;
  std::vector<uint8_t> block =
      BlockOf({MakeEntry("Ivan", 120, 20), MakeEntry("Olga", 64, 13),
               MakeEntry("Petr", 40, 9, "Hard", "On", 2), MakeEntry("Nina", 30, 8)});
  std::vector<uint8_t> file = block;
  const std::vector<uint8_t> tail = BytesOf(MakeEntry("Tail", 10, 7));
  // The extra entry starts at byte 650 and is marked used like the others. It must neither show as
  // a row nor reach the two files written by the clearing.
  file.insert(file.end(), tail.begin(), tail.end());
  scenario.WriteFile("records.txt", file);

  // Three Downs lead from item 1, NEW GAME, to item 4, CLEAN RECORDS; Enter brings up the question
  // and Y confirms it.
  ReplayOutcome outcome = scenario.Run(std::string(kToMainMenu) +
                                       "shot menu.png\n"
                                       "key Down\nkey Down\nkey Down\nkey Enter\nkey Y\n"
                                       "wait 1000000\nshot cleared.png\n");

  EXPECT_EQ(RowsOf(scenario.Shot(outcome, "menu.png")), "gg........")
      << "the Used byte 2 at rank 3 ends the rows";
  EXPECT_EQ(RowsOf(scenario.Shot(outcome, "cleared.png")), "..........");
  EXPECT_EQ(scenario.ReadFile("recordslast.txt"), block) << "the table as it was loaded";
  // Rank 3 goes from a Used byte of 2 to 0 as well: clearing covers all ten entries, not just the
  // rows that were shown.
  EXPECT_EQ(scenario.ReadFile("records.txt"), Cleared(block)) << "exactly 650 bytes";
}

TEST(RecordsScenario, AGameOf8PointsFindsItsRank) {
  struct Case {
    const char* what;
    std::vector<uint8_t> table;
    int rank;  // 0: no record
    std::string rows;
  };
  // A tie ranks below the older entries: 8 points against 20, 8, 8, 5 land at rank 4 and push the
  // 5 to rank 5. Against ten entries of 8 points there is no place left, so the table stays as it
  // is.
  const Case cases[] = {
      {"an empty table", EmptyRecords(), 1, "w........."},
      {"a full table of 8 points", TableOfPoints({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}), 0, "gggggggggg"},
      {"equal scores stay above", TableOfPoints({20, 8, 8, 5}), 4, "gggwg....."},
      {"rank 10 of a full table", TableOfPoints({100, 90, 80, 70, 60, 50, 40, 30, 20, 5}), 10,
       "gggggggggw"},
      {"rank 1 of a full table", TableOfPoints({7, 7, 7, 7, 7, 7, 7, 7, 7, 7}), 1, "wggggggggg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    scenario.WriteFile("records.txt", c.table);
    const std::string game = ScriptOfOneFoodGame(scenario);
    // The script has to fit the outcome: a record asks for a nickname ended by Enter, while a game
    // without one waits for a single key.
    const std::string answer = c.rank != 0 ? "text Ann\nkey Enter\n" : "key Space\n";
    ReplayOutcome outcome = scenario.Run(game + "wait 1000000\nshot over.png\n" + answer +
                                         "wait 1000000\nshot menu.png\n");
    const Snapshot& over = scenario.Shot(outcome, "over.png");
    const bool congratulated = CountColour(over, 180, 370, 475, 377, 4) > 0;
    // Colour 6 in this band counts only when the congratulation is absent, so the two flags cannot
    // both be true.
    const bool pressAnyKey = CountColour(over, 220, 390, 420, 397, 6) > 0 && !congratulated;
    EXPECT_EQ(congratulated, c.rank != 0);
    EXPECT_EQ(pressAnyKey, c.rank == 0);
    EXPECT_EQ(RowsOf(scenario.Shot(outcome, "menu.png")), c.rows);

    const std::vector<uint8_t> now = scenario.ReadFile("records.txt");
    if (c.rank == 0) {
      EXPECT_EQ(now, c.table);
      continue;
    }
    RecordEntry entry = EntryOf(now, c.rank);
    EXPECT_EQ(TextOf(entry.Nickname), "Ann");
    EXPECT_EQ(entry.Points, 8);
    EXPECT_EQ(entry.Length, 6);
    EXPECT_EQ(TextOf(entry.Level), "Normal");
    EXPECT_EQ(TextOf(entry.Walls), "Off");
    EXPECT_EQ(entry.Used, 1);
    for (int k = 1; k <= 10; ++k) {
      if (k == c.rank) continue;
      // Entries above the new rank stay put and those from it on move down by one. With rank 1,
      // the new rank 10 is the old rank 9 and the old rank 10 drops out. Comparing whole entries
      // covers the unused ones too.
      EXPECT_EQ(BytesOf(EntryOf(now, k)), BytesOf(EntryOf(c.table, k < c.rank ? k : k - 1)))
          << "rank " << k;
    }
  }
}

TEST(RecordsScenario, TheNewRowIsWhiteUntilTheNextGameStarts) {
  Scenario scenario;
  scenario.WriteFile("records.txt", TableOfPoints({30, 20, 5}));
  const std::string game = ScriptOfOneFoodGame(scenario);
  // The 8 points fall between 20 and 5 and take rank 3. The second game earns nothing and is there
  // only to be started, which is what should end the highlighting.
  ReplayOutcome outcome = scenario.Run(game +
                                       "wait 1000000\ntext Ann\nkey Enter\n"
                                       "wait 1000000\nshot after-game.png\n"
                                       // Another game, left at once through the local menu.
                                       "key Enter\nwait 1000000\nkey Esc\n"
                                       "wait 1000000\nkey Down\nkey Down\nkey Enter\n"
                                       "wait 1000000\nshot next-game.png\n");
  EXPECT_EQ(RowsOf(scenario.Shot(outcome, "after-game.png")), "ggwg......");
  // The row itself stays at rank 3; just its colour goes back to grey.
  EXPECT_EQ(RowsOf(scenario.Shot(outcome, "next-game.png")), "gggg......");
}

TEST(RecordsScenario, ClearingIsConfirmedOrRefusedFromTheMainMenu) {
  std::mt19937 random(41);
  std::vector<uint8_t> old = RandomBlock(random);
  // The fixed seed repeats the same noise in each run. Setting the ten Used bytes to 1 makes every
  // rank show a row before the clearing, so an empty table afterwards proves something.
  for (size_t k = 0; k < 10; ++k) old[65 * k + 64] = 1;

  {
    SCOPED_TRACE("confirmed");
    Scenario scenario;
    scenario.WriteFile("records.txt", old);
    ReplayOutcome outcome = scenario.Run(std::string(kToMainMenu) +
                                         "key Down\nkey Down\nkey Down\nkey Enter\nkey y\n"
                                         "wait 1000000\nshot cleared.png\n");
    EXPECT_EQ(scenario.ReadFile("recordslast.txt"), old);
    EXPECT_EQ(scenario.ReadFile("records.txt"), Cleared(old));
    const Snapshot& cleared = scenario.Shot(outcome, "cleared.png");
    EXPECT_EQ(RowsOf(cleared), "..........");
    EXPECT_GT(CountColour(cleared, 269, 40, 332, 47, 6), 0) << "the menu afresh: NEW GAME";
    EXPECT_EQ(CountColour(cleared, 245, 150, 440, 160, 10), 0) << "no prompt";
  }
  {
    SCOPED_TRACE("refused");
    Scenario scenario;
    scenario.WriteFile("records.txt", old);
    // Rewriting the file with the same bytes would pass a comparison of contents, so the inode is
    // kept to show that a refusal does not replace the file.
    const uint64_t inode = InodeOf(scenario.PathOf("records.txt"));
    // No Down is sent between the refusal and the last Enter, so the question can only come back
    // if the highlight is still on CLEAN RECORDS.
    ReplayOutcome outcome = scenario.Run(std::string(kToMainMenu) +
                                         "key Down\nkey Down\nkey Down\nkey Enter\n"
                                         "wait 1000\nshot asked.png\nkey N\n"
                                         "wait 1000\nshot refused.png\nkey Enter\n"
                                         "wait 1000\nshot again.png\n");
    EXPECT_EQ(scenario.ReadFile("records.txt"), old);
    EXPECT_EQ(InodeOf(scenario.PathOf("records.txt")), inode);
    EXPECT_FALSE(scenario.FileExists("recordslast.txt"));
    const Snapshot& asked = scenario.Shot(outcome, "asked.png");
    const Snapshot& refused = scenario.Shot(outcome, "refused.png");
    EXPECT_GT(CountColour(asked, 245, 150, 440, 160, 10), 0);
    // The erased area runs from x 245 to 440 and y 150 to 160, both ends included: 196 * 11 = 2156
    // pixels, each of them black.
    EXPECT_EQ(CountColour(refused, 245, 150, 440, 160, 0), 196 * 11);
    EXPECT_GT(CountColour(refused, 269, 70, 372, 77, 6), 0) << "CLEAN RECORDS stays highlighted";
    EXPECT_EQ(RowsOf(refused), RowsOf(asked)) << "nothing else is redrawn";
    EXPECT_GT(CountColour(scenario.Shot(outcome, "again.png"), 245, 150, 440, 160, 10), 0)
        << "Enter asks again";
  }
}

TEST(RecordsScenario, AKeyAtPressAnyKeyLeavesItsSecondCodeForTheMainMenu) {
  struct Case {
    const char* key;
    int highlighted;
  };
  // The prompt takes one code per key press. Space has no second code, so the menu stays at item
  // 1; the one left by Down moves it to 2, the one left by Up wraps it round to 6, and the one
  // left by Right moves nothing.
  const Case cases[] = {{"Space", 1}, {"Down", 2}, {"Up", 6}, {"Right", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Scenario scenario;
    const std::string game = ScriptOfEmptyGame(scenario);
    ReplayOutcome outcome = scenario.Run(game + "wait 1000000\nshot over.png\nkey " + c.key +
                                         "\nwait 1000000\nshot menu.png\n");
    EXPECT_GT(CountColour(scenario.Shot(outcome, "over.png"), 220, 390, 420, 397, 6), 0)
        << "Press any key to continue";
    EXPECT_EQ(MainMenu.HighlightIndex, c.highlighted);
    // Menu items are 10 pixels apart from y 40, so item 2 stands at 50 and item 6 at 90.
    const int y = 30 + 10 * c.highlighted;
    EXPECT_GT(CountColour(scenario.Shot(outcome, "menu.png"), 269, y, 380, y + 7, 6), 0);
    EXPECT_EQ(scenario.ReadFile("records.txt"), EmptyRecords());
  }
}

}  // namespace
}  // namespace snake::testing
