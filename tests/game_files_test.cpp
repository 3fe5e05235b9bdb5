// The games folder of `snake --user`: every game numbered in the order it
// was made, and the newest kept by that order, never by the times in the
// names, which a clock that ran ahead or a journey across time zones puts
// anywhere; the game just written is always among them.
#include "app/game_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

std::tm Moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm moment{};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  return moment;
}

// The name a game began at `hour` o'clock on 21 December 2026 had before
// games were numbered.
std::string Unnumbered(int hour, int process) {
  char name[64];
  std::snprintf(name, sizeof name, "2026-12-21T%02d-00-00-%d.txt", hour, process);
  return name;
}

TEST(GameFiles, AGameFileIsNamedByItsNumberItsStartAndItsProcess) {
  const std::tm started = Moment(2026, 12, 21, 10, 5, 3);
  EXPECT_EQ(GameFileName(42, started, 4242), "game-000042-2026-12-21T10-05-03-4242.txt");
  EXPECT_EQ(GameFileName(1234567, started, 7), "game-1234567-2026-12-21T10-05-03-7.txt");
}

TEST(GameFiles, TheNextNumberIsOneMoreThanAnyGameInTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    uint64_t next;
  };
  const Case cases[] = {
      {"an empty folder", {}, 1},
      {"only games named by their time", {Unnumbered(10, 1), Unnumbered(23, 2), "notes.txt"}, 1},
      {"numbered games, whatever their times",
       {"game-000007-2099-01-01T00-00-00-1.txt", "game-000003-2026-12-21T10-00-00-2.txt"},
       8},
      {"a game being played, in its temporary",
       {"game-000007-2026-12-21T10-00-00-1.txt", ".game-000009-2026-12-21T11-00-00-2.txt.part-2-0"},
       10},
      {"a game cut short", {"game-000012-2026-12-21T10-00-00-1.cut-1-2.txt"}, 13},
      {"a number past a million", {"game-1000000-2026-12-21T10-00-00-1.txt"}, 1000001},
      {"names that are no game's",
       {"game--2026-12-21T10-00-00-1.txt", "game-x-2026-12-21T10-00-00-1.txt", "game-5.txt",
        "game-99999999999999999999-2026-12-21T10-00-00-1.txt", "my-game-000004-x.txt"},
       1},
      {"the largest number there is stays the largest",
       {"game-18446744073709551615-2026-12-21T10-00-00-1.txt"},
       UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(NextGameNumber(c.names), c.next) << c.what;
}

TEST(GameFiles, TheNewestAreThoseMadeLastWhateverTheirNamesSay) {
  struct Case {
    const char* what;
    std::vector<GameFile> files;  // their times, in nanoseconds
    size_t kept;
    std::string keep;
    std::vector<std::string> beyond;
  };
  const std::string g1 = "game-000001-2099-12-31T23-00-00-5.txt";  // a clock that ran ahead
  const std::string g2 = "game-000002-2026-12-21T09-00-00-6.txt";
  const std::string g3 = "game-000003-2026-12-21T08-00-00-7.txt";  // then went back
  const Case cases[] = {
      {"as many as are kept", {{g1, 1}, {g2, 2}, {g3, 3}}, 3, g3, {}},
      {"by their numbers, not by their times", {{g3, 1}, {g1, 2}, {g2, 3}}, 2, g3, {g1}},
      {"games named by their time alone are older than every numbered one",
       {{Unnumbered(23, 1), 9}, {g2, 1}, {g3, 2}},
       2,
       g3,
       {Unnumbered(23, 1)}},
      // Tokyo is 9 hours ahead of UTC: games played there are named later
      // than one played at home afterwards.
      {"among themselves, by when they were written: a move from Tokyo to UTC",
       {{Unnumbered(19, 1), 1}, {Unnumbered(20, 2), 2}, {Unnumbered(11, 3), 3}},
       2,
       "",
       {Unnumbered(19, 1)}},
      {"the game just written stays whatever its number", {{g1, 1}, {g2, 2}, {g3, 3}}, 2, g1, {g2}},
      {"a game cut short counts as a game",
       {{"game-000001-2026-12-21T10-00-00-5.cut-5.txt", 1},
        {"game-000002-2026-12-21T10-00-00-6.cut-6-2.txt", 2},
        {g3, 3}},
       1,
       g3,
       {"game-000002-2026-12-21T10-00-00-6.cut-6-2.txt",
        "game-000001-2026-12-21T10-00-00-5.cut-5.txt"}},
      {"two games of the same number: the one written last is the newer",
       {{"game-000004-2026-12-21T10-00-00-9.txt", 2}, {"game-000004-2026-12-21T10-00-00-8.txt", 1}},
       1,
       "",
       {"game-000004-2026-12-21T10-00-00-8.txt"}},
      {"what is not a game's name stays",
       {{"notes.txt", 0},
        {g3, 0},
        {".game-000009-2026-12-21T10-00-00-1.txt.part-1-0", 0},
        {".2026-12-21T10-00-00-1.txt.part-1-0", 0},
        {"2026-12-21T10-00-00-.txt", 0},
        {"2026-12-21 10-00-00-1.txt", 0},
        {"2026-12-21T10-00-00-1.gif", 0},
        {"2026-12-21T10-00-00-1.cut-.txt", 0},
        {"2026-12-21T10-00-00-1.cut-1-.txt", 0},
        {"game-000001-2026-12-21T10-00-00-x.txt", 0},
        {"game-000001-2026-12-21T10-00-00-1", 0},
        {".", 0},
        {"..", 0}},
       0,
       "",
       {g3}},
  };
  for (const Case& c : cases) EXPECT_EQ(GamesBeyond(c.files, c.kept, c.keep), c.beyond) << c.what;
}

// The newest game, which --user --watch watches, by the same order: the
// last made, not the one whose name says the latest time.
TEST(GameFiles, TheNewestGameIsTheOneMadeLast) {
  const std::string g1 = "game-000001-2099-12-31T23-00-00-5.txt";
  const std::string g2 = "game-000002-2026-12-21T09-00-00-6.cut-6.txt";
  EXPECT_EQ(NewestGame({{g2, 1}, {g1, 2}, {"notes.txt", 3}}), g2);
  EXPECT_EQ(NewestGame({{Unnumbered(23, 1), 9}, {g1, 1}}), g1);
  EXPECT_EQ(NewestGame({{Unnumbered(23, 1), 1}, {Unnumbered(11, 2), 2}}), Unnumbered(11, 2));
  EXPECT_EQ(NewestGame({{"notes.txt", 0}, {".game-000009-2026-12-21T10-00-00-1.txt.part-1-0", 0}}),
            std::nullopt);
}

// A folder of 50 games named from the future by a clock that ran ahead,
// written in an order that their names do not tell, and the first numbered
// game: the game just written stays, with the 49 written last before it,
// and the player's own file is never touched.
TEST(GameFiles, RemovingFromAFolderKeepsTheNewestByWhenTheyWereMade) {
  Scenario scenario(false);
  std::vector<std::string> unnumbered;
  for (int k = 0; k < 50; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "2099-01-01T%02d-%02d-00-%d.txt", k / 60, k % 60, 100 + k);
    unnumbered.push_back(name);
    std::ofstream(scenario.PathOf(name)) << "# an earlier game\n";
    // Written in another order than their names': the odd ones first.
    const int64_t second = 1000000 + (k % 2 ? k : 100 + k);
    const timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, scenario.PathOf(name).c_str(), times, 0), 0);
  }
  std::ofstream(scenario.PathOf("notes.txt")) << "the player's";
  std::vector<std::string> names = NamesIn(scenario.Dir());
  const std::string game =
      GameFileName(NextGameNumber(names), Moment(2026, 12, 21, 10, 0, 0), 4242);
  std::ofstream(scenario.PathOf(game)) << "# the game just played\n";
  RemoveOldGames(scenario.Dir(), 50, game);

  std::vector<std::string> expected = {game, "notes.txt"};
  for (int k = 0; k < 50; ++k)
    if (k != 1) expected.push_back(unnumbered[static_cast<size_t>(k)]);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(NamesIn(scenario.Dir()), expected) << "the one written first goes: 1";
}

}  // namespace
}  // namespace snake::testing
