// snake-replay's files and script lines that go wrong: outputs that cannot be
// written are refused before the program starts or fail the run, a planted
// link is never followed, and a bad or huge line costs no more than itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files/base64.h"
#include "files/records_format.h"
#include "script/script_device.h"
#include "support/library_copies.h"
#include "support/png_read.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"
#include "support/small_disk.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

void PutText(const Scenario& scenario, const std::string& name, const std::string& text) {
  scenario.WriteFile(name, {text.begin(), text.end()});
}

std::string TextOf(const Scenario& scenario, const std::string& name) {
  const std::vector<uint8_t> bytes = scenario.ReadFile(name);
  return {bytes.begin(), bytes.end()};
}

// Names in the folder, the capture files of RunReplayBinary aside.
std::vector<std::string> Names(const Scenario& scenario) {
  std::vector<std::string> names;
  for (const std::string& name : NamesIn(scenario.Dir()))
    if (name != ".stdout" && name != ".stderr") names.push_back(name);
  return names;
}

const std::string kMenuShot = std::string(kToMainMenu) + "shot menu.png\n";

// The names in a folder, a line each.
std::string NamesInText(const std::string& dir) {
  std::string text;
  for (const std::string& name : NamesIn(dir)) text += name + "\n";
  return text;
}

TEST(ReplayFiles, AnOutputThatCannotBeWrittenIsAUsageErrorBeforeTheStart) {
  struct Case {
    const char* what;
    std::function<void(const Scenario&)> arrange;
    std::string script;
    const char* arguments;
    const char* named;  // the option or line and the file the message names
    const char* cause;  // what the message says is in the way
  };
  const auto nothing = [](const Scenario&) {};
  const std::string firstShot = "shot first.png\n";
  const char* const noFolder = "there is no folder ";
  const char* const aFolder = "it is a folder, not a regular file";
  const std::vector<Case> cases = {
      {"--final into a missing folder", nothing, firstShot, "--final gone/f.png", "--final ",
       noFolder},
      {"--final is a folder", [](const Scenario& s) { fs::create_directory(s.PathOf("f.png")); },
       firstShot, "--final f.png", "--final ", aFolder},
      {"--final under a plain file", nothing, firstShot, "--final s.txt/f.png", "--final ",
       "/s.txt is a regular file, not a folder"},
      {"--final is a FIFO",
       [](const Scenario& s) { ASSERT_EQ(mkfifo(s.PathOf("f.png").c_str(), 0644), 0); }, firstShot,
       "--final f.png", "--final ", "it is a FIFO, not a regular file"},
      {"--final is a device", nothing, firstShot, "--final /dev/null", "--final ",
       "it is a character device, not a regular file"},
      {"--final is a dangling link",
       [](const Scenario& s) { ASSERT_EQ(symlink("gone/f.png", s.PathOf("f.png").c_str()), 0); },
       firstShot, "--final f.png", "--final ", "it is a link to gone/f.png, which is not there"},
      {"--sound-log into a missing folder", nothing, firstShot, "--sound-log gone/t.txt",
       "--sound-log ", noFolder},
      {"a shot into a missing folder", nothing, firstShot + "wait 10\nshot gone/later.png\n", "",
       "shot ", noFolder},
      {"a shot over a folder", [](const Scenario& s) { fs::create_directory(s.PathOf("d.png")); },
       firstShot + "wait 10\nshot d.png\n", "", "shot ", aFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    PutText(scenario, "s.txt", c.script);
    c.arrange(scenario);
    const std::vector<std::string> before = Names(scenario);

    CommandResult result = RunReplayBinary(std::string(c.arguments) + " s.txt", scenario.Dir());

    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find(std::string("snake-replay: ") + c.named), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(": cannot be written: "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.cause), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Names(scenario), before) << "the program was not started, nothing was made";
  }
}

// The same run under a limit on the size of the files it may write: every
// output is tried and found writable, then its bytes are refused.
CommandResult RunLimited(const std::string& arguments, const Scenario& scenario) {
  // In bash, ulimit -f 1 lets a file grow to 1024 bytes, too little for the picture. Exceeding it
  // would normally kill the process with SIGXFSZ; the empty trap ignores that signal, exec hands
  // the ignoring on, and the write fails with an error the program can report. Through exec the
  // exit status is also that of snake-replay itself. The captured streams fall under the same
  // limit, so only short messages fit.
  const std::string command = "cd '" + scenario.Dir() +
                              "' && bash -c 'trap \"\" XFSZ; ulimit -f 1; exec " +
                              SNAKE_REPLAY_BINARY + " " + arguments + "' >.stdout 2>.stderr";
  const int status = std::system(command.c_str());
  CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, TextOf(scenario, ".stdout"),
                       TextOf(scenario, ".stderr")};
  fs::remove(scenario.PathOf(".stdout"));
  fs::remove(scenario.PathOf(".stderr"));
  return result;
}

