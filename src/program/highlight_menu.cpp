/*
 * Keeps a menu's highlight in its item colours and index: a menu loop resets them once, then reads
 * key after key, and acts itself on keys other than Up and Down.
 */
#include "program/highlight_menu.h"

#include <utility>

#include "pc/console.h"

namespace snake {

void EnterHighlight(HighlightMenu& menu) {
  menu.ItemColours[1] = kHighlightColour;
  menu.HighlightIndex = 1;
  for (int k = 2; k <= menu.ItemCount; ++k) menu.ItemColours[k] = kItemColour;
}

void ReadMenuKey(HighlightMenu& menu, void (*draw)()) {
  menu.MenuKey = ReadKey();
  const int last = menu.ItemCount;
  int16_t& index = menu.HighlightIndex;
  auto& colours = menu.ItemColours;
  if (menu.MenuKey == kKeyDown) {
    if (index == last) {
      colours[1] = kHighlightColour;
      colours[last] = kItemColour;
      // On a wrap the index still names the old item here, so draw must take the highlight from
      // ItemColours, as DrawLocalMenu does.
      draw();
      index = 1;
    } else {
      std::swap(colours[index], colours[index + 1]);
      ++index;
      draw();
    }
  } else if (menu.MenuKey == kKeyUp) {
    if (index == 1) {
      colours[1] = kItemColour;
      colours[last] = kHighlightColour;
      draw();
      index = static_cast<int16_t>(last);
    } else {
      std::swap(colours[index], colours[index - 1]);
      --index;
      draw();
    }
  }
}

}  // namespace snake
