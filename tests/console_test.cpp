/*
 * Runs the console routines for keys, delays, random numbers, sound, line input and stops on a
 * scripted device, so that time and key presses come from a list and not from the machine. A test
 * builds its events and passes them to Start, which must come before any console call because it
 * installs the device and opens the canvas. Presses then reach the key buffer as the device's
 * clock passes their units, moved on by Delay or by a blocked ReadKey. Results are read back from
 * the device's counters, the sound log, captured output, or the pixels of the shared canvas.
 */
#include "pc/console.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <string>

#include "pc/canvas.h"
#include "pc/font8x8.h"
#include "pc/stop.h"
#include "script/script_device.h"
#include "support/stdout_capture.h"

namespace snake {
namespace {

// The console on the script device, with presses given at chosen units.
class ConsoleTest : public ::testing::Test {
 protected:
  // May be called again within a test: each call puts a new device with its own script and clock
  // in place of the last. The sound log is not cleared between calls.
  void Start(std::vector<ScriptEvent> events, TimeOfDay clock = {0, 0, 0, 0}) {
    device_ = std::make_unique<ScriptDevice>(Script{std::move(events)}, clock, &sounds_);
    UseDevice(*device_);
    OpenCanvas(true);
  }
  void TearDown() override { ResetCanvas(); }
  // With the defaults a press is due at unit 0. An extended key is given as character 0 with its
  // scan code.
  static ScriptEvent Press(uint8_t character, uint8_t scan = 0, uint64_t unit = 0) {
    ScriptEvent event;
    event.unit = unit;
    event.press = {character, scan};
    return event;
  }
  // A press far ahead keeps the script going through the waits of a test.
  static ScriptEvent Later() { return Press('z', 0, 1'000'000'000); }
  // Puts all the keys at unit 0, so they compete for the 15 places of the key buffer; a longer
  // text needs presses spaced out in time.
  static std::vector<ScriptEvent> Typed(const std::string& keys) {
    std::vector<ScriptEvent> events;
    for (char c : keys) events.push_back(Press(static_cast<uint8_t>(c)));
    return events;
  }
  // Whether the 8x16 console cell at (column, row) shows the character.
  static bool CellShows(int column, int row, uint8_t character, uint8_t colour) {
    // Compares unset pixels with black as well as set ones with the colour, so leftovers of an
    // earlier character fail too. Columns and rows count from 1: cell (80, 25) covers x 632..639
    // and y 384..399. Halving y shows each of the 8 glyph rows twice.
    const Glyph& glyph = kFont8x8[character];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x) {
        bool set = (glyph[static_cast<size_t>(y / 2)] >> (7 - x)) & 1;
        uint8_t pixel = TheCanvas.At(8 * (column - 1) + x, 16 * (row - 1) + y);
        if (pixel != (set ? colour : 0)) return false;
      }
    return true;
  }

  // The fixture owns the device that UseDevice is given by reference, so it must stay alive while
  // console calls are made.
  std::unique_ptr<ScriptDevice> device_;
  std::ostringstream sounds_;
};

TEST_F(ConsoleTest, RandomFollowsTheRunTimesSequenceFromSeedZero) {
  Start({});
  const uint16_t expected[] = {0, 3, 86, 20, 27, 67, 31, 16};
  for (uint16_t value : expected) EXPECT_EQ(Random(100), value);
  EXPECT_EQ(Random(0), 0);
}

TEST_F(ConsoleTest, RandomizeSeedsFromTheTimeOfDay) {
  struct Case {
    TimeOfDay clock;
    uint32_t seed;
  };
  // For 12:34:56.78 the low half is 12 * 256 + 34 = 3106 and the high half 56 * 256 + 78 = 14414,
  // and 14414 * 65536 + 3106 = 944639010. The rows with a single 1 pin down the place of each
  // field.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},
      // hours * 256 + minutes + 65536 * (seconds * 256 + hundredths), by hand
      {{12, 34, 56, 78}, 944639010u},
      {{23, 59, 59, 99}, 996349755u},
      {{0, 1, 0, 0}, 1u},
      {{1, 0, 0, 0}, 256u},
      {{0, 0, 1, 0}, 16777216u},
      {{0, 0, 0, 1}, 65536u},
  };
  for (const Case& c : cases) {
    Start({}, c.clock);
    Randomize();
    EXPECT_EQ(RandSeed(), c.seed);
  }
}

TEST_F(ConsoleTest, TheClockMovesTheTimeOfDayOnThirtyMicrosecondsAUnit) {
  Start({Later()}, {10, 0, 0, 0});
  Delay(65535);
  Delay(65535);
  TimeOfDay time = device_->ReadTimeOfDay();  // 131070 units = 3.93 s
  EXPECT_EQ(time.seconds, 3);
  EXPECT_EQ(time.hundredths, 93);
}

TEST_F(ConsoleTest, KeyBufferHoldsFifteenPressesAndDropsTheRest) {
  std::vector<ScriptEvent> events;
  for (int i = 0; i < 17; ++i) events.push_back(Press(static_cast<uint8_t>('a' + i)));
  events.push_back(Press('!', 0, 500));
  Start(events);
  // Lets the 17 presses of unit 0 arrive before anything is read: 'a' to 'o' fill the buffer, 'p'
  // and 'q' are dropped. The clock then stands at 10, short of the '!' at 500, so KeyPressed is
  // false once the 15 are read.
  Delay(10);
  EXPECT_EQ(device_->DroppedPresses(), 2);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(), 'a' + i);
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), '!') << "the clock jumps to the next press";
  EXPECT_EQ(device_->Now(), 500u);
}

