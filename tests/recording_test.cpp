// A recording never costs the player anything: a write that fails keeps what
// was recorded under the recording's name, a recording cut short is kept and
// made visible, and what follows a whole recording is done whoever ends it.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "files/key_recorder.h"
#include "files/recording_reader.h"
#include "files/records_format.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"
#include "support/small_disk.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void PutText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.empty() || text.back() != '\n' ? text.size() : text.size() - 1;
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// The parts of what a child printed, between lines of "---".
std::vector<std::string> Parts(const std::string& output) {
  std::vector<std::string> parts(1);
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "---") {
      parts.emplace_back();
      continue;
    }
    parts.back() += line + "\n";
  }
  return parts;
}

const std::string kTable(kRecordsBlockSize, '\x07');

// 400 presses, the disk refusing bytes part way: the recording stops there,
// takes its name at once with what it holds, and says why, while the game
// plays on (the presses after it are simply not written).
TEST(Recording, AWriteThatFailsKeepsWhatWasRecordedUnderItsNameWithWhereAndWhy) {
  struct Case {
    const char* what;
    std::function<bool(const Scenario&)> arrange;  // in the child
    const char* folder;                            // of the recording, in the scenario
    const char* reason;                            // strerror of the cause
    bool note;                                     // whether the last line says where and why
  };
  const Case cases[] = {
      {"a full disk: a tmpfs with a page left after the first",
       [](const Scenario& s) { return MountSmallDisk(s.PathOf("disk"), 8192); }, "disk",
       "No space left on device", true},
      {"a limit on the file's size, which leaves no room for a last line",
       [](const Scenario&) {
         signal(SIGXFSZ, SIG_IGN);
         const rlimit limit = {1024, 1024};
         return setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       "disk", "File too large", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    fs::create_directory(scenario.PathOf(c.folder));
    const std::string path = scenario.PathOf(c.folder) + "/game.txt";
    const ChildResult result = InChild([&] {
      if (!c.arrange(scenario)) return kCannotArrange;
      if (!std::freopen(scenario.PathOf("stderr").c_str(), "w", stderr)) return kCannotArrange;
      KeyRecorder recorder;
      if (!recorder.Start(path, "1.0", {10, 0, 0, 0}, kTable)) return 1;
      for (uint64_t k = 1; k <= 400; ++k) recorder.Press(1000 * k, {0, 80});
      const bool whole = recorder.Finish();
      std::fflush(stderr);
      std::printf("%d\n---\n", whole);
      for (const std::string& name : NamesIn(scenario.PathOf(c.folder)))
        std::printf("%s\n", name.c_str());
      std::printf("---\n%s---\n%s", ReadText(scenario.PathOf("stderr")).c_str(),
                  ReadText(path).c_str());
      return 0;
    });
    ASSERT_NE(result.exitCode, kCannotArrange) << "no small disk here";
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> parts = Parts(result.output);
    ASSERT_EQ(parts.size(), 4u) << result.output;
    EXPECT_EQ(parts[0], "0\n") << "the recording is not whole";
    EXPECT_EQ(parts[1], "game.txt\n") << "under its name, and no temporary is left";
    const std::string& text = parts[3];

    std::istringstream in(text);
    Script script;
    std::string error;
    ASSERT_TRUE(ParseScript(in, "game.txt", "", script, error)) << error;
    EXPECT_EQ(script.records, kTable);
    const size_t kept = script.events.size();
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 400u);
    for (size_t k = 0; k < kept; ++k) EXPECT_EQ(script.events[k].unit, 1000 * (k + 1)) << k;
    const std::string stoppedAt = std::to_string(1000 * (kept + 1));
    if (c.note) {
      EXPECT_EQ(LastLine(text),
                "# the recording stops here, at unit " + stoppedAt + ": " + c.reason);
    } else {
      EXPECT_EQ(LastLine(text), "key Down") << "the line cut short is gone";
    }
    EXPECT_EQ(parts[2], "snake: the recording " + path + " stops at unit " + stoppedAt + ": " +
                            c.reason + "; what was recorded before is kept in it\n");
  }
}

// A recording cut short by a crash or SIGKILL leaves its temporary, which no
// clean-up removes; the next recording into the folder makes it visible.
TEST(Recording, ACutRecordingIsKeptAndMadeVisibleAtTheNextStart) {
  Scenario scenario(false);
  const pid_t gone = GonePid();
  const pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string g = std::to_string(gone), r = std::to_string(running);
  PutText(scenario.PathOf(".game.txt.part-" + g + "-0"), "# cut game\nkey a\n");
  PutText(scenario.PathOf(".old.txt.part-" + g + "-4"), "# an older cut game\n");
  PutText(scenario.PathOf(".plain.part-" + g + "-1"), "# no ending\n");
  PutText(scenario.PathOf(".game.txt.part-" + r + "-0"), "# still being played\n");
  PutText(scenario.PathOf(".game.txt." + g + "-2"), "a killed save's temporary");
  // Something of the player's that looks almost the same.
  PutText(scenario.PathOf(".game.txt.part-x" + g + "-0"), "kept");

  // A save of the same name removes only the killed save's own temporary.
  ASSERT_TRUE(WriteFileSafely(scenario.PathOf("game.txt"), "an earlier game"));
  EXPECT_FALSE(scenario.FileExists(".game.txt." + g + "-2"));
  EXPECT_TRUE(scenario.FileExists(".game.txt.part-" + g + "-0")) << "a recording is never removed";

  KeyRecorder recorder;
  ASSERT_TRUE(recorder.Start(scenario.PathOf("game.txt"), "1.0", {0, 0, 0, 0}, std::nullopt));
  recorder.Press(10, {'a', 0});
  ASSERT_TRUE(recorder.Finish());
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);

  EXPECT_EQ(NamesIn(scenario.Dir()),
            (std::vector<std::string>{".game.txt.part-" + r + "-0", ".game.txt.part-x" + g + "-0",
                                      "game.cut-" + g + ".txt", "game.txt", "old.cut-" + g + ".txt",
                                      "plain.cut-" + g}));
  EXPECT_EQ(ReadText(scenario.PathOf("game.cut-" + g + ".txt")), "# cut game\nkey a\n");
  EXPECT_EQ(ReadText(scenario.PathOf("old.cut-" + g + ".txt")), "# an older cut game\n");
  EXPECT_NE(ReadText(scenario.PathOf("game.txt")).find("key a"), std::string::npos);
}

