// The page's keyboard: what a browser's keydown means to the game, as the PC
// keyboard and its BIOS delivered it. A pure function of the event's `code`
// (the physical key), `key` (what the layout makes of it) and the modifiers,
// so that the whole table is tested without a browser.
#pragma once

#include <string_view>
#include <vector>

#include "pc/console.h"

namespace snake {

struct WebModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  // AltGr types the layout's third character; it is not Ctrl+Alt to the game.
  bool altGraph = false;
};

struct WebKeyMeaning {
  std::vector<KeyPress> presses;
  bool breakKey = false;          // Ctrl+Break (Ctrl+Pause)
  bool toggleFullScreen = false;  // Alt+Enter: the page keeps it, as the window does
  bool screenshot = false;        // F12, where the browser lets the page have it

  // Whether the page takes the key from the browser (no scrolling, no shortcut).
  bool Meaningful() const { return !presses.empty() || breakKey || toggleFullScreen || screenshot; }
};

WebKeyMeaning TranslateWebKey(std::string_view code, std::string_view key, WebModifiers modifiers);

}  // namespace snake
