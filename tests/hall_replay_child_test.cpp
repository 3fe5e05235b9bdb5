// Replays in worker processes: the real snake-replay in a fresh folder, and
// programs in its place that crash, loop, sleep or look for the network, each
// ended or answered without harm to the process that runs them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "hall/replay_child.h"
#include "hall/replay_queue.h"
#include "support/records_fixtures.h"

namespace snake {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "hall-child-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  bool Empty() const { return fs::is_empty(path_); }
  // A program standing in for snake-replay, in Python, since a replay may
  // start no process of its own.
  std::string Program(const std::string& name, const std::string& body) const {
    const std::string path = path_ + "/" + name;
    std::ofstream(path) << "#!/usr/bin/python3\nimport fcntl, os, signal, sys, time\n"
                        << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  std::string path_;
};

// The address space a sanitizer's own shadow memory takes is beyond any limit
// a replay would be given; sanitized builds leave it unlimited.
ReplayLimits TestLimits() {
  ReplayLimits limits;
#if defined(__SANITIZE_ADDRESS__)
  limits.memoryBytes = 0;
#endif
  limits.wallSeconds = 120;
  return limits;
}

std::string RecordGame() {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/tests/hall/record-game.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(HallReplayChild, TheRealReplayGivesTheTableAtItsEndAndLeavesNoFolder) {
  TemporaryFolder runs;
  const ReplayChild child(SNAKE_REPLAY_BINARY, TestLimits(), runs.Path());
  const std::string script = RecordGame();
  ASSERT_FALSE(script.empty());
  for (ReplayRequest::Picture picture :
       {ReplayRequest::Picture::None, ReplayRequest::Picture::Animation,
        ReplayRequest::Picture::Final}) {
    const ReplayResult result = child.Run({script, picture});
    ASSERT_EQ(result.end, ReplayResult::End::Finished) << result.message;
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_EQ(result.records.size(), 650u);
    EXPECT_EQ(result.records.substr(0, 4),
              "\x03"
              "Ann");
    EXPECT_EQ(result.records[64], 1) << "used";
    const std::string expected = picture == ReplayRequest::Picture::Animation ? "GIF89a"
                                 : picture == ReplayRequest::Picture::Final   ? "\x89PNG"
                                                                              : "";
    EXPECT_EQ(result.picture.substr(0, expected.size()), expected);
    EXPECT_EQ(result.picture.empty(), expected.empty());
    EXPECT_TRUE(runs.Empty()) << "the replay's folder is removed";
  }
}

TEST(HallReplayChild, AReplayThatWillNotRunIsAnsweredAndTheCallerGoesOn) {
  TemporaryFolder programs, runs;
  ReplayLimits limits = TestLimits();
  limits.cpuSeconds = 1;
  limits.wallSeconds = 3;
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
  };
  limits.fileBytes = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ReplayChild child(programs.Program("replay", c.body), limits, runs.Path());
    const auto start = std::chrono::steady_clock::now();
    const ReplayResult result = child.Run({"wait 1\n", ReplayRequest::Picture::None});
    EXPECT_EQ(result.end, c.end);
    EXPECT_EQ(result.message.substr(0, c.message.size()), c.message) << result.message;
    EXPECT_TRUE(runs.Empty());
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

// Root may start processes whatever its limit says; an ordinary user, as the
// packaged service runs, may not, and has a network of its own through a user
// namespace where the kernel allows.
TEST(HallReplayChild, AsAnOrdinaryUserAReplayStartsNoProcess) {
  if (!testing::OrdinaryUserExists()) GTEST_SKIP() << "no ordinary user to be";
  TemporaryFolder programs, runs;
  ASSERT_EQ(chmod(programs.Path().c_str(), 0755), 0);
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
  ASSERT_EQ(result.exitCode, 0);
  ASSERT_GE(result.output.size(), 2u);
  EXPECT_EQ(result.output.substr(2, 7), "no fork") << result.output;
  if (result.output[0] == '1') {
    EXPECT_EQ(result.output.substr(2), "no fork lo");
  } else {
    std::printf("the kernel gives an ordinary user no network namespace here\n");
  }
}

TEST(HallReplayQueue, AtMostTheWorkersRunAndTheQueueIsBounded) {
  TemporaryFolder programs, runs;
  // Each replay waits until the test lets go of the gate.
  const std::string gate = programs.Path() + "/gate";
  std::ofstream(gate) << "";
  const int held = open(gate.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const ReplayChild child(programs.Program("replay", "fcntl.flock(open('" + gate +
                                                         "'), fcntl.LOCK_SH)\n"
                                                         "sys.exit(64)"),
                          TestLimits(), runs.Path());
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
    flock(held, LOCK_UN);
    close(held);
    for (std::future<ReplayResult>& result : results) {
      const ReplayResult got = result.get();
      EXPECT_EQ(got.end, ReplayResult::End::Refused);
    }
  }
}

}  // namespace
}  // namespace snake
