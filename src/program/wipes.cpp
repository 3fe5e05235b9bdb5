/*
 * Blackens an area one line at a time, pausing after each line.
 */
#include "program/wipes.h"

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/palette.h"

namespace snake {

void WipeScreen() {
  SetColor(Black);
  for (int y = 0; y <= 479; ++y) {
    Line(0, y, 639, y);
    Delay(100);
  }
}

void WipeBox() {
  SetColor(Black);
  // Spans the local menu's items, at 338 to 398.
  for (int y = 440; y >= 310; --y) {
    Line(240, y, 399, y);
    Delay(100);
  }
}

}  // namespace snake
