// The page's keyboard: a browser's keydown named as the host core's keyboard
// names keys (host/keyboard.h), which says what it means to the game: by the
// event's `key` (what the layout makes of it) for the keys with a function
// of their own, by its `code` (the physical key) for letters and digits.
#pragma once

#include <string_view>

#include "host/keyboard.h"

namespace snake {

struct WebModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool altGraph = false;
};

// The text of the key points into `key`.
HostKey HostKeyOfWebKey(std::string_view code, std::string_view key, WebModifiers modifiers);

// A key of the page's on-screen controls, by its name (Up Down Left Right
// Enter Esc Space Y N), as the keyboard would give it; an unknown name is no
// key.
HostKey HostKeyOfControl(std::string_view name);

}  // namespace snake
