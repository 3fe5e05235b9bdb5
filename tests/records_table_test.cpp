/*
 * Runs the drawing of the records table and the clearing prompt directly, without going through
 * the menus, and checks the pixels and files they leave. The drawing tests write a records.txt,
 * set the state that marks the latest record and call DrawRecordsTable; the clearing tests feed
 * scripted keys to ConfirmClearRecords. RunDirect reports how each call ended: stopped with an
 * error, handed over, or out of script. The canvas is shared by the whole process, so a test has
 * to read its pixels before the next run or reset.
 */
#include "records/records_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/canvas.h"
#include "program/records_state.h"
#include "program/table.h"
#include "records/records_file.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

// Pixels of the colour in the text band of a row, rank column left out.
int RowPixels(int rank, uint8_t colour, int x1 = 76, int x2 = 639) {
  // Rows are 20 pixels apart and their text is 8 high, so rank 1 covers y 237 to 244. Callers pass
  // x1 and x2 to look at a single column.
  const int y = 20 * rank + 217;
  return CountColour(x1, y, x2, y + 7, colour);
}

// The two fields are set in the arranging callback so that they are in place when the table is
// drawn. The defaults mean that no record is pending and every row should be grey.
DirectOutcome DrawTable(const Scenario& scenario, uint8_t pending = 0, int16_t rank = 0) {
  return RunDirect(
      scenario, "",
      [&] {
        Records.NewRecordPending = pending;
        Records.NewRecordRank = rank;
      },
      DrawRecordsTable);
}

TEST(RecordsTable, AnEmptyTableShowsTheGridHeadersAndRankNumbersOnly) {
  Scenario scenario;
  DirectOutcome outcome = DrawTable(scenario);
  ASSERT_FALSE(outcome.stopped);
  struct Fact {
    int x, y;
    uint8_t colour;
    const char* what;
  };
  // Frames and separators are double lines with a one-pixel gap, hence the black points between
  // two coloured ones. The ruling under row k lies at y 20 * k + 230: 250 for row 1 and 410 for
  // row 9.
  const Fact facts[] = {
      {50, 300, 6, "inner frame, left"},     {48, 300, 6, "outer frame, left"},
      {49, 300, 0, "between the frames"},    {580, 300, 6, "inner frame, right"},
      {582, 300, 6, "outer frame, right"},   {300, 198, 6, "outer frame, top"},
      {300, 432, 6, "outer frame, bottom"},  {300, 228, 6, "header line"},
      {300, 229, 0, "between header lines"}, {300, 230, 6, "header line"},
      {72, 215, 6, "rank separator"},        {74, 215, 6, "rank separator"},
      {250, 215, 6, "nickname separator"},   {252, 215, 6, "nickname separator"},
      {305, 215, 6, "points separator"},     {307, 215, 6, "points separator"},
      {440, 215, 6, "level separator"},      {442, 215, 6, "level separator"},
      {528, 215, 6, "length separator"},     {530, 215, 6, "length separator"},
      {60, 250, 6, "ruling of row 1"},       {100, 410, 6, "ruling of row 9"},
      {100, 260, 0, "inside row 2"},         {73, 300, 0, "between the separators"},
  };
  for (const Fact& fact : facts) EXPECT_EQ(PixelAt(fact.x, fact.y), fact.colour) << fact.what;
  EXPECT_GT(CountColour(295, 170, 350, 177, 4), 0) << "RECORDS";
  for (int rank = 1; rank <= 10; ++rank) {
    EXPECT_GT(CountColour(54, 20 * rank + 217, 70, 20 * rank + 224, 2), 0) << "number " << rank;
    EXPECT_EQ(RowPixels(rank, 7) + RowPixels(rank, 15), 0) << "row " << rank;
  }
}

