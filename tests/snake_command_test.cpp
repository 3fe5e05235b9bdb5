// snake's command line and the player's own folders of `snake --user`.
#include "app/snake_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/player_folders.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

TEST(SnakeCommand, TheCommandLine) {
  using Action = SnakeCommand::Action;
  // In a row with an error, the action, record and user fields are only fillers: the loop stops at
  // the message and never compares them.
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // nullptr: understood
    Action action;
    const char* record;
    bool user;
  };
  // Asking for help wins over a recording named before it, and the record name is then expected
  // empty. An empty file name is refused just like a missing one.
  const Case cases[] = {
      {{}, nullptr, Action::Play, "", false},
      {{"--help"}, nullptr, Action::Help, "", false},
      {{"--version"}, nullptr, Action::Version, "", false},
      {{"--record", "game.txt", "--help"}, nullptr, Action::Help, "", false},
      {{"--record", "game.txt"}, nullptr, Action::Play, "game.txt", false},
      {{"--record", "-"}, nullptr, Action::Play, "-", false},
      {{"--user"}, nullptr, Action::Play, "", true},
      {{"--record"}, "--record needs a file name", Action::Play, "", false},
      {{"--record", ""}, "--record needs a file name", Action::Play, "", false},
      {{"--record", "a", "--record", "b"}, "one --record only", Action::Play, "", false},
      {{"--user", "--record", "a"}, "--user records every game itself", Action::Play, "", false},
      {{"-h"}, "unknown option -h", Action::Play, "", false},
      {{"--records", "a"}, "unknown option --records", Action::Play, "", false},
      {{"game.txt"},
       "no argument is taken but the options' own: game.txt",
       Action::Play,
       "",
       false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The quotes make an empty argument visible in the trace, as '' after '--record'.
    for (const std::string& argument : c.arguments) shown += "'" + argument + "' ";
    SCOPED_TRACE(shown);
    // A fresh command for each row, so that no option parsed earlier can leak into the defaults
    // checked here.
    SnakeCommand command;
    std::string error;
    // The parser must return true exactly when the row names no error. ASSERT ends the whole test
    // here, since the fields mean nothing after a wrong verdict.
    ASSERT_EQ(ParseSnakeCommand(c.arguments, command, error), c.error == nullptr) << error;
    if (c.error) {
      // rfind with position 0 asks whether the message starts with the expected text, so the
      // parser may add more after it.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    EXPECT_EQ(command.action, c.action);
    EXPECT_EQ(command.record, c.record);
    EXPECT_EQ(command.user, c.user);
  }
  EXPECT_NE(SnakeHelp().find("--record FILE"), std::string::npos);
  // The number is built from the constant, so the help text has to follow when kGamesKept changes.
  EXPECT_NE(SnakeHelp().find("the newest " + std::to_string(kGamesKept) + " are kept"),
            std::string::npos);
}

// Options may come in any order. The word after --watch is not taken as a file name when it is
// itself an option: "--watch --user" asks for the newest game kept, while "--watch --paused" is
// refused for want of a recording.
TEST(SnakeCommand, TheWatchingOptions) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;  // nullptr: understood
    const char* watch;
    bool user;
    // Counted in the game's own units, not in seconds: "95.5" must equal UnitsOfMicros(95500000).
    uint64_t from;
    // Not the multiplier itself: 0.25 is expected as 0 and 4 as 4, which are their places in the
    // list 0.25, 0.5, 1, 2, 4, 8, 16 counted from 0.
    int speed;
    bool paused;
  };
  // Serves both clock forms: "01:00" is one minute and "1:00:00" is 60 of them. "1:75" is refused
  // rather than carried over to 2:15.
  const uint64_t minute = UnitsOfSeconds(60);
  const Case cases[] = {
      {{"--watch", "game.txt"}, nullptr, "game.txt", false, 0, kGameSpeed, false},
      {{"--watch", "game.txt", "--from", "95.5", "--speed", "4", "--paused"},
       nullptr,
       "game.txt",
       false,
       UnitsOfMicros(95500000),
       4,
       true},
      {{"--from", "01:00", "--watch", "g.txt"}, nullptr, "g.txt", false, minute, kGameSpeed, false},
      {{"--user", "--watch"}, nullptr, "", true, 0, kGameSpeed, false},
      {{"--watch", "--user", "--from", "1:00:00"},
       nullptr,
       "",
       true,
       60 * minute,
       kGameSpeed,
       false},
      {{"--watch", "--speed", "0.25", "--user"}, nullptr, "", true, 0, 0, false},
      {{"--watch"}, "--watch needs a recording", "", false, 0, kGameSpeed, false},
      {{"--watch", "--paused"}, "--watch needs a recording", "", false, 0, kGameSpeed, false},
      {{"--user", "--watch", "g.txt"},
       "--user --watch watches the newest game kept",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--watch", "a.txt", "--watch", "b.txt"},
       "one --watch only",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--watch", "g.txt", "--record", "r.txt"},
       "--watch records nothing",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--watch", "g.txt", "--from"}, "--from needs a time", "", false, 0, kGameSpeed, false},
      {{"--watch", "g.txt", "--from", "1:75"},
       "--from needs a time",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--watch", "g.txt", "--speed", "3"},
       "--speed takes 0.25, 0.5, 1, 2, 4, 8 or 16",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--watch", "g.txt", "--speed"}, "--speed takes", "", false, 0, kGameSpeed, false},
      {{"--from", "10"},
       "--from, --speed and --paused go with --watch",
       "",
       false,
       0,
       kGameSpeed,
       false},
      {{"--user", "--paused"},
       "--from, --speed and --paused go with --watch",
       "",
       false,
       0,
       kGameSpeed,
       false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) shown += "'" + argument + "' ";
    SCOPED_TRACE(shown);
    SnakeCommand command;
    std::string error;
    ASSERT_EQ(ParseSnakeCommand(c.arguments, command, error), c.error == nullptr) << error;
    if (c.error) {
      // Only the beginning has to match, which lets the row for a missing speed give just "--speed
      // takes".
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      continue;
    }
    // Each row that parses here contains --watch, so the action is fixed and needs no field in the
    // table.
    EXPECT_EQ(command.action, SnakeCommand::Action::Watch);
    EXPECT_EQ(command.watch, c.watch);
    EXPECT_EQ(command.user, c.user);
    EXPECT_EQ(command.from, c.from);
    EXPECT_EQ(command.speed, c.speed);
    EXPECT_EQ(command.paused, c.paused);
  }
  EXPECT_NE(SnakeHelp().find("--watch FILE"), std::string::npos);
}

// The folder of the game holds the records; a recording that would take the
// place of either file is refused, whatever name it is given.
TEST(SnakeCommand, ARecordingNeverTakesTheRecordsFilesPlace) {
  struct Case {
    const char* what;
    // Runs before the test enters the scenario's folder, so it has to build its paths with PathOf.
    std::function<void(const Scenario&)> arrange;
    // Seen from inside the scenario's folder, as a player standing there would type it.
    std::string recording;
    const char* clash;  // the file it would write over, or nullptr
  };
  const auto nothing = [](const Scenario&) {};
  const auto backup = [](const Scenario& s) { s.WriteFile("recordslast.txt", EmptyRecords()); };
  // Makes an arrange step that creates one subfolder. The inner lambda keeps only the pointer,
  // which is fine for the string literals passed here but not for a temporary string.
  const auto in = [](const char* folder) {
    return [folder](const Scenario& s) { fs::create_directory(s.PathOf(folder)); };
  };
  const Case cases[] = {
      {"the records file", nothing, "records.txt", "records.txt"},
      {"the records file by another path", in("sub"), "sub/../records.txt", "records.txt"},
      {"the records file from the folder above", nothing, "../" + std::string("@"), "records.txt"},
      {"the backup", backup, "recordslast.txt", "recordslast.txt"},
      {"the backup not yet there", nothing, "./recordslast.txt", "recordslast.txt"},
      {"a hard link to the records",
       [](const Scenario& s) {
         // Two names for one file: comparing paths cannot reveal this clash, only the identity of
         // the file can. A failed ASSERT in such a lambda leaves the lambda alone, and the row
         // goes on.
         ASSERT_EQ(link(s.PathOf("records.txt").c_str(), s.PathOf("hard.txt").c_str()), 0);
       },
       "hard.txt", "records.txt"},
      {"a link to the records",
       [](const Scenario& s) {
         // A relative link target is resolved from the folder of the link, so the bare name is
         // enough.
         ASSERT_EQ(symlink("records.txt", s.PathOf("link.txt").c_str()), 0);
       },
       "link.txt", "records.txt"},
      {"a link to the backup that is not there yet",
       [](const Scenario& s) {
         // Opening this link for writing would create the backup, so it clashes although no file
         // is there yet to compare with.
         ASSERT_EQ(symlink("./recordslast.txt", s.PathOf("link.txt").c_str()), 0);
       },
       "link.txt", "recordslast.txt"},
      {"the file that the records' link points to",
       [](const Scenario& s) {
         // Here the records are reached through a link, and the recording names the real file
         // behind it. The refusal still speaks of records.txt, the name the game uses.
         fs::rename(s.PathOf("records.txt"), s.PathOf("table.bin"));
         ASSERT_EQ(symlink("table.bin", s.PathOf("records.txt").c_str()), 0);
       },
       "table.bin", "records.txt"},
      {"a new file", nothing, "game.txt", nullptr},
      {"a file beside them", backup, "records.txt.bak", nullptr},
      {"records.txt of another folder", in("other"), "other/records.txt", nullptr},
  };
  // The working folder belongs to the whole process, so it is remembered here and restored in each
  // round.
  const fs::path before = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a new scenario, which already holds a records.txt: the rows above link to it
    // or rename it without making it first.
    Scenario scenario;
    c.arrange(scenario);
    // RecordingClash takes only the recording's name, so the folder of the game has to be the
    // current one during the call.
    fs::current_path(scenario.Dir());
    // "@" stands for this folder's own name, seen from the one above.
    std::string recording = c.recording;
    // With a scenario folder called t1, "../@" becomes "../t1/records.txt", a path that leaves the
    // folder and comes back to the same file.
    if (const size_t at = recording.find('@'); at != std::string::npos)
      recording.replace(at, 1, fs::path(scenario.Dir()).filename().string() + "/records.txt");
    const std::optional<std::string> clash = RecordingClash(recording);
    // Goes back before the ASSERT below; a failure there returns at once and would leave the later
    // tests in the wrong folder.
    fs::current_path(before);
    ASSERT_EQ(clash.has_value(), c.clash != nullptr) << clash.value_or("");
    if (c.clash) {
      // The message repeats the recording as it was typed, not its resolved path, but names the
      // file in danger by its plain name.
      EXPECT_EQ(*clash, "--record " + recording + " would write over " + c.clash +
                            ": a recording never takes the place of the records");
    }
  }
}

