/*
 * Writes the script lines that tests type, and reads snapshots pixel by pixel to tell which text,
 * board cell or menu item they show. The text checks compare the screen with the 8x8 font's bits,
 * while the cell checks sample one chosen pixel per cell. Positions are worked out from fixed
 * numbers here, so these must follow any change of the screen's layout.
 */
#include "support/screen_checks.h"

#include "pc/canvas.h"
#include "pc/font8x8.h"
#include "support/scenario.h"

namespace snake::testing {

namespace {

// `dx` picks the character and then the bit, the leftmost pixel being the highest bit: dx = 10 is
// bit 5 of the second character. `dx` must lie within the text's width and `dy` in 0..7, as
// nothing is checked here.
bool GlyphSet(const std::string& text, int dx, int dy) {
  const Glyph& glyph = kFont8x8[static_cast<uint8_t>(text[static_cast<size_t>(dx / 8)])];
  return glyph[static_cast<size_t>(dy)] >> (7 - dx % 8) & 1;
}

int TextWidth(const std::string& text) {
  return 8 * static_cast<int>(text.size());
}

// Where the board's cell starts on the screen; worked out here rather than
// read from the game's CellOrigin, so that a wrong table shows.
int CellLeft(int column) {
  // Cells are 15 pixels apart and counted from 1, so column 1 starts at x = 141 and row 1, below,
  // at y = 101.
  return 126 + 15 * column;
}
int CellTop(int row) {
  return 86 + 15 * row;
}

// The first cell, row by row, whose eye pixel has the colour: only the head
// has a red eye, and the food's brown block covers it.
Cell CellWithEyeIn(const Snapshot& shot, uint8_t colour) {
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      if (PixelAt(shot, CellLeft(column) + 6, CellTop(row) + 6) == colour)
        return {static_cast<int16_t>(column), static_cast<int16_t>(row)};
  return {};
}

// The order gives the item numbers 1..6, and each text's length sets the width that
// MainMenuHighlight searches.
constexpr const char* kMainMenuItems[] = {"NEW GAME",      "OPTIONS", "SEE ANIMATION",
                                          "CLEAN RECORDS", "ABOUT",   "EXIT"};

}  // namespace

std::string Keys(std::initializer_list<const char*> keys, int pause) {
  std::string script;
  for (const char* key : keys) script += std::string("key ") + key + "\n";
  return script + "wait " + std::to_string(pause) + "\n";
}

std::string Repeat(const char* key, int times) {
  std::string script;
  for (int i = 0; i < times; ++i) script += std::string("key ") + key + "\n";
  return script + "wait 20000\n";
}

std::string Shot(const std::string& name) {
  return "shot " + name + ".png\n";
}

std::string StepsTo(Cell food) {
  std::string script;
  auto step = [&script](const char* arrow, int times) {
    for (int i = 0; i < times; ++i) script += Keys({arrow, "x"});
  };
  // Rows come first, then columns: food at column 8, row 3 gives two steps Up and three Right. A
  // food in row 5 or column 5 needs no step that way, since the count is 0.
  step(food.row < 5 ? "Up" : "Down", food.row < 5 ? 5 - food.row : food.row - 5);
  step(food.column > 5 ? "Right" : "Left", food.column > 5 ? food.column - 5 : 5 - food.column);
  return script;
}

Snapshot CanvasSnapshot() {
  return {"", 0, {TheCanvas.pixels.begin(), TheCanvas.pixels.end()}};
}

bool AllBlack(const Snapshot& shot, Box box) {
  return CountColour(shot, box.x1, box.y1, box.x2, box.y2, 0) ==
         (box.x2 - box.x1 + 1) * (box.y2 - box.y1 + 1);
}

::testing::AssertionResult ShowsOnly(const Snapshot& shot, Box box, int x, int y,
                                     const std::string& text, uint8_t colour) {
  // Stops at the first wrong pixel. Text that reaches outside the box is not checked there, so the
  // box must cover all that matters.
  const int width = TextWidth(text);
  for (int py = box.y1; py <= box.y2; ++py) {
    for (int px = box.x1; px <= box.x2; ++px) {
      bool inText = px >= x && px < x + width && py >= y && py < y + 8;
      uint8_t expected = inText && GlyphSet(text, px - x, py - y) ? colour : 0;
      if (PixelAt(shot, px, py) != expected)
        return ::testing::AssertionFailure()
               << "(" << px << "," << py << ") is " << int{PixelAt(shot, px, py)} << ", not "
               << int{expected} << ", around \"" << text << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsText(const Snapshot& shot, int x, int y, const std::string& text,
                                     uint8_t colour) {
  return ShowsOnly(shot, {x, y, x + TextWidth(text) - 1, y + 7}, x, y, text, colour);
}

::testing::AssertionResult ShowsText(int x, int y, const std::string& text, uint8_t colour) {
  return ShowsText(CanvasSnapshot(), x, y, text, colour);
}

::testing::AssertionResult DrawnIn(const Snapshot& shot, int x, int y, const std::string& text,
                                   uint8_t colour) {
  // Only the glyphs' set pixels are compared, so an empty text or one of blanks passes on any
  // screen.
  for (int dy = 0; dy < 8; ++dy)
    for (int dx = 0; dx < TextWidth(text); ++dx)
      if (GlyphSet(text, dx, dy) && PixelAt(shot, x + dx, y + dy) != colour)
        return ::testing::AssertionFailure()
               << "\"" << text << "\" is not in colour " << int{colour} << " at (" << x + dx << ","
               << y + dy << ")";
  return ::testing::AssertionSuccess();
}

uint8_t CellColour(const Snapshot& shot, int column, int row) {
  // Two pixels in from the cell's corner, (143, 103) for the first cell, while the eye is looked
  // for six pixels in.
  return PixelAt(shot, CellLeft(column) + 2, CellTop(row) + 2);
}

uint8_t CellColour(int column, int row) {
  return PixelAt(CellLeft(column) + 2, CellTop(row) + 2);
}

Cell HeadCell(const Snapshot& shot) {
  return CellWithEyeIn(shot, 4);
}

Cell FoodCell(const Snapshot& shot) {
  return CellWithEyeIn(shot, 6);
}

int MainMenuHighlight(const Snapshot& shot) {
  int found = 0;
  for (int k = 1; k <= 6; ++k) {
    // "NEW GAME" is 64 pixels wide, so item 1 is searched in x 269..332 and y 40..47; each further
    // item lies 10 pixels lower.
    int right = 269 + TextWidth(kMainMenuItems[k - 1]) - 1;
    int y = 30 + 10 * k;
    int brown = CountColour(shot, 269, y, right, y + 7, 6);
    int white = CountColour(shot, 269, y, right, y + 7, 15);
    // Brown without white marks the highlight, and a second such item makes the answer 0. White
    // without brown is an ordinary item and the loop goes on; both colours together, or neither,
    // end it with 0.
    if (brown > 0 && white == 0) {
      if (found) return 0;
      found = k;
    } else if (brown != 0 || white == 0) {
      return 0;
    }
  }
  return found;
}

}  // namespace snake::testing
