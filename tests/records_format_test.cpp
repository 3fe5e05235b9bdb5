// The rule of what a game added to the records table, by rank: the hall
// credits those entries, and the page offers its game to the hall when there
// are any. Tables are taken as they come, cut short ones too.
#include "files/records_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/records_fixtures.h"

namespace snake::testing {
namespace {

std::string Block(const std::vector<RecordEntry>& entries, size_t size = 650) {
  const std::vector<uint8_t> bytes = BlockOf(entries);
  return std::string(bytes.begin(), bytes.end()).substr(0, size);
}

TEST(RecordsFormat, RanksAddedAreWhereTheNewEntriesStand) {
  const RecordEntry ann = MakeEntry("Ann", 8, 6);
  const RecordEntry bob = MakeEntry("Bob", 16, 7);
  const RecordEntry cat = MakeEntry("Cat", 12, 6);
  std::vector<RecordEntry> full;
  for (int k = 0; k < 10; ++k) full.push_back(MakeEntry("Old", static_cast<int16_t>(100 - k)));
  // 96 points stand below the 96 of rank 5 and push the 91 of rank 10 out.
  std::vector<RecordEntry> fullWithNew(full.begin(), full.end() - 1);
  fullWithNew.insert(fullWithNew.begin() + 5, MakeEntry("New", 96));
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<int> ranks;
  };
  const Case cases[] = {
      {"a first record", Block({}), Block({ann}), {1}},
      {"below the entries it did not beat", Block({bob, ann}), Block({bob, cat, ann}), {2}},
      {"two of one session", Block({ann}), Block({bob, cat, ann}), {1, 2}},
      {"the last entry of a full table pushed out", Block(full), Block(fullWithNew), {6}},
      {"a game that added nothing", Block({bob, ann}), Block({bob, ann}), {}},
      {"a table cut short in its second entry holds one", Block({}), Block({ann, bob}, 100), {1}},
      {"a table cut short before it began holds none", Block({ann}), "", {}},
      {"entries missing from a cut-short table answer for nothing",
       Block({ann}, 64),
       Block({ann}),
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RanksAdded(c.before, c.after), c.ranks);
  }
}

}  // namespace
}  // namespace snake::testing
