// The window's keyboard: what an SDL key or text event means to the game, as
// the PC keyboard and its BIOS delivered it. A pure function, so that the whole
// table is tested without a window.
#pragma once

#include <SDL.h>

#include <vector>

#include "pc/console.h"

namespace snake {

struct KeyMeaning {
  std::vector<KeyPress> presses;
  bool breakKey = false;          // Ctrl+Break (Ctrl+Pause)
  bool toggleFullScreen = false;  // F11, Alt+Enter: the window keeps these
  // Shift+F11: full screen fills the screen, or keeps to whole numbers
  bool switchFullScreenScale = false;
  bool screenshot = false;  // F12
};

// What the last key-down leaves for the text event that follows it: a key
// pressed with Ctrl or Alt held types nothing.
struct KeyboardState {
  bool textSuppressed = false;
};

// Key-down and text-input events; every other event means nothing. Typed text
// is UTF-8 and becomes code page 866; characters it lacks are dropped.
KeyMeaning TranslateKeyEvent(const SDL_Event& event, KeyboardState& state);

}  // namespace snake
