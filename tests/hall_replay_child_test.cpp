// Replays in worker processes: the real snake-replay in a fresh folder, and
// programs in its place that crash, loop, sleep, look for the network or
// leave strange files, each ended or answered without harm to the process
// that runs them; the launcher that starts them killed in the middle of a
// game; many replays at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "hall/replay_child.h"
#include "hall/replay_queue.h"
#include "support/hall_replays.h"
#include "support/records_fixtures.h"

namespace snake {
namespace {

using testing::Alive;
using testing::ChildrenOf;
using testing::ChildrenRunning;
using testing::Exists;
using testing::ExpectAnnsTable;
using testing::Gate;
using testing::RecordGame;
using testing::ReplayFolders;
using testing::TemporaryFolder;
using testing::TestLimits;
using testing::WaitUntil;

TEST(HallReplayChild, TheRealReplayGivesTheTableAtItsEndAndLeavesNoFolder) {
  TemporaryFolder runs;
  {
    const ReplayChild child(SNAKE_REPLAY_BINARY, TestLimits(), runs.Path());
    const std::string script = RecordGame();
    ASSERT_FALSE(script.empty());
    for (ReplayRequest::Picture picture :
         {ReplayRequest::Picture::None, ReplayRequest::Picture::Animation,
          ReplayRequest::Picture::Final}) {
      const ReplayResult result = child.Run({script, picture});
      ExpectAnnsTable(result);
      const std::string expected = picture == ReplayRequest::Picture::Animation ? "GIF89a"
                                   : picture == ReplayRequest::Picture::Final   ? "\x89PNG"
                                                                                : "";
      EXPECT_EQ(result.picture.substr(0, expected.size()), expected);
      EXPECT_EQ(result.picture.empty(), expected.empty());
      EXPECT_TRUE(ReplayFolders(runs).empty()) << "the replay's folder is removed";
    }
  }
  EXPECT_TRUE(runs.Empty()) << "the replays' folder goes with the child";
}

// The limits bind whoever the server is: a replay is never root, so that
// the limit on processes binds too.
TEST(HallReplayChild, AReplayThatWillNotRunIsAnsweredAndTheCallerGoesOn) {
  TemporaryFolder programs, runs;
  ReplayLimits limits;
  limits.cpuSeconds = 1;
  limits.wallSeconds = 3;
  limits.fileBytes = 1 << 20;
  limits.memoryBytes = uint64_t{256} << 20;
  struct Case {
    const char* what;
    std::string body;
    ReplayResult::End end;
    std::string message;  // the start of it
  };
  const Case cases[] = {
      {"a crash", "os.kill(os.getpid(), signal.SIGSEGV)", ReplayResult::End::Ended,
       "the replay was ended by signal 11"},
      {"an endless loop", "while True: pass", ReplayResult::End::Ended,
       "the replay was ended by signal 24 (CPU time limit exceeded) after 1 seconds"},
      {"a replay that sleeps", "time.sleep(1000)", ReplayResult::End::Ended,
       "the replay ran longer than 3 seconds"},
      {"a usage error", "sys.stderr.write('game.txt:3: unknown verb\\n'); sys.exit(64)",
       ReplayResult::End::Refused, "game.txt:3: unknown verb"},
      {"no records table", "sys.exit(0)", ReplayResult::End::Ended,
       "the replay left no records table"},
      {"a write that fails", "sys.stderr.write('replay: cannot write x\\n'); sys.exit(74)",
       ReplayResult::End::Ended, "the replay could not write its files"},
      {"a big file",
       "signal.signal(signal.SIGXFSZ, signal.SIG_DFL)\n"
       "open('big', 'wb').write(bytes(2000000))",
       ReplayResult::End::Ended, "the replay was ended by signal 25"},
      {"memory past its address space",
       "try:\n    b = bytearray(512 << 20)\n    sys.stderr.write('had it')\n"
       "except MemoryError:\n    sys.stderr.write('no memory')\nsys.exit(64)",
       ReplayResult::End::Refused, "no memory"},
      {"a process of its own",
       "try:\n    pid = os.fork()\n    if pid == 0: os._exit(0)\n    sys.stderr.write('forked')\n"
       "except OSError:\n    sys.stderr.write('no fork')\nsys.exit(64)",
       ReplayResult::End::Refused, "no fork"},
      {"a core file",
       "import resource\nsys.stderr.write(str(resource.getrlimit("
       "resource.RLIMIT_CORE))); sys.exit(64)",
       ReplayResult::End::Refused, "(0, 0)"},
      {"a program written in its folder",
       "open('tool', 'w').write('#!/bin/sh\\necho ran >&2; exit 64\\n'); os.chmod('tool', 0o755)\n"
       "try:\n    os.execv('./tool', ['tool'])\nexcept OSError:\n    sys.stderr.write('not run')\n"
       "sys.exit(64)",
       ReplayResult::End::Refused, "not run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayChild child(programs.Program("replay", c.body), limits, runs.Path());
    // Only a folder in memory of the launcher's own is mounted to run nothing.
    if (std::string(c.what) == "a program written in its folder" && !child.FolderInMemory())
      continue;
    const auto start = std::chrono::steady_clock::now();
    const ReplayResult result = child.Run({"wait 1\n", ReplayRequest::Picture::None});
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.message.substr(0, c.message.size()), c.message) << result.message;
    EXPECT_TRUE(ReplayFolders(runs).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60))
        << "ended long before the test's own limit";
  }
}

TEST(HallReplayChild, AReplayIsOffTheNetworkWhereTheKernelAllows) {
  TemporaryFolder programs, runs;
  // The interfaces the child sees, as its message.
  const std::string program = programs.Program(
      "replay",
      "names = [l.split(':')[0].strip() for l in open('/proc/net/dev').readlines()[2:]]\n"
      "sys.stderr.write(' '.join(names)); sys.exit(64)");
  const ReplayChild child(program, TestLimits(), runs.Path());
  if (child.Isolation() == NetworkIsolation::None)
    GTEST_SKIP() << "the kernel gives no network namespace here";
  const ReplayResult result = child.Run({"wait 1\n", ReplayRequest::Picture::None});
  EXPECT_EQ(result.message, "lo") << "only the loopback of a namespace of its own";
}

// The game's folder is empty, its picture goes beside it, and the script
// comes whole on standard input, however long.
TEST(HallReplayChild, AReplayRunsInAnEmptyFolderOfItsOwnWithTheScriptOnItsInput) {
  TemporaryFolder programs, runs;
  const std::string program = programs.Program(
      "replay",
      "script = sys.stdin.read()\n"
      "sys.stderr.write(' '.join(sys.argv[1:]) + ' ' + str(sorted(os.listdir('run')))"
      " + ' ' + str(sorted(os.listdir('.'))) + ' ' + str(len(script)) + ' ' + "
      "script[-7:]); sys.exit(64)");
  const ReplayChild child(program, TestLimits(), runs.Path());
  std::string script;
  while (script.size() < 900000) script += "wait 1\n";
  script += "key Esc";
  const ReplayResult result = child.Run({script, ReplayRequest::Picture::Final});
  EXPECT_EQ(result.message, "--dir run --final final.png - [] ['run'] " +
                                std::to_string(script.size()) + " key Esc");
}

// Nothing of the server's environment reaches a replay, where the database's
// password may be, but a sanitized build's settings, without the leak check,
// which needs a process of its own.
TEST(HallReplayChild, AReplayGetsNothingOfTheServersEnvironment) {
  TemporaryFolder programs, runs;
  setenv("PGPASSWORD", "the server's secret", 1);
  const ReplayChild child(programs.Program("replay",
                                           "sys.stderr.write(' '.join(sorted(os.environ)) + ' ' +"
                                           "os.environ.get('ASAN_OPTIONS', '')); sys.exit(64)"),
                          TestLimits(), runs.Path());
  unsetenv("PGPASSWORD");
  const ReplayResult result = child.Run({"wait 1\n", ReplayRequest::Picture::None});
  EXPECT_EQ(result.message.find("PGPASSWORD"), std::string::npos) << result.message;
  EXPECT_EQ(result.message.find("PATH"), std::string::npos) << result.message;
  if (std::getenv("ASAN_OPTIONS")) {
    EXPECT_NE(result.message.find("ASAN_OPTIONS"), std::string::npos) << result.message;
    EXPECT_EQ(result.message.substr(result.message.size() - 15), ":detect_leaks=0");
  }
}

// A server that is not root (the packaged service's dynamic user) runs its
// replays as itself: it may not start a process either, and has a network
// and files of its own through a user namespace where the kernel allows.
TEST(HallReplayChild, AsAnOrdinaryUserAReplayStartsNoProcess) {
  if (!testing::OrdinaryUserExists()) GTEST_SKIP() << "no ordinary user to be";
  TemporaryFolder programs, runs;
  ASSERT_EQ(chmod(runs.Path().c_str(), 0777), 0);
  const std::string program = programs.Program(
      "replay",
      "try:\n"
      "    if os.fork() == 0: os._exit(0)\n"
      "    said = 'forked'\n"
      "except OSError as error:\n"
      "    said = 'no fork'\n"
      "names = [l.split(':')[0].strip() for l in open('/proc/net/dev').readlines()[2:]]\n"
      "sys.stderr.write(said + ' ' + ' '.join(names)); sys.exit(64)");
  const testing::ChildResult result = testing::InChild([&] {
    if (!testing::BecomeOrdinaryUser()) return testing::kCannotArrange;
    const ReplayChild child(program, TestLimits(), runs.Path());
    const ReplayResult replay = child.Run({"wait 1\n", ReplayRequest::Picture::None});
    std::printf("%d %s", child.Isolation() == NetworkIsolation::None ? 0 : 1,
                replay.message.c_str());
    return 0;
  });
  if (result.exitCode == testing::kCannotArrange) GTEST_SKIP() << "cannot become an ordinary user";
  ASSERT_EQ(result.exitCode, 0) << result.output;
  ASSERT_GE(result.output.size(), 2u);
  EXPECT_EQ(result.output.substr(2, 7), "no fork") << result.output;
  if (result.output[0] == '1') {
    EXPECT_EQ(result.output.substr(2), "no fork lo");
  } else {
    std::printf("the kernel gives an ordinary user no network namespace here\n");
  }
}

// What a replay leaves is read only as a regular file of its own: a link
// it planted to a file it could not read itself, a link for the game's
// folder, a pipe that would hold the server, a second name for a file. And
// its folder is removed without following its links.
TEST(HallReplayChild, AReplayThatLeavesLinksOrPipesIsReadForNothingButItsOwnFiles) {
  TemporaryFolder programs, runs, secrets;
  const std::string secret = secrets.Path() + "/secret";
  std::ofstream(secret) << std::string(650, 'S');
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  std::filesystem::create_directory(secrets.Path() + "/run");
  std::ofstream(secrets.Path() + "/run/records.txt") << std::string(650, 'T');
  const std::string kept = secrets.Path() + "/kept";
  std::ofstream(kept) << "the test's";
  const std::string table = "open('run/records.txt', 'wb').write(bytes(650))\n";
  struct Case {
    const char* what;
    std::string body;
    ReplayRequest::Picture picture;
    std::string message;
  };
  const Case cases[] = {
      {"a link for its table", "os.symlink('" + secret + "', 'run/records.txt')",
       ReplayRequest::Picture::None, "the replay left no records table"},
      {"a link for the game's folder",
       "os.rmdir('run'); os.symlink('" + secrets.Path() + "/run', 'run')",
       ReplayRequest::Picture::None, "the replay left no records table"},
      {"a pipe for its table", "os.mkfifo('run/records.txt')", ReplayRequest::Picture::None,
       "the replay left no records table"},
      {"a second name for its table",
       "open('run/other', 'wb').write(bytes(650)); os.link('run/other', 'run/records.txt')",
       ReplayRequest::Picture::None, "the replay left no records table"},
      {"a link for its picture", table + "os.symlink('" + secret + "', 'final.png')",
       ReplayRequest::Picture::Final, "the replay made no picture"},
      {"a link out of its folder",
       table + "os.symlink('" + secrets.Path() + "', 'out')\n" + "os.makedirs('a/b/c/d/e/f/g/h')",
       ReplayRequest::Picture::Final, "the replay made no picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayChild child(programs.Program("replay", c.body), TestLimits(), runs.Path());
    const ReplayResult result = child.Run({"wait 1\n", c.picture});
    EXPECT_EQ(result.end, ReplayResult::End::Ended);
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.records.find('S'), std::string::npos) << "nothing of the secret";
    EXPECT_TRUE(result.picture.empty());
    EXPECT_TRUE(ReplayFolders(runs).empty());
    EXPECT_TRUE(Exists(secret) && Exists(kept) && Exists(secrets.Path() + "/run/records.txt"))
        << "the removal followed no link";
  }
}

// The launcher goes in the middle of a game: the replay goes with it, a new
// launcher starts, and the game is replayed again from the start.
TEST(HallReplayChild, ALauncherKilledDuringAGameIsReplacedAndTheGameReplayedAgain) {
  TemporaryFolder programs, runs;
  std::future<ReplayResult> result;
  Gate gate(programs);
  const std::string program =
      programs.Program("replay", gate.Wait() + "sys.stderr.write('replayed')\nsys.exit(64)");
  const ReplayChild child(program, TestLimits(), runs.Path());
  const std::vector<pid_t> launchers = ChildrenOf(getpid());
  ASSERT_EQ(launchers.size(), 1u) << "one launcher, this process's child";
  result = std::async(std::launch::async, [&] {
    return child.Run({"wait 1\n", ReplayRequest::Picture::None});
  });
  std::vector<pid_t> replays;
  ASSERT_TRUE(
      WaitUntil([&] { return !(replays = ChildrenRunning(launchers[0], program)).empty(); }));
  ASSERT_EQ(kill(launchers[0], SIGKILL), 0);
  // The replay's process ends with its launcher, and another takes the game.
  EXPECT_TRUE(WaitUntil([&] { return !Alive(replays[0]); }));
  std::vector<pid_t> now;
  ASSERT_TRUE(WaitUntil([&] {
    now = ChildrenOf(getpid());
    return now.size() == 1 && now[0] != launchers[0] && !ChildrenRunning(now[0], program).empty();
  }));
  gate.LetGo();
  const ReplayResult replayed = result.get();
  EXPECT_EQ(replayed.end, ReplayResult::End::Refused);
  EXPECT_EQ(replayed.message, "replayed");
  EXPECT_EQ(child.Run({"wait 1\n", ReplayRequest::Picture::None}).message, "replayed")
      << "the new launcher takes the next game too";
  EXPECT_TRUE(ReplayFolders(runs).empty());
}

// A server that dies takes its launcher with it, and a launcher that dies
// takes its replays, whatever user they have become: also a launcher whose
// server is stopped and cannot end them itself. The replay holds a lock
// while it runs, so that the test knows it is under way.
TEST(HallReplayChild, AServerOrALauncherThatDiesTakesItsReplaysWithIt) {
  TemporaryFolder programs, runs;
  const std::string running = programs.Path() + "/running";
  std::ofstream(running) << "";
  chmod(running.c_str(), 0644);
  const std::string program =
      programs.Program("replay", "held = open('" + running +
                                     "')\nfcntl.flock(held, fcntl.LOCK_EX)\n"
                                     "time.sleep(1000)");
  for (const bool serverDies : {true, false}) {
    SCOPED_TRACE(serverDies ? "the server dies" : "the launcher dies, its server stopped");
    const pid_t server = fork();
    if (server == 0) {
      const ReplayChild child(program, TestLimits(), runs.Path());
      child.Run({"wait 1\n", ReplayRequest::Picture::None});
      _exit(0);
    }
    const int lock = open(running.c_str(), O_RDONLY);
    ASSERT_TRUE(WaitUntil([&] {
      if (flock(lock, LOCK_SH | LOCK_NB) != 0) return true;
      flock(lock, LOCK_UN);
      return false;
    })) << "the replay runs";
    const std::vector<pid_t> launchers = ChildrenOf(server);
    ASSERT_EQ(launchers.size(), 1u);
    const std::vector<pid_t> replays = ChildrenRunning(launchers[0], program);
    ASSERT_EQ(replays.size(), 1u);
    if (!serverDies) {
      kill(server, SIGSTOP);
      kill(launchers[0], SIGKILL);
    } else {
      kill(server, SIGKILL);
    }
    EXPECT_TRUE(WaitUntil([&] { return !Alive(launchers[0]) && !Alive(replays[0]); }))
        << "the launcher and the replay are gone";
    EXPECT_EQ(flock(lock, LOCK_SH | LOCK_NB), 0) << "no replay holds the lock";
    flock(lock, LOCK_UN);
    close(lock);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
  }
}

// Many replays at once, started by launchers that take them in turn, one
// for every few workers.
TEST(HallReplayChild, ManyReplaysAtOnceEachGiveTheirTable) {
  TemporaryFolder runs;
  const ReplayChild child(SNAKE_REPLAY_BINARY, TestLimits(), runs.Path(), "", 32);
  EXPECT_EQ(ChildrenOf(getpid()).size(), 32u / kWorkersPerLauncher);
  const std::string script = RecordGame();
  std::vector<std::future<ReplayResult>> results;
  {
    ReplayQueue queue(child, 32, 400);
    for (int k = 0; k < 300; ++k) {
      std::optional<std::future<ReplayResult>> result =
          queue.Offer({script, ReplayRequest::Picture::None});
      ASSERT_TRUE(result);
      results.push_back(std::move(*result));
    }
    for (std::future<ReplayResult>& result : results) ExpectAnnsTable(result.get());
  }
  EXPECT_TRUE(ReplayFolders(runs).empty());
}

TEST(HallReplayQueue, AtMostTheWorkersRunAndTheQueueIsBounded) {
  TemporaryFolder programs, runs;
  // Each replay waits until the test lets go of the gate.
  Gate gate(programs);
  const ReplayChild child(programs.Program("replay", gate.Wait() + "sys.exit(64)"), TestLimits(),
                          runs.Path());
  std::vector<std::future<ReplayResult>> results;
  {
    ReplayQueue queue(child, 2, 3);
    // Two running, three waiting; then the queue is full. The two workers may
    // not have taken theirs yet, so that only three fit at first.
    int offered = 0;
    for (; offered < 8; ++offered) {
      std::optional<std::future<ReplayResult>> result =
          queue.Offer({"wait 1\n", ReplayRequest::Picture::None});
      if (!result) break;
      results.push_back(std::move(*result));
    }
    EXPECT_GE(offered, 3);
    EXPECT_LE(offered, 5);
    gate.LetGo();
    for (std::future<ReplayResult>& result : results) {
      const ReplayResult got = result.get();
      EXPECT_EQ(got.end, ReplayResult::End::Refused);
    }
  }
}

}  // namespace
}  // namespace snake