TEST_F(ConsoleTest, ATextIsOnePressACharacterThroughTheSameBuffer) {
  ScriptEvent text;
  text.kind = ScriptEvent::Kind::Text;
  text.text = std::string(1000, 'k');
  // Distinct first letters show that the start of the text is kept and its tail dropped. After 'x'
  // there are 14 places left, which take "abc" and 11 of the 'k's.
  for (int i = 0; i < 3; ++i) text.text[static_cast<size_t>(i)] = static_cast<char>('a' + i);
  Start({Press('x'), text, Press('!', 0, 500)});
  Delay(10);
  EXPECT_EQ(device_->DroppedPresses(), 1 + 1000 - 15) << "the buffer holds 15 presses";
  EXPECT_EQ(ReadKey(), 'x');
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadKey(), 'a' + i);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ReadKey(), 'k');
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ReadKey(), '!');
}

TEST_F(ConsoleTest, AnExtendedKeyGivesZeroThenItsScanCode) {
  // One press takes two reads, so a caller that stops after the 0 gets 80 as its next key.
  Start({Press(0, 80), Press('x')});
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed()) << "the kept scan code waits";
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_EQ(ReadKey(), 'x');
}

TEST_F(ConsoleTest, DelaysChainTheirDeadlines) {
  Start({Press('k', 0, 5000), Later()});
  // Ten delays of 100 must end at exactly 1000, with nothing lost or added between one deadline
  // and the next.
  for (int i = 0; i < 10; ++i) Delay(100);
  EXPECT_EQ(device_->Now(), 1000u);
  Delay(0);
  EXPECT_EQ(device_->Now(), 1000u);
  EXPECT_EQ(ReadKey(), 'k');
  EXPECT_EQ(device_->Now(), 5000u);
  Delay(1);
  EXPECT_EQ(device_->Now(), 5001u) << "after a blocking read the schedule starts from now";
}

// Only the jumps of a blocked read count as waiting for a key: not the Delays,
// nor a read that finds its key already there.
TEST_F(ConsoleTest, KeyWaitsCountOnlyTheClocksJumpsToTheNextPress) {
  Start({Press('a', 0, 300), Press('b', 0, 400), Press('c', 0, 2000), Later()});
  // Ends after the press at 300 but before the one at 400, so the first read finds its key and the
  // second jumps 50 units. The Delay of 600 then leads to 1000, from where the read of 'c' jumps
  // 1000 more.
  Delay(350);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(device_->KeyWaitUnits(), 0u) << "the press came during the Delay";
  EXPECT_EQ(ReadKey(), 'b');
  EXPECT_EQ(device_->KeyWaitUnits(), 50u);
  Delay(600);
  EXPECT_EQ(ReadKey(), 'c');
  EXPECT_EQ(device_->Now(), 2000u);
  EXPECT_EQ(device_->KeyWaitUnits(), 50u + 1000u);
}

