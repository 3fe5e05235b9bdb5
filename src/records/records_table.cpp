#include "records/records_table.h"

#include <string>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "program/handover.h"
#include "program/records_state.h"
#include "records/records_file.h"

namespace snake {

namespace {

struct Header {
  int x;
  const char* text;
};

bool IsUsed(int rank) {
  return Records.RecordsTable[rank].Used == 1;
}

// Rows in light grey from `first` on, up to the first empty entry, rank 10,
// or (when it is not 0) the rank `stop`, which is left out.
void DrawPlainRows(int first, int stop) {
  for (int k = first; k <= kRecordCount && k != stop && IsUsed(k); ++k) {
    SetColor(LightGray);
    DrawRecordRow(k);
  }
}

bool Confirms(uint8_t key) {
  return key == 'Y' || key == 'y' || key == 0x8D || key == 0xAD;
}
bool Refuses(uint8_t key) {
  return key == 'N' || key == 'n' || key == 0x92 || key == 0xE2;
}

void DrawTableGrid() {
  SetColor(Red);
  OutTextXY(295, 170, "RECORDS");

  SetColor(Brown);
  Rectangle(50, 200, 580, 430);
  Rectangle(48, 198, 582, 432);
  Line(51, 230, 579, 230);
  Line(51, 228, 579, 228);
  for (int x : {72, 74, 250, 252, 530, 528, 305, 307, 440, 442}) Line(x, 200, x, 430);
  for (int i = 1; i <= kRecordCount; ++i) Line(50, 20 * i + 230, 580, 20 * i + 230);

  SetColor(Green);
  // The rank header is the numero sign of code page 866.
  static constexpr Header kHeaders[] = {{57, "\xFC"},   {130, "Nickname"}, {256, "Points"},
                                        {356, "Level"}, {463, "Length"},   {536, "Walls"}};
  for (const Header& header : kHeaders) OutTextXY(header.x, 210, header.text);
  for (int i = 1; i <= 9; ++i) OutTextXY(58, 20 * i + 217, std::to_string(i));
  OutTextXY(54, 417, "10");
}

void DrawTableRows() {
  if (Records.NewRecordPending != 1) {
    DrawPlainRows(1, 0);
    return;
  }
  // The latest record is drawn last, in white, over whatever lies there.
  const int r = Records.NewRecordRank;
  DrawPlainRows(1, r);
  DrawPlainRows(r + 1, 0);
  if (r >= 1 && r <= kRecordCount && IsUsed(r)) {
    SetColor(White);
    DrawRecordRow(r);
  }
}

}  // namespace

// The table is drawn again with the menu over itself, so its grid and its
// rows are kept (pc/kept_drawing.h); the rows are those of the file as it is
// read each time.
void DrawRecordsTable() {
  static KeptDrawing grid, rows;
  DrawKept(grid, DrawTableGrid);
  LoadRecords();
  DrawKept(rows, DrawTableRows,
           {BytesOf(Records.RecordsTable), BytesOf(Records.NewRecordPending),
            BytesOf(Records.NewRecordRank)});
}

void DrawRecordRow(int rank) {
  const RecordEntry& entry = Records.RecordsTable[rank];
  const int y = 20 * rank + 217;
  OutTextXY(84, y, TextOf(entry.Nickname));
  OutTextXY(262, y, std::to_string(entry.Points));
  OutTextXY(318, y, TextOf(entry.Level));
  OutTextXY(452, y, std::to_string(entry.Length));
  OutTextXY(540, y, TextOf(entry.Walls));
}

void ConfirmClearRecords() {
  for (;;) {
    SetColor(LightGreen);
    // The game's own spelling, kept: see docs/faithfulness.md.
    OutTextXY(250, 150, "ARE YOU SHURE? Y,N");
    Line(245, 160, 398, 160);
    const uint8_t key = ReadKey();
    if (Confirms(key)) {
      LoadRecords();
      SaveRecordsBackup();
      // Only the points and the flag go: the names and the rest stay in the
      // file, as they always did.
      for (int k = 1; k <= kRecordCount; ++k) {
        Records.RecordsTable[k].Points = 0;
        Records.RecordsTable[k].Used = 0;
      }
      SaveRecords();
      EnterMainMenu();
    }
    if (Refuses(key)) {
      SetColor(Black);
      for (int x = 245; x <= 440; ++x) Line(x, 150, x, 160);
      return;
    }
  }
}

}  // namespace snake
