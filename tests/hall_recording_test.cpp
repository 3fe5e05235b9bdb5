// What the hall reads of a submitted recording before it replays anything:
// the table the game began from, the game's length, and the refusals with the
// line and the reason as snake-replay gives them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "files/recording_reader.h"
#include "hall/recording.h"

namespace snake {
namespace {

// Hands recordings to ReadRecording and checks what it takes from a good one and how it refuses a
// bad one. A good recording yields the starting table and the game's length, and a bad one yields
// a status and a reason. The expected values come from the recording's own text or, for faults in
// the script, from running ParseScript on the same body. ReadSource reads a file below the source
// folder, and a missing one reads as empty.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kEmptyTable(650, '\0');
// Built from the table above it, which must stay first: globals in one file are initialized from
// top to bottom.
const std::string kEmptyLine = ScriptFrom(kEmptyTable, "");

TEST(HallRecording, TheRecordsLineIsTheTableTheGameBeganFrom) {
  const std::string body = ReadSource("tests/hall/record-game.txt");
  Recording recording;
  RecordingRefusal refusal;
  ASSERT_TRUE(ReadRecording(body, 6 * kUnitsPerHour, recording, refusal)) << refusal.reason;
  EXPECT_EQ(recording.records, kEmptyTable);
  // The length is added up here from the text, so the expected value does not depend on the reader
  // under test.
  uint64_t waits = 0;
  std::istringstream lines(body);
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind("wait ", 0) == 0) waits += std::stoull(line.substr(5));
  EXPECT_EQ(recording.units, waits);

  std::string table(650, '\0');
  // Since 7 is odd, any 256 bytes in a row hold every byte value once, NULs and line ends
  // included. The same recording is filled again, so the old table must be replaced.
  for (size_t k = 0; k < table.size(); ++k) table[k] = static_cast<char>(k * 7);
  ASSERT_TRUE(ReadRecording(ScriptFrom(table, "wait 5\n"), kUnitsPerHour, recording, refusal));
  EXPECT_EQ(recording.records, table);
}

TEST(HallRecording, ARecordingThatCannotBeReplayedIsRefusedWithItsLine) {
  struct Case {
    const char* what;
    std::string body;
    int status;
    std::string reason;
  };
  // Status 400 is for text that cannot be taken as a script for the hall, 422 for a sound script
  // whose game the hall cannot or will not replay. The last length prints just like the limit,
  // which is why its reason gives the units too.
  const Case cases[] = {
      {"an unknown verb", "clock 00:00:00.00\nwait 5\njump 3\n", 400,
       "recording:3: unknown verb 'jump'"},
      {"a key it does not know", "wait 5\nkey Hyper\n", 400, "recording:2: unknown key 'Hyper'"},
      {"a picture", kEmptyLine + "wait 5\nshot /tmp/x.png\n", 400,
       "recording:3: a recording for the hall takes no pictures"},
      {"a NUL byte", std::string("wait 5\n\0key A\n", 13), 400,
       "a recording is UTF-8 text without NUL bytes"},
      {"broken UTF-8", "text \xC3\n", 400, "a recording is UTF-8 text without NUL bytes"},
      {"no table", "clock 12:00:00.00\nwait 10\nkey Esc\n", 422,
       "the recording holds no records line: the table its game began from is unknown, so the "
       "game cannot be replayed as it was played"},
      {"a game of more than six hours", kEmptyLine + "wait 720000001\nkey Esc\n", 422,
       "the game lasts 6:00:00.00 on its clock (720000001 units), longer than the hall's "
       "limit of 6:00:00.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New for each case, so no reason from the case before can pass for this one.
    Recording recording;
    RecordingRefusal refusal;
    EXPECT_FALSE(ReadRecording(c.body, 6 * kUnitsPerHour, recording, refusal));
    EXPECT_EQ(refusal.status, c.status);
    EXPECT_EQ(refusal.reason, c.reason);
  }
}

// The reasons of a script's own faults are snake-replay's, word for word.
TEST(HallRecording, TheReasonsAreSnakeReplays) {
  const std::string shortTable = "records " + std::string(864, 'A') + "\n";
  for (const std::string& body : {std::string("wait x\n"), std::string("key byte 300\n"),
                                  std::string("text\n"), std::string("clock 25:00\n"),
                                  "wait 5\n" + kEmptyLine, kEmptyLine + kEmptyLine, shortTable}) {
    SCOPED_TRACE(body.substr(0, 40));
    std::istringstream in(body);
    Script script;
    std::string replayError;
    // The parser has to refuse the body first, as its error is the expected reason. It is given
    // the name "recording", which the hall's reasons also begin with.
    ASSERT_FALSE(ParseScript(in, "recording", "", script, replayError));
    Recording recording;
    RecordingRefusal refusal;
    EXPECT_FALSE(ReadRecording(body, 6 * kUnitsPerHour, recording, refusal));
    EXPECT_EQ(refusal.status, 400);
    EXPECT_EQ(refusal.reason, replayError);
  }
}

}  // namespace
}  // namespace snake
