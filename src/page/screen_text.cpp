#include "page/screen_text.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "pc/cp866.h"
#include "pc/font8x8.h"
#include "pc/palette.h"

namespace snake {

namespace {

constexpr int kCellSide = 8;

// A cell's pixels other than black, one bit each, row by row from the top,
// bit 7 of each row the leftmost pixel: the font's own layout.
uint64_t CellBits(const Canvas& canvas, int x, int y, bool rowsDoubled) {
  uint64_t bits = 0;
  for (int row = 0; row < kCellSide; ++row) {
    const int py = y + (rowsDoubled ? 2 * row : row);
    uint64_t line = 0;
    for (int column = 0; column < kCellSide; ++column) {
      const int px = x + column;
      const bool inside = px >= 0 && px < kCanvasWidth && py >= 0 && py < kCanvasHeight;
      line = line << 1 | (inside && canvas.At(px, py) != Black ? 1u : 0u);
    }
    bits = bits << 8 | line;
  }
  return bits;
}

uint64_t GlyphBits(const Glyph& glyph) {
  uint64_t bits = 0;
  for (const uint8_t row : glyph) bits = bits << 8 | row;
  return bits;
}

bool LatinLetter(int code) {
  return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
}

// The code of the font's glyph with these bits: a Latin letter where one
// looks so (the 0 is the O), else the lowest code that does.
std::optional<uint8_t> CodeOfGlyph(uint64_t bits) {
  std::optional<uint8_t> found;
  for (int code = 1; code <= 255; ++code) {
    if (GlyphBits(kFont8x8[static_cast<size_t>(code)]) != bits) continue;
    if (LatinLetter(code)) return static_cast<uint8_t>(code);
    if (!found) found = static_cast<uint8_t>(code);
  }
  return found;
}

// The colour of a text: that of its first pixel that is not black.
std::optional<uint8_t> TextColour(const Canvas& canvas, int x, int y, int cells) {
  for (int row = y; row < y + kCellSide; ++row)
    for (int px = x; px < x + kCellSide * cells && px < kCanvasWidth; ++px)
      if (canvas.At(px, row) != Black) return canvas.At(px, row);
  return std::nullopt;
}

// Words put together, one piece after another.
void Add(std::string& out, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) out += piece;
}

// A number as the game draws it: its 0 is the O of the font.
std::string NumberAt(const Canvas& canvas, int x, int y, int cells) {
  std::string text = ReadCanvasText(canvas, x, y, cells);
  for (char& c : text)
    if (c == 'O') c = '0';
  return text;
}

bool Says(const Canvas& canvas, int x, int y, std::string_view text) {
  return ReadCanvasText(canvas, x, y, static_cast<int>(text.size())) == text;
}

// The board's dark grey frame, (139, 99)-(501, 281): the middles of its sides,
// of which a game over's burst can cover one.
bool BoardShown(const Canvas& canvas) {
  constexpr std::array<std::array<int, 2>, 4> kFramePoints{
      {{139, 190}, {501, 190}, {320, 99}, {320, 281}}};
  int seen = 0;
  for (const auto& point : kFramePoints)
    if (canvas.At(point[0], point[1]) == DarkGray) ++seen;
  return seen >= 3;
}

struct MenuItem {
  int x, y, cells;
};

// ", ITEM chosen" for the item of a highlight menu drawn in brown, the
// chosen one; nothing when none is.
std::string Chosen(const Canvas& canvas, std::initializer_list<MenuItem> items) {
  for (const MenuItem& item : items) {
    if (TextColour(canvas, item.x, item.y, item.cells) != Brown) continue;
    const std::string text = ReadCanvasText(canvas, item.x, item.y, item.cells);
    if (!text.empty()) return ", " + text + " chosen";
  }
  return "";
}

// The main menu's records table: the rows drawn, the newest record in white.
std::string RecordsTableText(const Canvas& canvas) {
  std::string rows;
  for (int rank = 1; rank <= 10; ++rank) {
    const int y = 20 * rank + 217;
    const std::string level = ReadCanvasText(canvas, 318, y, 15);
    // (The points column ends at its separator, x 305: five characters.)
    const std::string points = NumberAt(canvas, 262, y, 5);
    if (level.empty() && points.empty()) break;
    Add(rows, {rows.empty() ? "" : "; ", std::to_string(rank), ". ",
               ReadCanvasText(canvas, 84, y, 19), ", ", points, " points, ", level, ", length ",
               NumberAt(canvas, 452, y, 4), ", walls ", ReadCanvasText(canvas, 540, y, 4)});
    if (TextColour(canvas, 318, y, 15) == White) rows += " (the newest record)";
  }
  return rows.empty() ? "The records table is empty." : "The records table: " + rows + ".";
}

ScreenText MainMenuText(const Canvas& canvas) {
  ScreenText text{"Main menu" + Chosen(canvas, {{269, 40, 13},
                                                {269, 50, 13},
                                                {269, 60, 13},
                                                {269, 70, 13},
                                                {269, 80, 13},
                                                {269, 90, 13}}),
                  RecordsTableText(canvas)};
  if (Says(canvas, 250, 150, "ARE YOU SHURE? Y,N"))
    text.summary = "Clear the records? ARE YOU SHURE? Y,N";
  return text;
}

// The side texts of a game: its level, walls, points and length.
std::string GameFigures(const Canvas& canvas) {
  std::string figures;
  Add(figures, {"Level ", ReadCanvasText(canvas, 20, 115, 9), ", walls ",
                ReadCanvasText(canvas, 20, 165, 3), ", ", NumberAt(canvas, 568, 115, 6),
                " points, length ", NumberAt(canvas, 572, 165, 4), "."});
  return figures;
}

ScreenText OptionsText(const Canvas& canvas, bool inGame) {
  ScreenText text{inGame ? "Options of the game" : "Options", "The level is "};
  // The chosen level's marker, a yellow disc left of its name.
  std::string level = "not marked";
  for (const int y : {340, 350, 360, 370, 380})
    if (canvas.At(275, y + 3) == Yellow) level = ReadCanvasText(canvas, 285, y, 9);
  text.summary += Chosen(canvas, {{285, 340, 9},
                                  {285, 350, 9},
                                  {285, 360, 9},
                                  {285, 370, 9},
                                  {285, 380, 9},
                                  {285, 400, 9},
                                  {285, 420, 2}});
  Add(text.details, {level, "; ", ReadCanvasText(canvas, 285, 400, 9), "."});
  if (inGame) Add(text.details, {" ", GameFigures(canvas)});
  return text;
}

ScreenText GameText(const Canvas& canvas, bool readingLine) {
  if (Says(canvas, 265, 320, "CHOOSE A LEVEL")) return OptionsText(canvas, true);
  if (Says(canvas, 275, 338, "Continue"))
    return {"Local menu" +
                Chosen(canvas, {{275, 338, 12}, {275, 358, 12}, {275, 378, 12}, {275, 398, 12}}),
            GameFigures(canvas)};
  if (readingLine && Says(canvas, 180, 370, "CONGRUTILATION")) {
    const std::string name = ReadCanvasText(canvas, 232, 336, 23, true);
    ScreenText text{"A new record: type your name, then Enter", ""};
    if (name.empty())
      text.details = "No name typed yet. ";
    else
      Add(text.details, {"The name so far: ", name, ". "});
    text.details += GameFigures(canvas);
    return text;
  }
  if (Says(canvas, 220, 390, "Press any key to continue"))
    return {"Game over: press any key to continue", GameFigures(canvas)};
  ScreenText text{"Game", GameFigures(canvas)};
  Add(text.details, {" ", ReadCanvasText(canvas, 199, 350, 32)});
  return text;
}

ScreenText AboutText(const Canvas& canvas) {
  ScreenText text{"About", ""};
  Add(text.details,
      {ReadCanvasText(canvas, 95, 340, 53), ". ", ReadCanvasText(canvas, 140, 360, 50), ". ",
       ReadCanvasText(canvas, 140, 380, 50), ". Press any key to continue."});
  return text;
}

}  // namespace

