/*
 * Tests replay scripts at three levels. Script text goes straight to ParseScript, and the events,
 * the clock or the error text are compared with tables. The replay program is run as a command in
 * a Scenario's folder and judged by its exit code, its output and the files it leaves there.
 * Scenario::Run plays a script within the test process, and its results are read from snapshots or
 * from the globals Game and Settings, which must be read before another run changes them. Event
 * times are units of 30 microseconds counted from the start of the script.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "pc/cp866.h"
#include "program/game_state.h"
#include "program/settings.h"
#include "support/png_read.h"
#include "support/scenario.h"

namespace snake {
namespace {

using testing::CommandResult;
using testing::RunReplayBinary;
using testing::Scenario;

// A refused script fails an EXPECT, not an ASSERT, so the calling test goes on with whatever
// events were stored; the tests that walk a table therefore assert the size before they index. The
// clock is dropped here, so tests that look at it call ParseScript themselves. The name "s" is
// what error texts begin with, as in "s:1:".
std::vector<ScriptEvent> Parse(const std::string& text) {
  std::istringstream in(text);
  Script script;
  std::string error;
  EXPECT_TRUE(ParseScript(in, "s", "", script, error)) << error;
  return script.events;
}

TEST(ReplayScriptTest, KeysAreThePressesTheKeyboardWouldGive) {
  struct Case {
    const char* line;
    // A key that gives a character has scan 0, and a key that gives none has character 0 and its
    // scan code. Ctrl+U and Alt+Y both carry 21, the first as character and the second as scan, so
    // swapped fields would show.
    uint8_t character, scan;
  };
  const Case cases[] = {
      {"key a", 'a', 0},     {"key ~", '~', 0},        {"key Space", 32, 0},
      {"key Enter", 13, 0},  {"key Esc", 27, 0},       {"key Backspace", 8, 0},
      {"key Tab", 9, 0},     {"key Up", 0, 72},        {"key Down", 0, 80},
      {"key Left", 0, 75},   {"key Right", 0, 77},     {"key Home", 0, 71},
      {"key End", 0, 79},    {"key PgUp", 0, 73},      {"key PgDn", 0, 81},
      {"key Ins", 0, 82},    {"key Del", 0, 83},       {"key F1", 0, 59},
      {"key F10", 0, 68},    {"key Ctrl+A", 1, 0},     {"key Ctrl+U", 21, 0},
      {"key Ctrl+Z", 26, 0}, {"key Alt+Y", 0, 21},     {"key Alt+Q", 0, 16},
      {"key Alt+M", 0, 50},  {"key byte 141", 141, 0}, {"key byte 0xE2", 0xE2, 0},
      {"key byte 0", 0, 0},
  };
  for (const Case& c : cases) {
    auto events = Parse(c.line);
    // This must stop the test, as events[0] below would read past the end of an empty list.
    ASSERT_EQ(events.size(), 1u) << c.line;
    EXPECT_EQ(events[0].kind, ScriptEvent::Kind::Press) << c.line;
    EXPECT_EQ(events[0].press.character, c.character) << c.line;
    EXPECT_EQ(events[0].press.scan, c.scan) << c.line;
  }
  EXPECT_EQ(Parse("key Break")[0].kind, ScriptEvent::Kind::Break);
  // These two keys are valid words in a script, since Parse expects success, but they leave no
  // event behind.
  EXPECT_TRUE(Parse("key F11\nkey F12").empty()) << "the window keeps F11 and F12";
}

TEST(ReplayScriptTest, WaitsSetTheTimeOfWhatFollowsAndTextTypesCodePage866) {
  // Waits add up: 100 and then 0x10, which is 16, put the text at unit 116. The source text is
  // UTF-8 with two or three bytes for each of the non-Latin signs, while the event holds one byte
  // for each: 0x86, 0xA6, the space 0x20 and 0xFC.
  auto events = Parse("# a comment\n\nwait 100\nkey a\nwait 0x10\ntext Жж №\nshot x.png\n");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].unit, 100u);
  EXPECT_EQ(events[1].kind, ScriptEvent::Kind::Text);
  EXPECT_EQ(events[1].text, "\x86\xA6\x20\xFC");
  EXPECT_EQ(events[1].unit, 116u);
  EXPECT_EQ(events[2].kind, ScriptEvent::Kind::Shot);
  EXPECT_EQ(events[2].path, "x.png");
}

// Each event names the line it came from, counted as an editor counts them:
// comments, blank lines, waits and the keys the window keeps all take one.
TEST(ReplayScriptTest, EachEventKnowsItsLine) {
  const auto events = Parse(
      "clock 12:00:00.00\n# a comment\n\nkey a\r\nwait 5\nkey F11\n  text ab\nkey Break\n"
      "shot x.png");
  std::vector<int> lines;
  for (const ScriptEvent& event : events) lines.push_back(event.line);
  EXPECT_EQ(lines, (std::vector<int>{4, 7, 8, 9}));
}

TEST(ReplayScriptTest, ClockGivesTheTimeOfDayAtTheStartBeforeAnyEvent) {
  std::istringstream in("# recorded\nclock 21:07:09.33\nwait 10\nkey a\n");
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript(in, "s", "", script, error)) << error;
  // Must stop the test when there is no clock, because the next line dereferences the optional.
  ASSERT_TRUE(script.clock.has_value());
  EXPECT_EQ(FormatTimeOfDay(*script.clock), "21:07:09.33");
  EXPECT_EQ(script.events.size(), 1u) << "the clock is not an event";
  EXPECT_EQ(script.events[0].unit, 10u);
}

// A clock is written HH:MM:SS.hh, two digits a field, and read only so: a
// one-digit field would read "12:00:00.5" as five hundredths.
TEST(ReplayScriptTest, AClockIsExactlyTwoDigitsAField) {
  struct Case {
    const char* text;
    const char* read;  // nullptr: refused
  };
  const Case cases[] = {
      {"00:00:00.00", "00:00:00.00"},
      {"23:59:59.99", "23:59:59.99"},
      {"12:00:00.05", "12:00:00.05"},
      {"09:08:07.60", "09:08:07.60"},
      {"12:00:00.5", nullptr},
      {"1:00:00.00", nullptr},
      {"+1:00:00.00", nullptr},
      {"-1:00:00.00", nullptr},
      {"01:00:00.+5", nullptr},
      {"12:00:00.000", nullptr},
      {"12:00:00,00", nullptr},
      {"12-00-00.00", nullptr},
      {"24:00:00.00", nullptr},
      {"12:60:00.00", nullptr},
      {"12:00:60.00", nullptr},
      {"12:0a:00.00", nullptr},
      {"1 :00:00.00", nullptr},
      {"12:00", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    // Starts from 07:07:07.07, which no accepted case equals, so a parser that returns true
    // without filling in the time is caught by the comparison below.
    TimeOfDay time{7, 7, 7, 7};
    EXPECT_EQ(ParseTimeOfDay(c.text, time), c.read != nullptr);
    if (c.read) {
      EXPECT_EQ(FormatTimeOfDay(time), c.read);
    }
    // A script's clock line is read the same way.
    std::istringstream in(std::string("clock ") + c.text + "\n");
    // The script and the error are fresh in each round, so a clock read in an earlier case cannot
    // stand in for one that this case failed to set.
    Script script;
    std::string error;
    EXPECT_EQ(ParseScript(in, "s", "", script, error), c.read != nullptr) << error;
    if (c.read) {
      EXPECT_EQ(FormatTimeOfDay(script.clock.value()), c.read);
    }
  }
}

TEST(ReplayScriptTest, TimeOfDayRunsOnWithTheUnitsAndPastMidnight) {
  struct Case {
    TimeOfDay start;
    uint64_t units;
    const char* expected;
  };
  // A unit is 30 microseconds: 1000 units are 3 hundredths.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, "00:00:00.00"},         {{0, 0, 0, 0}, 333, "00:00:00.00"},
      {{0, 0, 0, 0}, 334, "00:00:00.01"},       {{12, 0, 0, 0}, 1000, "12:00:00.03"},
      {{23, 59, 59, 99}, 334, "00:00:00.00"},   {{10, 59, 59, 50}, 20000, "11:00:00.10"},
      {{1, 2, 3, 4}, 120000000, "02:02:03.04"},  // an hour of units
  };
  // The sum is cut down to whole hundredths, not rounded: 333 units are 9990 microseconds and add
  // nothing, 334 are 10020 and add one. 20000 units are 0.6 seconds, which carries 10:59:59.50
  // over to 11:00:00.10. The hour is 3,600,000,000 microseconds, more than a signed 32-bit number
  // holds, so the product needs a wider type.
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimeOfDay(TimeOfDayAfter(c.start, c.units)), c.expected)
        << FormatTimeOfDay(c.start) << " + " << c.units;
}

TEST(ReplayScriptTest, NumbersAreDecimalOrHexUpToFortyBits) {
  struct Case {
    const char* number;
    uint64_t units;
  };
  // The largest number is 2^40 - 1, given here in both notations. The prefix may be 0x or 0X, hex
  // digits may mix their case, and leading zeros are allowed.
  const Case accepted[] = {
      {"0", 0},
      {"7", 7},
      {"007", 7},
      {"0x10", 16},
      {"0XfF", 255},
      {"0x0", 0},
      {"1099511627775", 0xFFFFFFFFFF},
      {"0xFFFFFFFFFF", 0xFFFFFFFFFF},
  };
  for (const Case& c : accepted) {
    // With a single wait before it, the key's unit is the number itself, so the event shows what
    // was parsed.
    auto events = Parse(std::string("wait ") + c.number + "\nkey a\n");
    ASSERT_EQ(events.size(), 1u) << c.number;
    EXPECT_EQ(events[0].unit, c.units) << c.number;
  }
  // A number is digits from end to end: no sign, inner space, exponent or trailing letter.
  // "0x0x10" and "0x-1" catch a parser that strips the prefix and hands the rest to strtoull,
  // which takes a prefix or a sign of its own. 1099511627776 is 2^40, one too many, and the last
  // entry does not fit in 64 bits either, so it must be refused and not wrap round.
  const char* refused[] = {"",
                           "x10",
                           "0x",
                           "-1",
                           "+5",
                           "1 2",
                           "12a",
                           "0x1G",
                           "1e3",
                           "0x0x10",
                           "0x-1",
                           "1099511627776",
                           "0x10000000000",
                           "99999999999999999999999"};
  for (const char* number : refused) {
    std::istringstream in(std::string("wait ") + number + "\n");
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(in, "s", "", script, error)) << number;
    // rfind with position 0 looks only at the start of the string, so this asks whether the error
    // begins with the text; what follows it is left open.
    EXPECT_EQ(error.rfind("s:1: wait needs a number of units", 0), 0u) << number << ": " << error;
  }
  // 256 and 0x100 are one above the range. "-0" would be in range by value, but the sign alone
  // gets it refused.
  const char* bytes[] = {"key byte 256", "key byte 0x100", "key byte -0", "key byte 0x"};
  for (const char* line : bytes) {
    std::istringstream in(line);
    Script script;
    std::string error;
    EXPECT_FALSE(ParseScript(in, "s", "", script, error)) << line;
    EXPECT_EQ(error.rfind("s:1: key byte needs a number 0..255", 0), 0u) << line << ": " << error;
  }
  EXPECT_EQ(Parse("key byte 0xff")[0].press.character, 255);
}

TEST(ReplayCommandTest, UsageErrorsNameTheLineAndStartNothing) {
  struct Case {
    const char* script;  // nullptr: no script file is written
    // Goes through a shell, so '' arrives as an empty argument and options are split at spaces.
    const char* arguments;
    const char* message;
  };
  // An empty table in base64: 650 zero bytes.
  const std::string table = "records " + std::string(867, 'A') + "=\n";
  // The table is valid and only its place is wrong. A wait makes no event of its own, yet it
  // already counts as the start of the events, for records here as for clock in the cases below.
  const std::string tableAfterEvent = "wait 1\n" + table;
  const std::string twoTables = table + table;
  // Well-formed base64 of the wrong size: 864 characters in groups of four give 648 bytes, two
  // short of 650.
  const std::string shortTable = "records " + std::string(864, 'A') + "\n";
  // As long as a proper table, but "!" is not a base64 digit, so a check of the length alone would
  // let it through.
  const std::string notBase64 = "records " + std::string(867, '!') + "=\n";
  // The cases keep bare pointers from c_str(), so the strings above must be named variables that
  // outlive the loop. In the case where --gif-limit is followed directly by s.txt, the option
  // takes the script's name as its number, hence the complaint about bytes and not about a script.
  const Case cases[] = {
      {tableAfterEvent.c_str(), "s.txt", "s.txt:2: records comes before the first event"},
      {twoTables.c_str(), "s.txt", "s.txt:2: one records line only"},
      {shortTable.c_str(), "s.txt", "s.txt:1: records needs the 650 bytes of a records table"},
      {notBase64.c_str(), "s.txt", "s.txt:1: records needs the 650 bytes of a records table"},
      {"records\n", "s.txt", "s.txt:1: records needs the 650 bytes of a records table"},
      {"wait 10\njump 3\n", "s.txt", "s.txt:2: unknown verb 'jump'"},
      {"key Hyper\n", "s.txt", "s.txt:1: unknown key 'Hyper'"},
      {"wait soon\n", "s.txt", "s.txt:1: wait needs a number"},
      {"key byte 256\n", "s.txt", "s.txt:1: key byte needs a number"},
      {"shot\n", "s.txt", "s.txt:1: shot needs a file name"},
      {"wait 1\nclock 10:00:00.00\n", "s.txt", "s.txt:2: clock comes before the first event"},
      {"clock 10:00:00.00\nclock 11:00:00.00\n", "s.txt", "s.txt:2: one clock only"},
      {"clock 10:00\n", "s.txt", "s.txt:1: clock needs a time of day"},
      {"key scan 300\n", "s.txt", "s.txt:1: key scan needs a number"},
      {nullptr, "missing.txt", "missing.txt: cannot be read"},
      {nullptr, "", "no script"},
      {"key a\n", "--speed 2 s.txt", "unknown option --speed"},
      {"key a\n", "--clock 25:00:00.00 s.txt", "--clock needs a time of day"},
      {"key a\n", "--clock 12:00:00.5 s.txt", "--clock needs a time of day"},
      {"key a\n", "--clock +1:00:00.00 s.txt", "--clock needs a time of day"},
      {"clock 12:00:00.5\n", "s.txt", "s.txt:1: clock needs a time of day"},
      {"clock +1:00:00.00\n", "s.txt", "s.txt:1: clock needs a time of day"},
      {"key a\n", "--dir nowhere s.txt", "nowhere: no such directory"},
      {"key a\n", "--gif '' s.txt", "--gif needs a file name"},
      {"key a\n", "--sound-log '' s.txt", "--sound-log needs a file name"},
      {"key a\n", "--final '' s.txt", "--final needs a file name"},
      {"key a\n", "--dir '' s.txt", "--dir needs a directory"},
      {"key a\n", "''", "the script needs a file name"},
      {"key a\n", "--gif g.gif --gif-limit 0 s.txt", "--gif-limit needs a number of bytes"},
      {"key a\n", "--gif g.gif --gif-limit lots s.txt", "--gif-limit needs a number of bytes"},
      {"key a\n", "--gif g.gif --gif-limit s.txt", "--gif-limit needs a number of bytes"},
      {"key a\n", "--gif g.gif --gif-last 0 s.txt", "--gif-last needs a number of seconds"},
      {"key a\n", "--gif g.gif --gif-last 86401 s.txt", "--gif-last needs a number of seconds"},
      {"key a\n", "--gif g.gif --gif-last soon s.txt", "--gif-last needs a number of seconds"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that neither s.txt nor f.png can be left over from the one
    // before.
    Scenario scenario;
    if (c.script) {
      std::string text = c.script;
      scenario.WriteFile("s.txt", {text.begin(), text.end()});
    }
    // --final is put before each case's arguments to make a start visible: a program that ran
    // would leave f.png, so its absence below means that the mistake was found first.
    CommandResult result =
        RunReplayBinary(std::string("--final f.png ") + c.arguments, scenario.Dir());
    // The same exit code stands for a bad option, a bad script line, an unreadable script and a
    // missing folder.
    EXPECT_EQ(result.exitCode, 64) << c.arguments;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_FALSE(scenario.FileExists("f.png")) << "the program was not started";
  }
}

// --help and --version answer on standard output, whatever else is given,
// and start nothing.
TEST(ReplayCommandTest, HelpAndVersionAnswerAndStartNothing) {
  struct Case {
    const char* arguments;
    const char* starts;  // what standard output begins with
  };
  // SNAKE_VERSION is joined to its neighbours by the compiler, so it has to be a string literal
  // and not a number or a variable.
  const Case cases[] = {
      {"--help", "usage: snake-replay [--dir DIR]"},
      {"--final f.png --help s.txt", "usage: snake-replay [--dir DIR]"},
      {"--version", "snake-replay " SNAKE_VERSION "\n"},
      {"--bogus --version", "snake-replay " SNAKE_VERSION "\n"},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    const std::string script = "key a\n";
    scenario.WriteFile("s.txt", {script.begin(), script.end()});
    CommandResult result = RunReplayBinary(c.arguments, scenario.Dir());
    EXPECT_EQ(result.exitCode, 0) << c.arguments;
    EXPECT_EQ(result.out.rfind(c.starts, 0), 0u) << c.arguments << ": " << result.out;
    EXPECT_EQ(result.err, "") << c.arguments;
    EXPECT_FALSE(scenario.FileExists("f.png")) << "the program was not started";
  }
  // The limit in the help text is compared with the constant itself, so that a changed default
  // cannot leave the help behind.
  const std::string help = ReplayHelp();
  EXPECT_NE(help.find("(default " + std::to_string(kGifLimitBytes) + ")"), std::string::npos)
      << help;
  // "--gif " carries a space because "--gif-limit" would otherwise satisfy the search for it.
  for (const char* option : {"--dir", "--clock", "--sound-log", "--final", "--gif ", "--gif-limit",
                             "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

TEST(ReplayCommandTest, EndsWhenTheScriptIsOverAndTheProgramWaits) {
  Scenario scenario;
  // No key after the main menu stops the program, so only the end of the script can end the run.
  // The shot is the script's last act, which is why it must equal the picture that --final saves.
  std::string script = std::string(testing::kToMainMenu) + "shot menu.png\n";
  scenario.WriteFile("s.txt", {script.begin(), script.end()});
  CommandResult result = RunReplayBinary("--final end.png s.txt", scenario.Dir());
  EXPECT_EQ(result.exitCode, 0);
  // 2000000 units of 30 microseconds are 60 seconds of the game's time.
  EXPECT_NE(result.err.find("replay: script ended at unit 2000000\n"), std::string::npos)
      << result.err;
  testing::PngImage shot, end;
  ASSERT_TRUE(testing::ReadPng(scenario.PathOf("menu.png"), shot));
  ASSERT_TRUE(testing::ReadPng(scenario.PathOf("end.png"), end));
  EXPECT_TRUE(shot.indexed);
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.indices, end.indices);
  // The main menu's red border: pixel values are colour numbers.
  EXPECT_EQ(shot.indices[0], 4);
}

TEST(ReplayCommandTest, PassesOnTheProgramsStopAndItsExitCode) {
  struct Case {
    const char* keys;
    int code;
  };
  // Three ways out of the main menu: Esc, a Break, and walking down five entries to confirm the
  // one reached there. Only Break gives a code other than 0, so it is the case that proves the
  // code is handed on.
  const Case cases[] = {{"key Esc\n", 0},
                        {"key Break\n", 255},
                        {"key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", 0}};
  for (const Case& c : cases) {
    Scenario scenario;
    std::string script = std::string(testing::kToMainMenu) + c.keys;
    scenario.WriteFile("s.txt", {script.begin(), script.end()});
    CommandResult result = RunReplayBinary("s.txt", scenario.Dir());
    EXPECT_EQ(result.exitCode, c.code) << c.keys;
    EXPECT_NE(result.err.find("replay: program stopped with exit code " + std::to_string(c.code)),
              std::string::npos)
        << result.err;
  }
}

TEST(ReplayCommandTest, ReadsTheScriptFromStandardInput) {
  Scenario scenario;
  // The first Esc answers the intro, the second leaves the main menu.
  std::string script = "key Esc\nkey Esc\n";
  // No wait stands between the two keys, so both have unit 0, and the second must be kept until
  // the main menu reads it.
  scenario.WriteFile("s.txt", {script.begin(), script.end()});
  CommandResult result = RunReplayBinary("- < s.txt", scenario.Dir());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.err.find("exit code 0"), std::string::npos) << result.err;
}

TEST(ReplayCommandTest, DirIsTheProgramsFolderAndPathsStayWithTheCaller) {
  Scenario scenario;
  scenario.WriteFile("s.txt", {'s', 'h', 'o', 't', ' ', 'a', '.', 'p', 'n', 'g', '\n'});
  std::string game = scenario.PathOf("game");
  ASSERT_EQ(std::system(("mkdir -p '" + game + "'").c_str()), 0);
  // The command runs in the scenario's folder with a different folder given by --dir. Both s.txt
  // and a.png are relative names, and both must be looked up from where the command was started,
  // not from game.
  CommandResult result = RunReplayBinary("--dir game s.txt", scenario.Dir());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(scenario.FileExists("a.png"));
  EXPECT_FALSE(scenario.FileExists("game/a.png"));
}

TEST(ReplayCommandTest, SoundLogListsEveryToneWithItsUnit) {
  Scenario scenario;
  std::string script = std::string(testing::kToMainMenu);
  scenario.WriteFile("s.txt", {script.begin(), script.end()});
  CommandResult result = RunReplayBinary("--sound-log tones.txt s.txt", scenario.Dir());
  EXPECT_EQ(result.exitCode, 0);
  auto log = scenario.ReadFile("tones.txt");
  std::string text(log.begin(), log.end());
  // The intro's meal: a 300 Hz tone of 10000 units after the crawl.
  uint64_t start = 0, stop = 0;
  // sscanf reads the second number only after " sound 300" has matched, so a count of 2 also
  // proves the pitch of the first tone. The pattern is tied to the start of the text, so this tone
  // must be the first thing in the log.
  ASSERT_EQ(std::sscanf(text.c_str(), "%lu sound 300\n%lu nosound\n", &start, &stop), 2) << text;
  EXPECT_EQ(stop - start, 10000u);
}

// The clock of the replay gives the time of day that each food's reseed
// reads, so the same clock places the same food.
TEST(ReplayTest, TheClockDecidesWhereTheFoodGoes) {
  // The position is copied out of the global Game before the next call plays another game over it.
  auto foodAt = [](TimeOfDay clock) {
    Scenario scenario;
    scenario.Run(std::string(testing::kToMainMenu) + "key Enter\n", clock);
    return std::pair{Game.FoodCol, Game.FoodRow};
  };
  EXPECT_EQ(foodAt({10, 0, 0, 0}), foodAt({10, 0, 0, 0}));
  // The field has a limited number of cells, so two clocks may also meet in one cell; this pair is
  // one that must differ.
  EXPECT_NE(foodAt({10, 0, 0, 0}), foodAt({17, 42, 5, 50}));
}

// A recording begins with its clock; --clock on the command line still wins.
TEST(ReplayCommandTest, TheScriptsClockPlacesTheFoodUnlessTheCommandLineGivesOne) {
  Scenario scenario;
  const std::string game = std::string(testing::kToMainMenu) + "key Enter\n";
  const std::string clocked = "clock 10:00:00.00\n" + game;
  scenario.WriteFile("plain.txt", {game.begin(), game.end()});
  scenario.WriteFile("clocked.txt", {clocked.begin(), clocked.end()});
  // Each run writes the same f.png, so the file is read back at once. Whole files are compared,
  // which relies on equal pictures being written as equal bytes.
  auto finalOf = [&](const std::string& arguments) {
    CommandResult result = RunReplayBinary("--final f.png " + arguments, scenario.Dir());
    EXPECT_EQ(result.exitCode, 0) << arguments << ": " << result.err;
    return scenario.ReadFile("f.png");
  };
  const auto atTen = finalOf("--clock 10:00:00.00 plain.txt");
  const auto atFive = finalOf("--clock 17:42:05.50 plain.txt");
  // Must stop the test: if both clocks gave the same picture, the comparisons below would hold
  // whichever clock was used.
  ASSERT_NE(atTen, atFive) << "the two clocks must place the food apart";
  EXPECT_EQ(finalOf("clocked.txt"), atTen);
  EXPECT_EQ(finalOf("--clock 17:42:05.50 clocked.txt"), atFive);
  EXPECT_NE(finalOf("plain.txt"), atTen) << "without a clock the run starts at midnight";
}

TEST(ReplayTest, StartUpPausesWithNothingDrawnThenDraws) {
  Scenario scenario;
  // The shots lie just either side of the end of the pause: the first at 65534 units, about 1.97
  // seconds, and the second two units later at 65536.
  auto outcome = scenario.Run("wait 65534\nshot a.png\nwait 2\nshot b.png\n");
  const Snapshot& a = scenario.Shot(outcome, "a.png");
  const Snapshot& b = scenario.Shot(outcome, "b.png");
  EXPECT_EQ(a.unit, 65534u);
  EXPECT_EQ(testing::CountColour(a, 0, 0, 639, 479, 0), 640 * 480) << "all black in the pause";
  // One pixel of another colour is enough, as the drawing has only just begun.
  EXPECT_LT(testing::CountColour(b, 0, 0, 639, 479, 0), 640 * 480) << "drawing right after it";
}

TEST(ReplayTest, AFreshRunPlaysAtNormalWithWallsOff) {
  Scenario scenario;
  scenario.Run(std::string(testing::kToMainMenu) + "key Enter\n");
  // Read from the global that the run leaves behind. The level's name and delay belong together,
  // and so do the walls' flag and its text, so each pair is checked in full.
  EXPECT_EQ(Settings.LevelName, "Normal");
  EXPECT_EQ(Settings.LevelDelay, 1100);
  EXPECT_EQ(Settings.WallsOn, 0);
  EXPECT_EQ(Settings.WallsText, "Off");
}

}  // namespace
}  // namespace snake
