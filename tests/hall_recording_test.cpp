// What the hall reads of a submitted recording before it replays anything:
// the table the game began from, the game's length, and the refusals with the
// line and the reason as snake-replay gives them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "hall/recording.h"
#include "script/script_device.h"

namespace snake {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kEmptyTable(650, '\0');
const std::string kEmptyLine = "records " + EncodeRecordsLine(kEmptyTable) + "\n";

TEST(HallRecording, TheRecordsLineIsTheTableAndIsBlankedForTheReplay) {
  const std::string body = ReadSource("tests/hall/record-game.txt");
  Recording recording;
  RecordingRefusal refusal;
  ASSERT_TRUE(ReadRecording(body, 6 * kUnitsPerHour, recording, refusal)) << refusal.reason;
  EXPECT_EQ(recording.records, kEmptyTable);
  EXPECT_EQ(recording.script.size(), body.size()) << "the lines keep their numbers";
  EXPECT_EQ(recording.script.find("records"), std::string::npos);
  uint64_t waits = 0;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("wait ", 0) == 0) waits += std::stoull(line.substr(5));
  EXPECT_EQ(recording.units, waits);
}

TEST(HallRecording, ATableOfAnyBytesComesThroughBase64Whole) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20; ++round) {
    std::string table(650, '\0');
    for (char& b : table) b = static_cast<char>(byte(random));
    const std::string line = EncodeRecordsLine(table);
    EXPECT_EQ(line.size(), 868u);
    RecordsBlock back;
    ASSERT_TRUE(DecodeRecordsLine(line, back));
    EXPECT_EQ(back, table);
  }
}

TEST(HallRecording, ARecordingThatCannotBeReplayedIsRefusedWithItsLine) {
  const std::string good = EncodeRecordsLine(kEmptyTable);
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"an unknown verb", "clock 00:00:00.00\nwait 5\njump 3\n", 400,
       "recording:3: unknown verb 'jump'"},
      {"a key it does not know", "wait 5\nkey Hyper\n", 400, "recording:2: unknown key 'Hyper'"},
      {"a records line after an event", "wait 5\n" + kEmptyLine, 400,
       "recording:2: records comes before the first event"},
      {"two records lines", kEmptyLine + kEmptyLine, 400, "recording:2: one records line only"},
      {"a table one byte short", "records " + good.substr(0, 864) + "AA==\n", 400,
       "recording:1: records needs the 650 bytes of records.txt in base64"},
      {"a table outside the alphabet", "records " + good.substr(0, 866) + "*=\n", 400,
       "recording:1: records needs the 650 bytes of records.txt in base64"},
      {"a picture", kEmptyLine + "wait 5\nshot /tmp/x.png\n", 400,
       "recording:3: a recording for the hall takes no pictures"},
      {"a NUL byte", std::string("wait 5\n\0key A\n", 13), 400,
       "a recording is UTF-8 text without NUL bytes"},
      {"broken UTF-8", "text \xC3\n", 400, "a recording is UTF-8 text without NUL bytes"},
      {"a game of more than six hours", kEmptyLine + "wait 720000001\nkey Esc\n", 422,
       "the game lasts 6:00:00.00 on its clock (720000001 units), longer than the hall's "
       "limit of 6:00:00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recording recording;
    RecordingRefusal refusal;
    EXPECT_FALSE(ReadRecording(c.body, 6 * kUnitsPerHour, recording, refusal));
    EXPECT_EQ(refusal.status, c.status);
    EXPECT_EQ(refusal.reason, c.reason);
  }
}

// The reasons of a script's own faults are snake-replay's, word for word.
TEST(HallRecording, TheReasonsAreSnakeReplays) {
  for (const std::string body : {"wait x\n", "key byte 300\n", "text\n", "clock 25:00\n"}) {
    SCOPED_TRACE(body);
    std::istringstream in(body);
    Script script;
    std::string replayError;
    ASSERT_FALSE(ParseScript(in, "recording", "", script, replayError));
    Recording recording;
    RecordingRefusal refusal;
    EXPECT_FALSE(ReadRecording(body, 6 * kUnitsPerHour, recording, refusal));
    EXPECT_EQ(refusal.status, 400);
    EXPECT_EQ(refusal.reason, replayError);
  }
}

TEST(HallRecording, ARecordingWithoutATableBeganFromTheEmptyOne) {
  Recording recording;
  RecordingRefusal refusal;
  ASSERT_TRUE(
      ReadRecording("clock 12:00:00.00\nwait 10\nkey Esc\n", kUnitsPerHour, recording, refusal));
  EXPECT_EQ(recording.records, kEmptyTable);
  EXPECT_EQ(recording.units, 10u);
}

}  // namespace
}  // namespace snake
