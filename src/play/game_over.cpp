#include "play/game_over.h"

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "play/game_start.h"
#include "program/game_state.h"
#include "program/records_state.h"
#include "program/settings.h"
#include "records/record_place.h"
#include "records/records_file.h"

namespace snake {

namespace {

// 1000 red dots in a square of `spread` pixels around the cell, the column
// drawn before the row.
void DrawBurst(PixelPoint origin, uint16_t spread) {
  const int offset = spread / 2;
  for (int k = 0; k < 1000; ++k) {
    int r = Random(spread);
    int s = Random(spread);
    PutPixel(origin.x + 6 + r - offset, origin.y + 6 + s - offset, Red);
  }
}

void AskForName() {
  do {
    SetColor(Red);
    // "CONGRUTILATION" and "prees" are the game's own spelling, kept: see
    // docs/faithfulness.md.
    OutTextXY(180, 370, "CONGRUTILATION YOU BEAT THE RECORD!!!");
    SetColor(Brown);
    OutTextXY(230, 390, "Please, input your name");
    OutTextXY(230, 404, "    and prees Enter");
    SetColor(Yellow);
    Rectangle(220, 330, 423, 355);
    GotoXY(30, 22);
    TextColor(White);
    ReadLine(Records.PlayerName);
    if (Records.PlayerName.size() > 255) Records.PlayerName.resize(255);
    StoreText(Records.RecordsTable[Records.NewRecordRank].Nickname, Records.PlayerName);
    // An empty name is saved too, and then asked for again.
    SaveRecords();
  } while (Records.PlayerName.empty());
}

}  // namespace

void GameOver() {
  EraseGamePrompt();

  const Cell head = Game.SnakeBody[1];
  const PixelPoint origin = CellOrigin[head.column][head.row];
  DrawBurst(origin, 50);
  DrawBurst(origin, 30);

  Sound(300);
  Delay(10000);
  NoSound();

  LoadRecords();
  // Empty entries take part in the search too: they hold 0 points, so the
  // used ones always stand together from rank 1.
  bool RecordFound = false;
  RecordEntry* const first = &Records.RecordsTable[1];
  RecordEntry* const last = first + kRecordCount;
  RecordEntry* const place =
      RecordPlace(first, last, Game.Score, [](const RecordEntry& entry) { return entry.Points; });
  if (place != last) {
    const int i = static_cast<int>(place - first) + 1;
    for (int j = kRecordCount - 1; j >= i; --j)
      Records.RecordsTable[j + 1] = Records.RecordsTable[j];
    RecordEntry& entry = Records.RecordsTable[i];
    entry.Points = Game.Score;
    entry.Length = Game.SnakeLength;
    StoreText(entry.Level, Settings.LevelName);
    StoreText(entry.Walls, Settings.WallsText);
    entry.Used = 1;
    RecordFound = true;
    Records.NewRecordPending = 1;
    Records.NewRecordRank = static_cast<int16_t>(i);
  }

  if (!RecordFound) {
    SetColor(Brown);
    OutTextXY(220, 390, "Press any key to continue");
    ReadKey();
    return;
  }
  AskForName();
}

}  // namespace snake