TEST_F(ConsoleTest, SoundSetsTheSpeakerDivisorAndIgnoresLowFrequencies) {
  Start({Later()});
  Sound(300);
  Delay(10000);
  NoSound();
  // The PC's speaker timer divides about 1193180 Hz by a 16-bit number; 18 Hz would need 66288,
  // above 65535, so this call leaves no line in the log.
  Sound(18);
  EXPECT_EQ(sounds_.str(), "0 sound 300\n10000 nosound\n");
}

struct LineCase {
  std::vector<KeyPress> keys;  // Enter is added at the end
  std::string line;
  const char* what;
};

TEST_F(ConsoleTest, LineReaderEditsWithItsKeys) {
  // The arrow row also checks that the scan code is consumed with its 0: taken as a character, 72
  // would put an 'H' before the 'q'.
  const LineCase cases[] = {
      {{{'a', 0}, {'b', 0}, {'c', 0}}, "abc", "plain text"},
      {{{'a', 0}, {'b', 0}, {8, 0}}, "a", "Backspace removes one"},
      {{{'a', 0}, {'b', 0}, {19, 0}, {'c', 0}}, "ac", "Ctrl+S removes one"},
      {{{'a', 0}, {'b', 0}, {27, 0}, {'c', 0}}, "c", "Esc removes all"},
      {{{'a', 0}, {1, 0}}, "", "Ctrl+A removes all"},
      {{{8, 0}, {'z', 0}}, "z", "Backspace on an empty line"},
      {{{0, 72}, {'q', 0}, {9, 0}, {7, 0}}, "q", "an arrow and control bytes are ignored"},
      {{{0x8D, 0}, {0xE2, 0}, {255, 0}}, "\x8D\xE2\xFF", "bytes up to 255 are kept"},
  };
  for (const LineCase& c : cases) {
    std::vector<ScriptEvent> events;
    for (KeyPress key : c.keys) events.push_back(Press(key.character, key.scan));
    events.push_back(Press(13));
    Start(events);
    std::string line;
    ReadLine(line);
    EXPECT_EQ(line, c.line) << c.what;
  }
}

TEST_F(ConsoleTest, LineReaderRecallsThePreviousLine) {
  std::vector<ScriptEvent> events = Typed("hello\r");
  // Recall goes by position in the line before. After "he" is entered, that is the line recalled
  // from; the typed 'x' stands in the place of 'h', so Ctrl+F adds only "e". All 12 presses are
  // due at unit 0 and still fit the buffer.
  for (int key : {4, 4, 13, int('x'), 6, 13}) events.push_back(Press(static_cast<uint8_t>(key)));
  Start(events);
  std::string line;
  ReadLine(line);
  EXPECT_EQ(line, "hello");
  ReadLine(line);
  EXPECT_EQ(line, "he") << "Ctrl+D twice recalls two characters";
  ReadLine(line);
  EXPECT_EQ(line, "xe") << "Ctrl+F recalls the rest after what is typed";
}

TEST_F(ConsoleTest, LineReaderHoldsAtMost126Characters) {
  std::vector<ScriptEvent> events;
  // Ten units apart, the presses can be read as they come; all at once, the buffer would drop most
  // of them and the line's own limit would not be reached. The last four are refused by the line,
  // and Enter still ends it.
  for (uint64_t i = 0; i < 130; ++i) events.push_back(Press('w', 0, i * 10));
  events.push_back(Press(13, 0, 2000));
  Start(events);
  std::string line;
  ReadLine(line);
  EXPECT_EQ(line.size(), 126u);
}