// The header and a full table, each text where the layout puts it: the same
// texts drawn on their own land on the same pixels.
TEST(RecordsTable, TextsStandInTheirColumns) {
  Scenario scenario;
  std::vector<RecordEntry> entries;
  // The names grow from 10 to 19 characters and the points run from -1000 to -10000, so the
  // columns are tried with long values and with a minus sign.
  for (int k = 1; k <= 10; ++k)
    entries.push_back(MakeEntry(std::string(static_cast<size_t>(k + 9), 'W'),
                                static_cast<int16_t>(-1000 * k), static_cast<int16_t>(300 - k),
                                k % 2 ? "Very Easy" : "Hard", k % 2 ? "On" : "Off"));
  scenario.WriteFile("records.txt", BlockOf(entries));
  DirectOutcome outcome = DrawTable(scenario);
  ASSERT_FALSE(outcome.stopped);
  // The table's pixels are copied first because the reference texts are drawn on the same canvas
  // after it is reset.
  const std::vector<uint8_t> drawn(TheCanvas.pixels.begin(), TheCanvas.pixels.end());

  ResetCanvas();
  OpenCanvas(true);
  struct Text {
    int x, y;
    std::string text;
  };
  std::vector<Text> texts = {{57, 210, "\xFC"},   {130, 210, "Nickname"}, {256, 210, "Points"},
                             {356, 210, "Level"}, {463, 210, "Length"},   {536, 210, "Walls"}};
  for (int k = 1; k <= 10; ++k) {
    const RecordEntry& e = entries[static_cast<size_t>(k - 1)];
    const int y = 20 * k + 217;
    // Rank 10 starts 4 pixels further left than the single digits, half a character, which keeps
    // the numbers centred in their column.
    texts.push_back({k < 10 ? 58 : 54, y, std::to_string(k)});
    texts.push_back({84, y, TextOf(e.Nickname)});
    texts.push_back({262, y, std::to_string(e.Points)});
    texts.push_back({318, y, TextOf(e.Level)});
    texts.push_back({452, y, std::to_string(e.Length)});
    texts.push_back({540, y, TextOf(e.Walls)});
  }
  int misplaced = 0;
  for (const Text& t : texts) {
    // Colour 1 belongs to the reference texts alone, while the table writes its texts in 2 and 7,
    // so the two drawings are compared by shape and not by colour.
    SetColor(1);
    OutTextXY(t.x, t.y, t.text);
  }
  // The area stays inside the inner frame at x 50 and 580 and starts below the RECORDS title.
  // Rulings and separators have colour 6 and drop out of the comparison, which counts missing
  // pixels as well as extra ones.
  for (int y = 205; y < 430; ++y)
    for (int x = 51; x < 580; ++x) {
      bool text = PixelAt(x, y) == 1;
      uint8_t colour = drawn[static_cast<size_t>(y * kCanvasWidth + x)];
      bool drawnText = colour == 2 || colour == 7;
      misplaced += text != drawnText;
    }
  EXPECT_EQ(misplaced, 0);
  // Nineteen characters end at x 235, inside the column.
  int rightmost = 0;
  // Characters are 8 pixels wide, so the nineteenth of a name starting at x 84 covers 228 to 235.
  // A last pixel beyond 227 proves that it was drawn, and one up to 235 that nothing follows it.
  for (int x = 74; x < 250; ++x)
    if (CountColour(x, 417, x, 424, 1) > 0) rightmost = x;
  EXPECT_LE(rightmost, 235);
  EXPECT_GT(rightmost, 227);
}

