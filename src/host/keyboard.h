// The keyboard as the PC's BIOS delivered it, for every host: which presses a
// key gives under Shift, Ctrl and Alt, how the layout's letters become code
// page 866, and which keys give 0 and a second code. The hosts only name
// their keys in these words (the window from SDL's keysyms and scancodes, the
// page from the DOM's `code` and `key`); this is the one rule.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/console.h"

namespace snake {

// Which key it is. The keys with a function of their own are named by it, as
// the player's layout names them; letters and digits by their place on the
// keyboard, so that Ctrl and Alt mean the same in every layout.
enum class Key : uint8_t {
  None,   // no key of its own: only text (the window's text events)
  Other,  // any other key: it gives what it types, if anything
  Enter,
  KeypadEnter,
  Escape,
  Backspace,
  Tab,
  Pause,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
  // The keypad's digits and point, for a host that tells them from its own
  // NumLock (the page is told by the browser what the keypad means).
  Keypad0,
  Keypad1,
  Keypad2,
  Keypad3,
  Keypad4,
  Keypad5,
  Keypad6,
  Keypad7,
  Keypad8,
  Keypad9,
  KeypadPeriod,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  // In the order they lie on the keyboard, which is the BIOS's for Alt+1 .. Alt+0.
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Digit0,
};

// The shifts held with a key. AltGr types the layout's third character; it
// is not Ctrl+Alt to the game, whatever the host reports with it.
struct Shifts {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGraph = false;
  bool numLock = false;
};

// A key press as a host tells it: the key, the text (UTF-8) the layout types
// with it when the host knows it at once, and the shifts.
struct HostKey {
  Key key = Key::None;
  std::string_view text;
  Shifts held;
};

struct KeyMeaning {
  std::vector<KeyPress> presses;
  bool breakKey = false;          // Ctrl+Break (Ctrl+Pause)
  bool toggleFullScreen = false;  // F11, Alt+Enter: the hosts keep these
  // Shift+F11: full screen fills the screen, or keeps to whole numbers
  bool switchFullScreenScale = false;
  bool screenshot = false;  // F12

  // Whether the key means anything to the game or its host (a page takes it
  // from the browser then: no scrolling, no shortcut).
  bool Meaningful() const {
    return !presses.empty() || breakKey || toggleFullScreen || switchFullScreenScale || screenshot;
  }
};

KeyMeaning MeaningOfKey(const HostKey& key);

}  // namespace snake