// An absolute XDG folder takes the place of the default under HOME; a relative or empty one is
// ignored. With HOME=/h and XDG_DATA_HOME=/d the records go to /d/snake, but without the second to
// /h/.local/share/snake. HOME may be missing only if both XDG folders are given.
TEST(PlayerFolders, FoundByTheXdgRulesOrRefusedWithoutAHome) {
  using Variables = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Variables variables;
    const char* records;  // nullptr: refused
    const char* games;
    // When neither place can be found, the records are the ones named. The word is "games" only
    // where XDG_DATA_HOME has already settled the records.
    const char* missing;  // what the refusal names
  };
  const Case cases[] = {
      {"a home", {{"HOME", "/h"}}, "/h/.local/share/snake", "/h/.local/state/snake/games", ""},
      {"both XDG folders",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}},
       "/d/snake",
       "/s/snake/games",
       ""},
      {"relative XDG folders count for nothing",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", "d"}, {"XDG_STATE_HOME", "s"}},
       "/h/.local/share/snake",
       "/h/.local/state/snake/games",
       ""},
      {"empty XDG folders count for nothing",
       {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}},
       "/h/.local/share/snake",
       "/h/.local/state/snake/games",
       ""},
      {"no home, both XDG folders",
       {{"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}},
       "/d/snake",
       "/s/snake/games",
       ""},
      {"no home, only the data folder: nowhere for the games",
       {{"XDG_DATA_HOME", "/d"}},
       nullptr,
       nullptr,
       "games"},
      {"no home, only the state folder: nowhere for the records",
       {{"XDG_STATE_HOME", "/s"}},
       nullptr,
       nullptr,
       "records"},
      {"no home at all", {}, nullptr, nullptr, "records"},
      {"an empty home", {{"HOME", ""}}, nullptr, nullptr, "records"},
      {"a relative home", {{"HOME", "relhome"}}, nullptr, nullptr, "records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Behaves like getenv, with nullptr for a missing name and "" for an empty one. The pointers
    // lead into the row's map, which outlives the call.
    const VariableReader read = [&c](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    };
    std::string why;
    const std::optional<PlayerFolders> folders = FindPlayerFolders(read, why);
    ASSERT_EQ(folders.has_value(), c.records != nullptr) << why;
    if (folders) {
      EXPECT_EQ(folders->records, c.records);
      EXPECT_EQ(folders->games, c.games);
    } else {
      // A prefix check again: the wording after "records" or "games" is left open.
      EXPECT_EQ(why.rfind("HOME is not set to an absolute folder, so there is no place for the " +
                              std::string(c.missing),
                          0),
                0u)
          << why;
    }
  }
}

// The folders are made as deep as they go, private to the player; a table
// is given only where there is nothing of that name, and never opened.
TEST(PlayerFolders, MadeWhenMissingWithAnEmptyTableThatNeverReplacesOne) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> arrange;  // the records folder, made
    // True where GiveEmptyTable has to create the file, false where it must leave alone what it
    // finds. It reports success in both cases.
    bool tableGiven;
  };
  const auto nothing = [](const std::string&) {};
  const Case cases[] = {
      {"a first run", nothing, true},
      {"a table there",
       [](const std::string& f) { std::ofstream(f + "/records.txt") << "the player's"; }, false},
      {"a FIFO there, which the game refuses itself",
       [](const std::string& f) { ASSERT_EQ(mkfifo((f + "/records.txt").c_str(), 0644), 0); },
       false},
      {"a dangling link there",
       [](const std::string& f) { ASSERT_EQ(symlink("gone", (f + "/records.txt").c_str()), 0); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    // Several levels deep, so that one call has to make the parents too.
    const std::string folder = scenario.PathOf("home/.local/share/snake");
    std::string why;
    ASSERT_TRUE(MakeFolder(folder, why)) << why;
    // The second call finds the folder in place and must succeed, since this happens on each later
    // start.
    ASSERT_TRUE(MakeFolder(folder, why)) << "once made, it is there: " << why;
    struct stat status;
    // Looks at a parent, not at the last folder: the private mode must hold for the folders made
    // on the way as well.
    ASSERT_EQ(stat(scenario.PathOf("home/.local").c_str(), &status), 0);
    EXPECT_EQ(
        status.st_mode & 0777, 0700 & ~[] {
          // umask can be read only by setting it, so it is set to 0 and put back at once. The
          // system takes the mask's bits away from a new folder's mode: a mask of 022 leaves 0700
          // as it is, while 0277 would leave 0500.
          const mode_t mask = umask(0);
          umask(mask);
          return mask;
        }());
    c.arrange(folder);
    struct stat before;
    // lstat looks at the link itself, so a dangling link counts as something there; stat would
    // report nothing.
    const bool was = lstat((folder + "/records.txt").c_str(), &before) == 0;
    ASSERT_TRUE(GiveEmptyTable(folder + "/records.txt", why)) << why;
    struct stat after;
    ASSERT_EQ(lstat((folder + "/records.txt").c_str(), &after), 0);
    if (c.tableGiven) {
      EXPECT_FALSE(was);
      // The table given must be exactly an empty one, not a file of no bytes or a half-written
      // one.
      EXPECT_EQ(scenario.ReadFile("home/.local/share/snake/records.txt"), EmptyRecords());
    } else {
      // The same inode and mode show that the entry was not replaced by a new file. The values in
      // before are valid here because these rows put something there first.
      EXPECT_EQ(after.st_ino, before.st_ino) << "what was there stays";
      EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // Leaves records.txt as the only name in the folder, in the rows that create it and in those
    // that do not.
    EXPECT_EQ(NamesIn(folder).size(), 1u) << "no temporary is left";
  }
}

// A folder that cannot be made is refused with what stands in its way.
TEST(PlayerFolders, AFolderThatCannotBeMadeNamesWhatIsInTheWay) {
  struct Case {
    const char* what;
    std::function<void(const Scenario&)> arrange;
    const char* folder;  // to make, in the scenario
    std::string why;     // after "cannot make the folder FOLDER: "; @ is the scenario
  };
  // The message says "it" when the obstacle is the very folder asked for, and gives the full path
  // when it is a parent on the way.
  const Case cases[] = {
      {"a file in the way",
       [](const Scenario& s) { std::ofstream(s.PathOf("home")) << "in the way"; },
       "home/.local/state/snake/games", "@/home is a regular file, not a folder"},
      {"a file where the folder goes",
       [](const Scenario& s) {
         fs::create_directories(s.PathOf("state/snake"));
         std::ofstream(s.PathOf("state/snake/games")) << "in the way";
       },
       "state/snake/games", "it is a regular file, not a folder"},
      {"the games folder a link to nowhere",
       [](const Scenario& s) {
         // The folder's name is taken by a link whose target is missing; the message has to name
         // that target so the player can see where it leads.
         fs::create_directories(s.PathOf("state/snake"));
         ASSERT_EQ(symlink("/nowhere/games", s.PathOf("state/snake/games").c_str()), 0);
       },
       "state/snake/games", "it is a link to /nowhere/games, which is not there"},
      {"a link in a circle on the way",
       [](const Scenario& s) { ASSERT_EQ(symlink("state", s.PathOf("state").c_str()), 0); },
       "state/snake/games", "@/state is a link that leads round in a circle"},
      {"a FIFO where the folder goes",
       [](const Scenario& s) { ASSERT_EQ(mkfifo(s.PathOf("games").c_str(), 0644), 0); }, "games",
       "it is a FIFO, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    c.arrange(scenario);
    // Taken after the arrange step, so the obstacle itself is part of the expected names.
    const std::vector<std::string> before = NamesIn(scenario.Dir());
    std::string why;
    EXPECT_FALSE(MakeFolder(scenario.PathOf(c.folder), why));
    std::string expected = c.why;
    // For a scenario in /tmp/s, "@/home is a regular file" becomes "/tmp/s/home is a regular
    // file". Rows without the sign are used as they stand.
    if (const size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, scenario.Dir());
    EXPECT_EQ(why, "cannot make the folder " + scenario.PathOf(c.folder) + ": " + expected);
    // A refusal must not leave new folders behind in the scenario.
    EXPECT_EQ(NamesIn(scenario.Dir()), before) << "nothing made";
  }
}

}  // namespace
}  // namespace snake::testing