TEST(ReplayFiles, AWriteThatFailsDuringTheRunEndsItWith74AndNamesTheFile) {
  struct Case {
    const char* what;
    std::string script;
    const char* arguments;
    const char* file;
    const char* endLine;
  };
  // The first script has another shot after the failing one, so after.png tells whether the run
  // went on. In the last case the program itself stops with 255, yet the failed picture decides
  // the exit code, 74, and the stop is still reported on stderr.
  const Case cases[] = {
      {"a shot", kMenuShot + "wait 10\nshot after.png\n", "", "menu.png", "replay: run ended at"},
      {"the final picture", std::string(kToMainMenu), "--final f.png", "f.png",
       "replay: script ended at"},
      {"the final picture after a stop", std::string(kToMainMenu) + "key Break\n", "--final f.png",
       "f.png", "replay: program stopped with exit code 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    PutText(scenario, "s.txt", c.script);

    CommandResult result = RunLimited(std::string(c.arguments) + " s.txt", scenario);

    EXPECT_EQ(result.exitCode, 74);
    EXPECT_NE(result.err.find("replay: cannot write " + scenario.PathOf(c.file) + ": "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(c.endLine), std::string::npos) << result.err;
    EXPECT_FALSE(scenario.FileExists(c.file));
    EXPECT_FALSE(scenario.FileExists("after.png")) << "the run ended at the failed shot";
    EXPECT_EQ(Names(scenario), (std::vector<std::string>{"records.txt", "s.txt"}))
        << "no temporary is left";
  }
}

// A game that never ends: the snake goes up for ever, round the board with
// the walls off, and the script waits for a very long while.
const std::string kEndlessGame = std::string(kToGame) + "key Up\nwait 1000000000000\n";

// The animation of a run cannot always be written to its end: the run ends
// at the frame that fails, says why, and still writes its other outputs.
TEST(ReplayFiles, AnAnimationThatCannotBeWrittenEndsTheRunWithTheRealCause) {
  struct Case {
    const char* what;
    const char* arguments;
    size_t disk;  // a small disk for the folder "disk", of this many bytes; 0: none
    const char* reason;
  };
  const Case cases[] = {
      {"a full disk", "--gif disk/g.gif", 16384, "No space left on device"},
      {"the animation's limit", "--gif disk/g.gif --gif-limit 300000", 0,
       "the animation would grow past its limit of 300000 bytes (--gif-limit)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    PutText(scenario, "s.txt", kEndlessGame);
    fs::create_directory(scenario.PathOf("disk"));
    const std::string command = std::string(SNAKE_REPLAY_BINARY) + " --final f.png " + c.arguments +
                                " s.txt >.stdout 2>.stderr";
    const ChildResult result = InChild([&] {
      if (c.disk && !MountSmallDisk(scenario.PathOf("disk"), c.disk)) return kCannotArrange;
      if (chdir(scenario.Dir().c_str()) != 0) return kCannotArrange;
      const int status = std::system(command.c_str());
      std::printf("%s", NamesInText(scenario.PathOf("disk")).c_str());
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    });
    ASSERT_NE(result.exitCode, kCannotArrange) << "no small disk here";
    EXPECT_EQ(result.exitCode, 74);
    EXPECT_EQ(result.output, "") << "no animation and no temporary is left";
    const std::string err = TextOf(scenario, ".stderr");
    EXPECT_NE(
        err.find("replay: cannot write " + scenario.PathOf("disk/g.gif") + ": " + c.reason + "\n"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("replay: run ended at unit "), std::string::npos) << err;
    PngImage final;
    EXPECT_TRUE(ReadPng(scenario.PathOf("f.png"), final)) << "the other outputs are written";
  }
}

// A signal stops a run at once, and the temporaries of what it had not
// finished go with it.
TEST(ReplayFiles, ASignalStopsTheRunAndLeavesNoTemporary) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    Scenario scenario;
    PutText(scenario, "s.txt", kEndlessGame);
    const pid_t replay = fork();
    if (replay == 0) {
      if (chdir(scenario.Dir().c_str()) != 0) _exit(kCannotArrange);
      const int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      execl(SNAKE_REPLAY_BINARY, SNAKE_REPLAY_BINARY, "--gif", "g.gif", "--final", "f.png", "s.txt",
            static_cast<char*>(nullptr));
      _exit(kCannotArrange);
    }
    // The animation's temporary grows while the game goes on. Before the
    // run the replay tries each output by making its temporary and removing
    // it again, so a name seen may be gone when its size is asked.
    bool growing = false;
    for (int look = 0; look < 20000 && !growing; ++look) {
      for (const std::string& name : Names(scenario)) {
        std::error_code gone;
        const uintmax_t size = fs::file_size(scenario.PathOf(name), gone);
        if (name.rfind(".g.gif.", 0) == 0 && !gone && size > 100000) growing = true;
      }
      if (!growing) usleep(1000);
    }
    EXPECT_TRUE(growing) << "no animation being written";
    kill(replay, signal);
    int status = 0;
    waitpid(replay, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(Names(scenario), (std::vector<std::string>{"records.txt", "s.txt"}));
  }
}

// The attack: a link planted where the old writer put its half-written file.
TEST(ReplayFiles, APlantedLinkIsNeverFollowed) {
  struct Case {
    const char* what;
    const char* link;  // planted in the run's folder, pointing at the victim
    std::string script;
    const char* arguments;
    const char* picture;
    bool pictureIsTheLink;
  };
  // In the first two cases the link bears the picture's name with .part added, and the victim must
  // keep its text. In the third the output name itself is the link; its target exists, so it is
  // followed and the victim becomes the picture. The dangling link of the earlier test is refused
  // instead.
  const Case cases[] = {
      {"--final's old partial name", "final.png.part", std::string(kToMainMenu),
       "--final final.png", "final.png", false},
      {"a shot's old partial name", "menu.png.part", kMenuShot, "", "menu.png", false},
      {"a linked --final", "final.png", std::string(kToMainMenu), "--final final.png", "final.png",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    Scenario elsewhere(false);
    PutText(elsewhere, "victim.txt", "precious");
    PutText(scenario, "s.txt", c.script);
    ASSERT_EQ(symlink(elsewhere.PathOf("victim.txt").c_str(), scenario.PathOf(c.link).c_str()), 0);

    CommandResult result = RunReplayBinary(std::string(c.arguments) + " s.txt", scenario.Dir());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat status;
    // lstat looks at the link itself, where stat would report the file behind it.
    ASSERT_EQ(lstat(scenario.PathOf(c.link).c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the planted link stays as it was";
    PngImage picture;
    if (c.pictureIsTheLink) {
      EXPECT_TRUE(ReadPng(elsewhere.PathOf("victim.txt"), picture))
          << "a linked output is written where it points, as the player asked";
    } else {
      EXPECT_EQ(TextOf(elsewhere, "victim.txt"), "precious");
      ASSERT_EQ(lstat(scenario.PathOf(c.picture).c_str(), &status), 0);
      EXPECT_TRUE(S_ISREG(status.st_mode));
      EXPECT_TRUE(ReadPng(scenario.PathOf(c.picture), picture));
    }
    EXPECT_EQ(picture.width, 640);
  }
}

// snake-replay killed at any moment of a session that clears the records
// again and again: the files hold whole tables, and what the killed saves
// left is removed by the next save that runs to its end.
TEST(ReplayFiles, AKilledRunNeverTearsTheRecordsAndTheNextSaveClearsUp) {
  Scenario scenario;
  std::mt19937 random(12);
  const std::vector<uint8_t> old = RandomBlock(random);
  // After one Enter the same clearing is repeated 40 times: three Downs, Enter, and y to confirm.
  // Each one saves a backup and a new table, so a kill at a random moment has many saves to fall
  // into.
  std::string script = "key Enter\n";
  for (int k = 0; k < 40; ++k)
    script += "wait 100000\nkey Down\nkey Down\nkey Down\nkey Enter\nkey y\n";
  PutText(scenario, "s.txt", script);
  const std::string binary = SNAKE_REPLAY_BINARY;
  // Returns the child's process id without waiting, so the caller must reap it with waitpid. The
  // child leaves by _exit, because exit would flush stdio buffers copied from the test and run its
  // exit handlers. Code 127 means that the binary could not be started.
  auto start = [&] {
    const pid_t child = fork();
    if (child == 0) {
      if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(1);
      execl(binary.c_str(), binary.c_str(), "--dir", scenario.Dir().c_str(),
            scenario.PathOf("s.txt").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  };

  // How long a whole run takes is measured here, not assumed.
  scenario.WriteFile("records.txt", old);
  const auto begun = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(start(), &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begun);
  // The measured run also supplies the cleared table. Clearing it again must change nothing more,
  // so records.txt may hold just these two contents at any moment. If the two were equal, the
  // check in the loop would prove nothing.
  const std::vector<uint8_t> cleared = scenario.ReadFile("records.txt");
  ASSERT_NE(cleared, old);
  std::uniform_int_distribution<long> moment(0, run.count());

  int killed = 0;
  for (int round = 0; round < 60; ++round) {
    // records.txt starts as old in each round, but recordslast.txt stays from the round before. It
    // may hold cleared as well, since the second clearing of a run backs up the table that the
    // first one left.
    scenario.WriteFile("records.txt", old);
    const pid_t child = start();
    usleep(static_cast<useconds_t>(moment(random)));
    // A child that has already finished stays a zombie until waitpid, so its id cannot have passed
    // to another process and the signal hits nothing else. Such a round is not counted in killed,
    // and the check after the loop demands that at least one child was caught running.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    killed += WIFSIGNALED(status);
    const std::vector<uint8_t> now = scenario.ReadFile("records.txt");
    ASSERT_TRUE(now == old || now == cleared)
        << "round " << round << ": " << now.size() << " bytes";
    if (scenario.FileExists("recordslast.txt")) {
      const std::vector<uint8_t> backup = scenario.ReadFile("recordslast.txt");
      ASSERT_TRUE(backup == old || backup == cleared) << "round " << round;
    }
  }
  EXPECT_GT(killed, 0);
  // A killed save may leave its temporary, named after its target with a dot in front and a suffix
  // behind. rfind with position 0 tests for that prefix.
  for (const std::string& name : Names(scenario))
    EXPECT_TRUE(name == "records.txt" || name == "recordslast.txt" || name == "s.txt" ||
                name.rfind(".records.txt.", 0) == 0 || name.rfind(".recordslast.txt.", 0) == 0)
        << name;

  waitpid(start(), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Names(scenario), (std::vector<std::string>{"records.txt", "recordslast.txt", "s.txt"}))
      << "the saves of a whole run removed every temporary a killed one left";
}

struct Parsed {
  bool ok;
  std::string error;
  std::vector<ScriptEvent> events;
};

// The events are copied whatever ParseScript returns. The name s.txt is what the error messages
// begin with, followed by the line number.
Parsed ParseText(const std::string& text) {
  std::istringstream in(text);
  Script script;
  Parsed parsed;
  parsed.ok = ParseScript(in, "s.txt", "", script, parsed.error);
  parsed.events = script.events;
  return parsed;
}

// A recording that carries its table is the whole game: in an empty folder
// it replays as it was played. A folder that holds another table is the
// player's and is never written over.
TEST(ReplayFiles, ARecordingsTableMakesTheSameGameInAnEmptyFolderAndNoTableIsOverwritten) {
  const std::vector<uint8_t> table = TableOfPoints({30, 20, 5});
  std::string game;
  std::vector<uint8_t> played;
  {
    Scenario original;
    original.WriteFile("records.txt", table);
    game = ScriptOfOneFoodGame(original) + "wait 1000000\ntext Ann\nkey Enter\nwait 1000000\n";
    original.Run(game);
    played = original.ReadFile("records.txt");
    ASSERT_NE(played, table) << "the game must make a record for this test";
  }
  const std::string recording =
      "records " + EncodeBase64(std::string(table.begin(), table.end())) + "\n" + game;

  Scenario empty(false);
  PutText(empty, "game.txt", recording);
  const CommandResult replayed = RunReplayBinary("game.txt", empty.Dir());
  EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_EQ(empty.ReadFile("records.txt"), played) << "the same game, the same record";

  struct Case {
    const char* what;
    std::vector<uint8_t> present;
    int exitCode;
  };
  std::vector<uint8_t> longer = table;
  longer.push_back(0);
  const Case cases[] = {
      {"the same table", table, 0},
      {"another table", TableOfPoints({99}), 64},
      {"the table with a byte more", longer, 64},
      {"an empty file", {}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    fs::create_directory(scenario.PathOf("run"));
    scenario.WriteFile("run/records.txt", c.present);
    PutText(scenario, "game.txt", recording);
    const uint64_t inode = InodeOf(scenario.PathOf("run/records.txt"));
    const CommandResult result = RunReplayBinary("--dir run game.txt", scenario.Dir());
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(scenario.ReadFile("run/records.txt"), played);
      continue;
    }
    EXPECT_NE(result.err.find("run/records.txt holds another table"), std::string::npos)
        << result.err;
    EXPECT_EQ(scenario.ReadFile("run/records.txt"), c.present);
    EXPECT_EQ(InodeOf(scenario.PathOf("run/records.txt")), inode) << "not even rewritten";
  }
}

// A records.txt in the run's folder that is no table at all is refused as
// what it is, and left as it is.
TEST(ReplayFiles, ARecordsFileOfAnotherKindIsRefusedAsWhatItIs) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> arrange;  // makes run/records.txt
    const char* kind;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& t) { fs::create_directory(t); },
       "a folder, not a regular file"},
      {"a FIFO", [](const std::string& t) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); },
       "a FIFO, not a regular file"},
      {"a device", [](const std::string& t) { ASSERT_EQ(symlink("/dev/zero", t.c_str()), 0); },
       "a character device, not a regular file"},
      {"a dangling link", [](const std::string& t) { ASSERT_EQ(symlink("gone", t.c_str()), 0); },
       "a link to gone, which is not there"},
  };
  const std::string recording =
      "records " + EncodeBase64(std::string(kRecordsBlockSize, '\0')) + "\nwait 100000\nkey Esc\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    fs::create_directory(scenario.PathOf("run"));
    c.arrange(scenario.PathOf("run/records.txt"));
    PutText(scenario, "game.txt", recording);
    const std::vector<std::string> before = NamesIn(scenario.PathOf("run"));
    const CommandResult result = RunReplayBinary("--dir run game.txt", scenario.Dir());
    EXPECT_EQ(result.exitCode, 64) << result.err;
    EXPECT_EQ(result.err.rfind(std::string("snake-replay: run/records.txt is ") + c.kind +
                                   "; replay the recording in an empty folder",
                               0),
              0u)
        << result.err;
    EXPECT_EQ(NamesIn(scenario.PathOf("run")), before);
  }
}

TEST(ReplayScriptLines, TextTypesWhatFollowsItsBlankAndABareTextIsAnError) {
  struct Case {
    std::string line;
    bool ok;
    std::string typed;  // the code page 866 characters of the text event
  };
  const Case cases[] = {
      {"text", false, ""},           {"   text", false, ""},      {"text\r", false, ""},
      {"text ", true, ""},           {"text\t", true, ""},        {"text   ", true, "  "},
      {"text a", true, "a"},         {"text  ab", true, " ab"},   {"text text", true, "text"},
      {"text Жж", true, "\x86\xA6"}, {"  text x y", true, "x y"}, {"text ab  ", true, "ab  "},
      {"text ab \r", true, "ab "},   {"text a b ", true, "a b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.line + "'");
    Parsed parsed = ParseText("wait 5\n" + c.line + "\nwait 5\n");
    EXPECT_EQ(parsed.ok, c.ok) << parsed.error;
    if (!c.ok) {
      EXPECT_EQ(parsed.error.rfind("s.txt:2: text needs a blank", 0), 0u) << parsed.error;
      continue;
    }
    if (c.typed.empty()) {
      EXPECT_TRUE(parsed.events.empty()) << "nothing is typed";
    } else {
      ASSERT_EQ(parsed.events.size(), 1u);
      EXPECT_EQ(parsed.events[0].kind, ScriptEvent::Kind::Text);
      EXPECT_EQ(parsed.events[0].text, c.typed);
      EXPECT_EQ(parsed.events[0].unit, 5u);
    }
  }
}

// GCC 12 at -O3 takes the library's copy in "'" + huge.substr(0, 80)
// for an overlap, which it is not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
TEST(ReplayScriptLines, AMessageQuotesAtMost80BytesOfAHugeLine) {
  const std::string huge(10'000'000, 'x');
  std::string cyrillic;
  for (int k = 0; k < 100; ++k) cyrillic += "Ж";  // two bytes each
  struct Case {
    std::string line;
    std::string quoted;  // the start of the line as the message quotes it
  };
  const Case cases[] = {
      {"wait " + huge, "'wait " + huge.substr(0, 75) + "'..."},
      {"key byte " + huge, "'key byte " + huge.substr(0, 71) + "'..."},
      {"key " + huge, "'" + huge.substr(0, 80) + "'..."},
      {huge, "'" + huge.substr(0, 80) + "'..."},
      {"wait " + cyrillic, "'wait " + cyrillic.substr(0, 74) + "'..."},
      {"wait short", "'wait short'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20));
    Parsed parsed = ParseText(c.line + "\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_LT(parsed.error.size(), 200u);
    EXPECT_NE(parsed.error.find(c.quoted), std::string::npos) << parsed.error;
  }
}
END_QUIET_GCC12_LIBRARY_COPIES

}  // namespace
}  // namespace snake::testing
