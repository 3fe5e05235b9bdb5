// The window's keyboard: SDL's key and text events named as the host core's
// keyboard names keys (host/keyboard.h), which says what they mean to the
// game. SDL reports a key-down and the text it types as two events; the text
// goes with the shifts of the key-down before it.
#pragma once

#include <SDL.h>

#include "host/keyboard.h"

namespace snake {

// What the last key-down leaves for the text event that follows it.
struct KeyboardState {
  Shifts lastDown;
};

// The key a key-down or text-input event tells of (Key::None and no text for
// every other event). The text points into the event.
HostKey HostKeyOfEvent(const SDL_Event& event, KeyboardState& state);

// What the event means: HostKeyOfEvent through the keyboard's rule.
KeyMeaning TranslateKeyEvent(const SDL_Event& event, KeyboardState& state);

}  // namespace snake