TEST_F(ConsoleTest, EchoDrawsAtTheTextCursorInDoubledRowsAndWraps) {
  std::vector<ScriptEvent> events;
  for (uint64_t i = 0; i < 12; ++i) events.push_back(Press('A', 0, i));

  events.push_back(Press(8, 0, 100));
  events.push_back(Press(13, 0, 101));
  Start(events);
  // From column 75 six characters fill row 22 up to column 80 and six more take columns 1 to 6 of
  // row 23. Backspace then clears column 6, leaving 11 in the line.
  GotoXY(75, 22);
  TextColor(15);
  std::string line;
  ReadLine(line);
  EXPECT_TRUE(CellShows(75, 22, 'A', 15));
  EXPECT_TRUE(CellShows(80, 22, 'A', 15));
  EXPECT_TRUE(CellShows(1, 23, 'A', 15)) << "wraps after column 80";
  EXPECT_TRUE(CellShows(5, 23, 'A', 15));
  EXPECT_TRUE(CellShows(6, 23, ' ', 15)) << "the removed character is erased";
  EXPECT_EQ(line.size(), 11u);
}

// The cursor takes columns 1..80 and rows 1..25; any other place leaves it
// where it was, so the echo lands there and nowhere else.
TEST_F(ConsoleTest, GotoXYOutsideTheTextScreenLeavesTheCursorWhereItWas) {
  struct Case {
    int column, row;
    int echoColumn, echoRow;
  };
  const Case cases[] = {
      {1, 1, 1, 1},    {80, 25, 80, 25}, {80, 1, 80, 1},    {1, 25, 1, 25},
      {0, 5, 10, 7},   {81, 5, 10, 7},   {5, 0, 10, 7},     {5, 26, 10, 7},
      {0, 0, 10, 7},   {-1, 5, 10, 7},   {5, -1, 10, 7},    {81, 26, 10, 7},
      {200, 5, 10, 7}, {5, 200, 10, 7},  {-80, -25, 10, 7}, {80, 26, 10, 7},
  };
  // Each row of the glyph is drawn twice in the 8x16 echo.
  int drawn = 0;
  // Counts the lit pixels of one echoed 'X', so that the total over the canvas can reveal a stray
  // echo in another cell.
  for (uint8_t row : kFont8x8['X']) drawn += 2 * std::popcount(row);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    Start({Press('X'), Press(13)});
    TextColor(14);
    // Sets a known place first, so a refused move shows as an echo at (10, 7).
    GotoXY(10, 7);
    GotoXY(c.column, c.row);
    std::string line;
    ReadLine(line);
    EXPECT_TRUE(CellShows(c.echoColumn, c.echoRow, 'X', 14));
    int lit = 0;
    for (uint8_t pixel : TheCanvas.pixels) lit += pixel != 0;
    EXPECT_EQ(lit, drawn) << "the echo and nothing else is on the canvas";
    ResetCanvas();
  }
}

TEST_F(ConsoleTest, RunTimeErrorWritesItsMessageAndStopsWithTheNumber) {
  Start({});
  testing::StdoutCapture capture;
  // Stays -1 if nothing is thrown, so a RunError that returns fails the check of the code.
  int code = -1;
  try {
    RunError(2, {0x0001, 0x00A1});
  } catch (const ProgramStop& stop) {
    code = stop.code;
  }
  EXPECT_EQ(capture.Finish(), "Runtime error 002 at 0001:00A1.\n");
  EXPECT_EQ(code, 2);
}

TEST_F(ConsoleTest, CtrlBreakEmptiesTheBufferEchoesCaretCAndStopsWith255) {
  ScriptEvent brk;
  brk.kind = ScriptEvent::Kind::Break;
  Start({Press('a'), brk});
  // Lets both the 'a' and the break arrive before the read, so ReadKey must stop the program
  // although a key was waiting.
  Delay(1);
  // The echo of the break uses the current cursor and colour, so both are set before ReadKey; the
  // two characters land in columns 3 and 4.
  GotoXY(3, 4);
  TextColor(7);
  int code = -1;
  try {
    ReadKey();
  } catch (const ProgramStop& stop) {
    code = stop.code;
  }
  EXPECT_EQ(code, 255);
  EXPECT_TRUE(CellShows(3, 4, '^', 7));
  EXPECT_TRUE(CellShows(4, 4, 'C', 7));
  EXPECT_FALSE(KeyWaitingInConsole());
}

}  // namespace
}  // namespace snake
