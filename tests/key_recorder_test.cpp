#include "files/key_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/recording_reader.h"
#include "files/records_format.h"
#include "host/key_schedule.h"
#include "support/scenario.h"

namespace snake {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Script ParseText(const std::string& text) {
  std::istringstream in(text);
  Script script;
  std::string error;
  EXPECT_TRUE(ParseScript(in, "recording", "", script, error)) << error << "\n" << text;
  return script;
}

std::vector<std::string> Temporaries(const testing::Scenario& scenario, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(scenario.Dir()))
    if (entry.path().filename().string().rfind("." + name + ".", 0) == 0)
      found.push_back(entry.path().string());
  return found;
}

TEST(KeyRecorderTest, WritesAScriptThatReadsBackAsTheSamePressesAtTheSameUnits) {
  testing::Scenario scenario;
  const std::string path = scenario.PathOf("game.txt");
  KeyRecorder recorder;
  std::string table(kRecordsBlockSize, '\0');
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(recorder.Start(path, "9.9", {21, 7, 9, 33}, table));
  recorder.Press(1000, {13, 28});
  recorder.Press(1000, {'a', 30});
  recorder.Press(4300, {0, 72});
  recorder.Press(4301, {0x86, 0});
  recorder.Break(9000);
  EXPECT_FALSE(std::filesystem::exists(path)) << "the name is given at the end";
  ASSERT_TRUE(recorder.Finish());
  const std::string text = ReadText(path);
  EXPECT_EQ(text.substr(0, text.find('\n')), "# snake 9.9, recorded");
  const Script script = ParseText(text);
  ASSERT_TRUE(script.clock.has_value());
  EXPECT_EQ(FormatTimeOfDay(*script.clock), "21:07:09.33");
  EXPECT_EQ(script.records, table) << "the table the game began from comes with it";
  struct Expected {
    uint64_t unit;
    ScriptEvent::Kind kind;
    uint8_t character, scan;
  };
  const Expected expected[] = {{1000, ScriptEvent::Kind::Press, 13, 0},
                               {1000, ScriptEvent::Kind::Press, 'a', 0},
                               {4300, ScriptEvent::Kind::Press, 0, 72},
                               {4301, ScriptEvent::Kind::Press, 0x86, 0},
                               {9000, ScriptEvent::Kind::Break, 0, 0}};
  ASSERT_EQ(script.events.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(script.events[i].unit, expected[i].unit) << i;
    EXPECT_EQ(script.events[i].kind, expected[i].kind) << i;
    EXPECT_EQ(script.events[i].press.character, expected[i].character) << i;
    EXPECT_EQ(script.events[i].press.scan, expected[i].scan) << i;
  }
  EXPECT_TRUE(Temporaries(scenario, "game.txt").empty());
  EXPECT_TRUE(recorder.Finish()) << "a second finish has nothing left to do";
}

// A run killed before its end leaves the temporary; every press written so
// far is in it, in whole lines, as a script.
TEST(KeyRecorderTest, WhileItRunsTheTemporaryIsAlreadyAScriptOfEveryPress) {
  testing::Scenario scenario;
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.Start(scenario.PathOf("game.txt"), "1.0", {8, 0, 0, 0}, std::nullopt));
  const auto temporaries = Temporaries(scenario, "game.txt");
  ASSERT_EQ(temporaries.size(), 1u);
  for (uint64_t unit = 500; unit <= 5000; unit += 500) {
    recorder.Press(unit, {0, 80});
    const Script script = ParseText(ReadText(temporaries[0]));
    ASSERT_EQ(script.events.size(), unit / 500);
    EXPECT_EQ(script.events.back().unit, unit);
  }
}

TEST(KeyRecorderTest, APlaceThatCannotTakeTheFileIsRefusedAtTheStart) {
  testing::Scenario scenario;
  KeyRecorder recorder;
  errno = 0;
  EXPECT_FALSE(recorder.Start(scenario.PathOf("no/such/folder/game.txt"), "1.0", {0, 0, 0, 0},
                              std::nullopt));
  EXPECT_EQ(errno, ENOENT);
  std::filesystem::create_directory(scenario.PathOf("folder"));
  errno = 0;
  EXPECT_FALSE(recorder.Start(scenario.PathOf("folder"), "1.0", {0, 0, 0, 0}, std::nullopt));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(recorder.Finish());
}

// Presses wait for the program's next wait and reach the console at a unit
// inside it, as a replay would deliver them.
TEST(KeyScheduleTest, PressesReachTheConsoleInWaitsAtUnitsAReplayGivesThem) {
  struct Step {
    enum Op { Receive, During, End, Blocked } op;
    uint64_t active, deadline;  // active: real units passed; deadline for During/End
    uint64_t nowAfter;          // the console's clock after the step
    bool handedOver;            // whether the console got a press in the step
  };
  using S = Step;
  const Step steps[] = {
      {S::Receive, 150, 0, 0, false},        // while the program draws: held
      {S::During, 200, 1100, 0, true},       // the wait hands it over at unit 200
      {S::End, 1100, 1100, 1100, false},     // the clock is at the deadline
      {S::Receive, 1300, 0, 1100, false},    //
      {S::During, 1050, 2200, 1100, true},   // real time behind the clock: the next unit
      {S::End, 2200, 2200, 2200, false},     //
      {S::Receive, 2600, 0, 2200, false},    // the program was late, real time past
      {S::During, 4000, 3300, 2200, true},   //   the deadline: the deadline itself
      {S::End, 4000, 3300, 3300, false},     //
      {S::Blocked, 5000, 0, 3300, false},    // nothing held: the clock stays
      {S::Receive, 9000, 0, 3300, false},    //
      {S::During, 9000, 3300, 3300, false},  // a wait already over hands nothing over
      {S::Blocked, 9000, 0, 9000, true},     // a wait for a key moves the clock to it
  };
  testing::Scenario scenario;
  KeyRecorder recorder;
  ASSERT_TRUE(recorder.Start(scenario.PathOf("keys.txt"), "1.0", {0, 0, 0, 0}, std::nullopt));
  ResetConsole();
  KeySchedule schedule(&recorder);
  int n = 0;
  for (const Step& step : steps) {
    switch (step.op) {
      case S::Receive:
        schedule.Receive({static_cast<uint8_t>('a' + n), 0});
        break;
      case S::During:
        schedule.DuringWait(step.active, step.deadline);
        break;
      case S::End:
        schedule.EndWait(step.deadline);
        break;
      case S::Blocked:
        schedule.WhileBlocked(step.active);
        break;
    }
    EXPECT_EQ(schedule.Now(), step.nowAfter) << "step " << n;
    EXPECT_EQ(KeyWaitingInConsole(), step.handedOver) << "step " << n;
    ResetConsole();
    ++n;
  }
  ASSERT_TRUE(recorder.Finish());
  const Script script = ParseText(ReadText(scenario.PathOf("keys.txt")));
  const uint64_t units[] = {200, 1101, 3300, 9000};
  ASSERT_EQ(script.events.size(), std::size(units));
  for (size_t i = 0; i < std::size(units); ++i) EXPECT_EQ(script.events[i].unit, units[i]) << i;
}

}  // namespace
}  // namespace snake