std::string ReadCanvasText(const Canvas& canvas, int x, int y, int cells, bool rowsDoubled) {
  std::string cp866;
  for (int cell = 0; cell < cells; ++cell) {
    const uint64_t bits = CellBits(canvas, x + kCellSide * cell, y, rowsDoubled);
    const std::optional<uint8_t> code = bits == 0 ? uint8_t{' '} : CodeOfGlyph(bits);
    cp866 += code ? static_cast<char>(*code) : '?';
  }
  cp866.erase(cp866.find_last_not_of(' ') + 1);
  return Utf8FromCp866(cp866);
}

ScreenText DescribeScreen(const Canvas& canvas, bool readingLine) {
  if (Says(canvas, 295, 170, "RECORDS")) return MainMenuText(canvas);
  if (!BoardShown(canvas)) return {};
  if (Says(canvas, 20, 100, "LEVEL")) return GameText(canvas, readingLine);
  if (Says(canvas, 265, 320, "CHOOSE A LEVEL")) return OptionsText(canvas, false);
  if (Says(canvas, 225, 350, "Press Any Key To Continue"))
    return {"Intro: SNAKE in block letters on the board", "Press Any Key To Continue."};
  if (!ReadCanvasText(canvas, 95, 340, 53).empty()) return AboutText(canvas);
  return {"Intro: SNAKE in block letters on the board", ""};
}

}  // namespace snake
