// What a replay earns: the entries of the table at its end that the table it
// began from did not hold, checked on made tables and on games the program
// really plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hall/credit.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

RecordsBlock Block(const std::vector<RecordEntry>& entries) {
  const std::vector<uint8_t> bytes = BlockOf(entries);
  return {bytes.begin(), bytes.end()};
}

// Keeps order and duplicates, so comparing the names also checks how many entries are credited and
// in which order.
std::vector<std::string> NamesOf(const std::vector<HallEntry>& entries) {
  std::vector<std::string> names;
  for (const HallEntry& entry : entries) names.push_back(entry.nickname);
  return names;
}

TEST(HallCredit, OnlyTheEntriesTheReplayAddedAreCredited) {
  const RecordEntry cheat = MakeEntry("Cheat", 9999, 40);
  const RecordEntry ann = MakeEntry("Ann", 8, 6);
  const RecordEntry bob = MakeEntry("Bob", 16, 7);
  // Keeps its nickname but has no points and a Used byte of 0, so a name left behind in an emptied
  // row must not earn anything.
  RecordEntry clearedCheat = cheat;
  clearedCheat.Points = 0;
  clearedCheat.Used = 0;
  struct Case {
    const char* what;
    std::vector<RecordEntry> before, after;
    std::vector<std::string> credited;
  };
  // Entries are matched one for one: with one Ann before and two after, the first pair cancels out
  // and the other is credited. A row after an empty one is not reached, so Bob earns nothing
  // there.
  const Case cases[] = {
      {"an empty table stays empty", {}, {}, {}},
      {"a first record", {}, {ann}, {"Ann"}},
      {"a planted entry moves down and earns nothing", {cheat}, {cheat, ann}, {"Ann"}},
      {"a table that comes out as it went in", {cheat, ann}, {cheat, ann}, {}},
      {"two records of one session", {cheat}, {cheat, bob, ann}, {"Bob", "Ann"}},
      {"an entry equal to one of the table is matched once", {ann}, {ann, ann}, {"Ann"}},
      {"cleared and played again", {cheat}, {ann, clearedCheat}, {"Ann"}},
      {"rows stop at the first empty entry",
       {},
       {ann, MakeEntry("", 0, 0, "", "", 0), bob},
       {"Ann"}},
      {"a Used byte of 2 is no entry", {}, {MakeEntry("Two", 5, 6, "Normal", "Off", 2)}, {}},
      {"no points, no place",
       {MakeEntry("Low", -5)},
       {MakeEntry("Zero", 0), MakeEntry("Low", -5)},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NamesOf(CreditedEntries(Block(c.before), Block(c.after))), c.credited);
  }
}

TEST(HallCredit, AnEntryKeepsWhatTheGameStored) {
  // Bytes above 0x7f and a piece of markup show that the nickname comes back byte for byte,
  // neither converted nor escaped.
  const RecordEntry entry = MakeEntry("\x8f\xe0\xa8\xa2\xa5\xe2 <b>", 24, 9, "Very Hard", "On");
  const std::vector<HallEntry> credited = CreditedEntries(Block({}), Block({entry}));
  ASSERT_EQ(credited.size(), 1u);
  EXPECT_EQ(credited[0].nickname, "\x8f\xe0\xa8\xa2\xa5\xe2 <b>");
  EXPECT_EQ(credited[0].points, 24);
  EXPECT_EQ(credited[0].length, 9);
  EXPECT_EQ(credited[0].level, "Very Hard");
  EXPECT_EQ(credited[0].walls, "On");
  const std::vector<uint8_t> bytes = BytesOf(entry);
  EXPECT_EQ(credited[0].bytes, std::string(bytes.begin(), bytes.end()));
  // Goes the other way: the credited entries alone must rebuild the same block.
  EXPECT_EQ(BlockOf(credited), Block({entry})) << "the first ten go back into a table whole";
}

// The program itself plays a game of 8 points from a table with a planted
// entry of 9999: the table at the end holds both, and only the game's is
// credited.
TEST(HallCredit, AGameFromAPlantedTableEarnsItsOwnEntryOnly) {
  Scenario scenario;
  const RecordsBlock planted = Block({MakeEntry("Cheat", 9999, 40)});
  // Written before the run, so that the program starts from the planted table.
  scenario.WriteFile("records.txt", {planted.begin(), planted.end()});
  const std::string game = ScriptOfOneFoodGame(scenario);
  // The text typed after the game becomes the nickname of the new record.
  scenario.Run(game + "wait 1000000\ntext Ann\nkey Enter\nwait 1000000\n");
  const std::vector<uint8_t> after = scenario.ReadFile("records.txt");
  // The starting table is taken from memory, because by now the file holds the table at the end of
  // the run.
  const std::vector<HallEntry> credited =
      CreditedEntries(planted, RecordsBlock(after.begin(), after.end()));
  // One entry and not two: the planted 9999 is still in the table but was there before.
  ASSERT_EQ(credited.size(), 1u);
  EXPECT_EQ(credited[0].nickname, "Ann");
  EXPECT_EQ(credited[0].points, 8);
  EXPECT_EQ(credited[0].length, 6);
}

}  // namespace
}  // namespace snake::testing
