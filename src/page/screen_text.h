// The picture in words, for the page's text alternative of its canvas. The
// page knows the game only as any player does, by what it shows: it reads the
// game's own texts off the canvas, in the game's own 8x8 font, at the places
// where the screens draw them, and names the screen from what it finds there
// (the records table's title for the main menu, the game's side labels, the
// options box's heading, a prompt). The colour of a text tells the chosen
// item of a menu and the newest record, as it tells a player.
#pragma once

#include <string>

#include "pc/canvas.h"

namespace snake {

struct ScreenText {
  std::string summary;  // the screen and its choice, to be announced; empty: not known
  std::string details;  // what else it shows: the records, the game's figures
};

// What the canvas shows; `readingLine` while the game reads a line of text
// (the console says so), which only the record's name entry does.
ScreenText DescribeScreen(const Canvas& canvas, bool readingLine);

// The text of `cells` character cells from (x, y), read with the 8x8 font:
// each cell's pixels other than black as one glyph, UTF-8 out. A blank cell
// is a space, a cell that is no glyph of the font a '?'; trailing spaces are
// dropped. With `rowsDoubled`, each row of a glyph is two rows of pixels (the
// console's echo). Where two characters look alike, a Latin letter is read
// (the font draws 0 as O, and the Cyrillic А as the Latin A), else the lower
// code.
std::string ReadCanvasText(const Canvas& canvas, int x, int y, int cells, bool rowsDoubled = false);

}  // namespace snake