// A process id comes round again: the name a cut recording would take is
// taken already, by an earlier cut game of the same number or by anything
// else, and it takes the next one free. Each is said on standard error.
TEST(Recording, ACutRecordingWhoseNameIsTakenTakesTheNextOne) {
  Scenario scenario(false);
  const std::string g = std::to_string(GonePid());
  PutText(scenario.PathOf(".game.txt.part-" + g + "-0"), "# the newer cut game\n");
  PutText(scenario.PathOf("game.cut-" + g + ".txt"), "# an earlier cut game\n");
  PutText(scenario.PathOf("game.cut-" + g + "-2.txt"), "# the player's\n");
  const ChildResult result = InChild([&] {
    if (!std::freopen(scenario.PathOf("stderr").c_str(), "w", stderr)) return kCannotArrange;
    KeyRecorder recorder;
    if (!recorder.Start(scenario.PathOf("next.txt"), "1.0", {0, 0, 0, 0}, std::nullopt)) return 1;
    const bool whole = recorder.Finish();
    std::fflush(stderr);
    return whole ? 0 : 2;
  });
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(NamesIn(scenario.Dir()),
            (std::vector<std::string>{"game.cut-" + g + "-2.txt", "game.cut-" + g + "-3.txt",
                                      "game.cut-" + g + ".txt", "next.txt", "stderr"}));
  EXPECT_EQ(ReadText(scenario.PathOf("game.cut-" + g + "-3.txt")), "# the newer cut game\n");
  EXPECT_EQ(ReadText(scenario.PathOf("game.cut-" + g + ".txt")), "# an earlier cut game\n");
  EXPECT_EQ(ReadText(scenario.PathOf("game.cut-" + g + "-2.txt")), "# the player's\n");
  EXPECT_EQ(ReadText(scenario.PathOf("stderr")), "snake: a recording cut short is kept as " +
                                                     scenario.PathOf("game.cut-" + g + "-3.txt") +
                                                     "\n");
}

// What is to follow a whole recording (the player's old games removed) is
// done once, whoever finishes it: the run's end or a stop by signal, which
// finishes the active recording; and never after one that is not whole.
TEST(Recording, WhatFollowsAWholeRecordingIsDoneOnceWhoeverFinishesIt) {
  struct Case {
    const char* what;
    bool byStop;     // finished as a stop by signal finishes it
    bool takenName;  // a file takes the recording's name meanwhile
    int done;        // how often what follows was done
  };
  const Case cases[] = {
      {"the run's end", false, false, 1},
      {"a stop by signal", true, false, 1},
      {"a recording that is not whole", false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    const std::string path = scenario.PathOf("game.txt");
    int done = 0;
    bool wholeWhenDone = false;
    {
      KeyRecorder recorder;
      recorder.AfterWhole([&] {
        ++done;
        wholeWhenDone = ReadText(path).find("key a") != std::string::npos;
      });
      ASSERT_TRUE(recorder.Start(path, "1.0", {0, 0, 0, 0}, std::nullopt, false));
      recorder.Press(10, {'a', 0});
      if (c.takenName) PutText(path, "another game");
      if (c.byStop) KeyRecorder::FinishActive();
      EXPECT_EQ(recorder.Finish(), !c.takenName);
      KeyRecorder::FinishActive();
    }
    EXPECT_EQ(done, c.done);
    if (c.done) {
      EXPECT_TRUE(wholeWhenDone) << "done once the recording is in its place";
    }
  }
}

// A new game's file never takes the place of one that has come to have its
// name meanwhile: the recording stays in its temporary, and says where.
TEST(Recording, ARecordingThatMayNotReplaceLeavesAFileThereAlone) {
  Scenario scenario(false);
  const std::string path = scenario.PathOf("game.txt");
  const ChildResult result = InChild([&] {
    if (!std::freopen(scenario.PathOf("stderr").c_str(), "w", stderr)) return kCannotArrange;
    KeyRecorder recorder;
    if (!recorder.Start(path, "1.0", {0, 0, 0, 0}, std::nullopt, false)) return 1;
    recorder.Press(10, {'a', 0});
    PutText(path, "another game");
    const bool whole = recorder.Finish();
    std::fflush(stderr);
    return whole ? 2 : 0;
  });
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadText(path), "another game");
  const std::string said = ReadText(scenario.PathOf("stderr"));
  const std::vector<std::string> names = NamesIn(scenario.Dir());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].rfind(".game.txt.part-", 0), 0u) << names[0];
  EXPECT_EQ(said, "snake: the recording " + path + " cannot take its name (" +
                      std::strerror(EEXIST) + "), so what was recorded is kept in " +
                      scenario.PathOf(names[0]) + "\n");
}

}  // namespace
}  // namespace snake::testing
