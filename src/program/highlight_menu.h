// The highlight mechanism of the three menus: each item is drawn in its own
// colour, brown for the highlighted one and white for the rest; Down and Up
// exchange the colours of neighbours, wrapping round at both ends.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/palette.h"
#include "pc/pc_keys.h"
#include "program/table.h"

namespace snake {

constexpr uint8_t kHighlightColour = Brown;
constexpr uint8_t kItemColour = White;

struct HighlightMenu {
  int ItemCount;
  // ItemColours[1..ItemCount]
  Table<uint8_t, 8> ItemColours{};
  int16_t HighlightIndex = 0;
  uint8_t MenuKey = 0;
};

// Each menu has its own instance; nothing is shared between them.
extern HighlightMenu MainMenu;
extern HighlightMenu OptionsMenu;
extern HighlightMenu LocalMenu;
// 1 while the options box serves a game, 0 when it was opened from the main menu.
extern uint8_t OptionsFromGame;
// The options box's sixth item, "Walls on" or "Walls off", as last drawn: Enter
// on it switches the walls the other way.
extern std::string WallsLabel;

// The entry of a menu loop: item 1 highlighted, the others white.
void EnterHighlight(HighlightMenu& menu);
// Reads one key into MenuKey and moves the highlight on Down or Up, calling
// draw after a move.
void ReadMenuKey(HighlightMenu& menu, void (*draw)());

}  // namespace snake