TEST(RecordsTable, RowsRunDownTheRanksToTheFirstEmptyEntryAndTheLatestIsWhite) {
  struct Case {
    const char* what;
    std::vector<uint8_t> used;  // the Used byte of ranks 1..10
    uint8_t pending;
    int16_t rank;
    std::string rows;  // per rank: '.' none, 'g' light grey, 'w' white
  };
  // Only a Used byte of exactly 1 counts; 2 and 255 end the rows just as 0 does. With a record
  // pending, the rows below it are a run of their own: in the last case the hole at rank 2 stops
  // the upper run, yet ranks 3 and 4 still appear.
  const Case cases[] = {
      {"all ten used", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, 0, "gggggggggg"},
      {"a hole at rank 3", {1, 1, 0, 1, 1, 0, 0, 0, 0, 0}, 0, 0, "gg........"},
      {"a Used byte of 2", {1, 2, 1, 1, 0, 0, 0, 0, 0, 0}, 0, 0, "g........."},
      {"a Used byte of 255 first", {255, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 0, 0, ".........."},
      {"the latest at rank 4 of 6", {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, 1, 4, "gggwgg...."},
      {"the same once a game started", {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, 0, 4, "gggggg...."},
      {"the latest at rank 1", {1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 1, 1, "wgg......."},
      {"the latest at rank 10", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 10, "gggggggggw"},
      {"the latest cleared away", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 2, ".........."},
      {"a hole above the latest", {1, 0, 1, 1, 0, 0, 0, 0, 0, 0}, 1, 3, "g.wg......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    std::vector<uint8_t> block = TableOfPoints({90, 80, 70, 60, 50, 40, 30, 20, 10, 5});
    // The points of all ten entries stay in the block, so a row that is left out is left out
    // because of its Used byte and not for want of data.
    for (size_t k = 0; k < 10; ++k) block[65 * k + 64] = c.used[k];
    scenario.WriteFile("records.txt", block);
    DirectOutcome outcome = DrawTable(scenario, c.pending, c.rank);
    ASSERT_FALSE(outcome.stopped);
    std::string rows;
    for (int rank = 1; rank <= 10; ++rank) {
      int grey = RowPixels(rank, 7), white = RowPixels(rank, 15);
      rows += grey && !white ? 'g' : white && !grey ? 'w' : !grey && !white ? '.' : '?';
    }
    EXPECT_EQ(rows, c.rows);
  }
}

TEST(RecordsTable, AMissingOrShortFileStopsAfterTheGridBeforeAnyRow) {
  struct Case {
    const char* what;
    bool withFile;
    size_t size;
    int error;
  };
  const Case cases[] = {
      {"no file", false, 0, 2}, {"an empty file", true, 0, 100}, {"649 bytes", true, 649, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario(false);
    // Filling with 1 marks ranks 1 to 9 of the 649-byte file as used, since the missing byte is
    // the Used byte of rank 10. Drawing from a partly read block would therefore show rows.
    if (c.withFile) scenario.WriteFile("records.txt", std::vector<uint8_t>(c.size, 1));
    DirectOutcome outcome = DrawTable(scenario);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.exitCode, c.error);
    EXPECT_EQ(PixelAt(48, 300), 6) << "the frame is drawn";
    EXPECT_GT(CountColour(54, 417, 70, 424, 2), 0) << "so is the number 10";
    EXPECT_EQ(CountColour(76, 237, 639, 424, 7), 0) << "no row";
  }
}

// Noise in every byte of the block: nothing is drawn from outside it, no
// text is longer than 19 characters, and the rows shown are the ones the
// Used bytes call for. Run under the sanitizers too.
TEST(RecordsTable, AnyBlockIsDrawnWithinItsFields) {
  Scenario scenario;
  // The seed is fixed, so a failing round comes back under the same number in the next run.
  std::mt19937 random(20240601);
  int drawnRows = 0;
  constexpr int kRounds = 1500;
  for (int rounds = 0; rounds < kRounds; ++rounds) {
    const std::vector<uint8_t> block = RandomBlock(random);
    scenario.WriteFile("records.txt", block);
    const uint8_t pending = random() % 2;
    const auto rank = static_cast<int16_t>(1 + random() % 10);
    DirectOutcome outcome = DrawTable(scenario, pending, rank);
    ASSERT_FALSE(outcome.stopped) << "round " << rounds;

    // Ranks count from 1 and the block from 0: rank 3 has its Used byte at 65 * 2 + 64 = 194.
    auto used = [&](int k) { return block[static_cast<size_t>(65 * (k - 1) + 64)] == 1; };
    Table<char, 11> expected;
    expected.fill('.');
    // The upper run ends at the first unused entry or at the pending rank, the lower one starts
    // just after that rank, and the pending row depends on its own Used byte alone. Used bytes 1,
    // 0, 0, 1, 0 with rank 3 pending give rows at ranks 1 and 4.
    if (pending == 1) {
      for (int k = 1; k <= 10 && k != rank && used(k); ++k) expected[k] = 'g';
      for (int k = rank + 1; k <= 10 && used(k); ++k) expected[k] = 'g';
      if (used(rank)) expected[rank] = 'w';
    } else {
      for (int k = 1; k <= 10 && used(k); ++k) expected[k] = 'g';
    }
    for (int k = 1; k <= 10; ++k) {
      SCOPED_TRACE("round " + std::to_string(rounds) + " rank " + std::to_string(k));
      // The points always show at least one digit.
      const int grey = RowPixels(k, 7, 262, 304), white = RowPixels(k, 15, 262, 304);
      ASSERT_EQ(grey > 0, expected[k] == 'g');
      ASSERT_EQ(white > 0, expected[k] == 'w');
      drawnRows += grey + white > 0;
      // Past 19 characters of the name, up to the points: nothing.
      ASSERT_EQ(RowPixels(k, 7, 236, 261) + RowPixels(k, 15, 236, 261), 0);
    }
  }
  // On average more than one row per round must have been seen; otherwise the checks above could
  // pass on empty tables.
  EXPECT_GT(drawnRows, kRounds) << "the noise shows rows";
}

// Every byte of the table that clearing must keep is noise.
std::vector<uint8_t> NoisyTable(uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> block = RandomBlock(random);
  // With every Used byte at 1, clearing has something to change at each of the ten ranks.
  for (size_t k = 0; k < 10; ++k) block[65 * k + 64] = 1;
  return block;
}

std::vector<uint8_t> Cleared(std::vector<uint8_t> block) {
  // The three bytes of an entry that clearing sets to 0 are its last, Used, and those at 60 and
  // 61. For rank 2 they are bytes 125, 126 and 129 of the block.
  for (size_t k = 0; k < 10; ++k) block[65 * k + 60] = block[65 * k + 61] = block[65 * k + 64] = 0;
  return block;
}

TEST(RecordsClearing, TheEightKeysOfTheTwoLayoutsAnswerAndOthersAreReadPast) {
  // kWaits stands for a script that runs out while the question is still open.
  enum Answer { kConfirms, kRefuses, kWaits };
  struct Case {
    const char* keys;
    Answer answer;
  };
  // The first eight cases give each answering key on its own. The last three put other keys first:
  // Enter does not confirm, Esc does not refuse, and the question stays open until one of the
  // eight arrives.
  const Case cases[] = {
      {"key Y", kConfirms},
      {"key y", kConfirms},
      {"key byte 0x8D", kConfirms},
      {"key byte 0xAD", kConfirms},
      {"key N", kRefuses},
      {"key n", kRefuses},
      {"key byte 0x92", kRefuses},
      {"key byte 0xE2", kRefuses},
      {"key x\nkey Enter\nkey Y", kConfirms},
      {"key Down\nkey byte 0xE0\nkey N", kRefuses},
      {"key Esc\nkey Up\nkey byte 0xA4\nkey Space", kWaits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Scenario scenario;
    const std::vector<uint8_t> old = NoisyTable(31);
    scenario.WriteFile("records.txt", old);
    // Taken before the run, since equal bytes alone could not show whether a refusal had rewritten
    // the file.
    const uint64_t inode = InodeOf(scenario.PathOf("records.txt"));

    // Colour around the prompt shows the bounds of the erasing.
    auto paint = [] {
      // The painted field reaches 10 pixels past the erased area on the left and right and 5 above
      // and below, so erasing too much would eat into the colour.
      SetColor(9);
      for (int y = 145; y <= 165; ++y) Line(235, y, 450, y);
    };
    DirectOutcome outcome =
        RunDirect(scenario, std::string(c.keys) + "\n", paint, ConfirmClearRecords);

    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(outcome.handedOver, c.answer == kConfirms) << "the main menu is entered afresh";
    EXPECT_EQ(outcome.scriptEnded, c.answer == kWaits) << "another key is read";
    if (c.answer == kConfirms) {
      EXPECT_EQ(scenario.ReadFile("recordslast.txt"), old);
      EXPECT_EQ(scenario.ReadFile("records.txt"), Cleared(old));
      // The canvas is checked only for the other two answers, where the program stays at the menu
      // or at the question.
      continue;
    }
    EXPECT_FALSE(scenario.FileExists("recordslast.txt"));
    EXPECT_EQ(scenario.ReadFile("records.txt"), old);
    EXPECT_EQ(InodeOf(scenario.PathOf("records.txt")), inode);
    if (c.answer == kRefuses) {
      EXPECT_EQ(CountColour(245, 150, 440, 160, 0), 196 * 11) << "the prompt is erased";
      // The field has 216 * 21 = 4536 pixels and the erased area 196 * 11 = 2156, which leaves
      // 2380 in colour 9.
      EXPECT_EQ(CountColour(235, 145, 450, 165, 9), 216 * 21 - 196 * 11) << "and no more";
    } else {
      // The question has 18 characters of 8 pixels, x 250 to 393. Its underline reaches 5 pixels
      // further on each side, 245 to 398, which makes 154.
      EXPECT_GT(CountColour(250, 150, 393, 157, 10), 0) << "ARE YOU SHURE? Y,N";
      EXPECT_EQ(CountColour(245, 160, 398, 160, 10), 154) << "its underline";
    }
  }
}

TEST(RecordsClearing, AnEmptyTableIsClearedAllTheSame) {
  Scenario scenario;
  // The table holds the same bytes before and after, so the changed inode is what shows that
  // records.txt was written at all.
  const uint64_t inode = InodeOf(scenario.PathOf("records.txt"));
  DirectOutcome outcome = RunDirect(
      scenario, "key Y\n", [] {}, ConfirmClearRecords);
  EXPECT_TRUE(outcome.handedOver);
  EXPECT_NE(InodeOf(scenario.PathOf("records.txt")), inode) << "written anew";
  // The copy of the previous table is made even when there was no record in it to keep.
  EXPECT_EQ(scenario.ReadFile("recordslast.txt"), EmptyRecords());
  EXPECT_EQ(scenario.ReadFile("records.txt"), EmptyRecords());
}

}  // namespace
}  // namespace snake::testing
