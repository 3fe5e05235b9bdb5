/*
 * Turns SDL's key-down and text events into the host keyboard's terms. A key-down is looked up by
 * its symbol first, and by its place on the keyboard only when the symbol gives Key::None; its
 * modifiers are saved in the caller's KeyboardState. A text event names no key and takes its
 * modifiers from that state, so events must be handed over in the order they came, with the same
 * state each time.
 */
#include "window/sdl_keys.h"

namespace snake {

namespace {

Key KeyOfSymbol(SDL_Keycode symbol) {
  switch (symbol) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
      return Key::Enter;
    case SDLK_KP_ENTER:
      return Key::KeypadEnter;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_PAUSE:
      return Key::Pause;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_PAGEUP:
      return Key::PageUp;
    case SDLK_PAGEDOWN:
      return Key::PageDown;
    case SDLK_INSERT:
      return Key::Insert;
    case SDLK_DELETE:
      return Key::Delete;
    default:
      break;
  }
  // SDLK_F5 is 4 past SDLK_F1 and gives Key::F1 + 4, so Key must declare F1 to F12 in a row.
  if (symbol >= SDLK_F1 && symbol <= SDLK_F12)
    return static_cast<Key>(static_cast<int>(Key::F1) + (symbol - SDLK_F1));
  return Key::None;
}

// Letters, digits and the keypad by their place on the keyboard. SDL numbers
// the digit row 1..9 then 0, as it lies, and the keypad 1..9 then 0.
Key KeyOfScancode(SDL_Scancode scancode) {
  if (scancode == SDL_SCANCODE_PAUSE) return Key::Pause;
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
    return static_cast<Key>(static_cast<int>(Key::A) + (scancode - SDL_SCANCODE_A));
  // The 0 key is 9 past SDL_SCANCODE_1 and gives Key::Digit1 + 9: Key's digits must follow the
  // same order, with 0 last.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
    return static_cast<Key>(static_cast<int>(Key::Digit1) + (scancode - SDL_SCANCODE_1));
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return static_cast<Key>(static_cast<int>(Key::Keypad1) + (scancode - SDL_SCANCODE_KP_1));
  if (scancode == SDL_SCANCODE_KP_0) return Key::Keypad0;
  if (scancode == SDL_SCANCODE_KP_PERIOD) return Key::KeypadPeriod;
  // A key without a name here is still a key pressed, so it differs from Key::None.
  return Key::Other;
}

Shifts ShiftsOf(uint16_t modifiers) {
  Shifts held;
  held.shift = (modifiers & KMOD_SHIFT) != 0;
  held.ctrl = (modifiers & KMOD_CTRL) != 0;
  held.alt = (modifiers & KMOD_ALT) != 0;
  held.altGraph = (modifiers & KMOD_MODE) != 0;
  held.numLock = (modifiers & KMOD_NUM) != 0;
  return held;
}

}  // namespace

HostKey HostKeyOfEvent(const SDL_Event& event, KeyboardState& state) {
  HostKey key;
  if (event.type == SDL_KEYDOWN) {
    const SDL_Keysym& keysym = event.key.keysym;
    key.key = KeyOfSymbol(keysym.sym);
    if (key.key == Key::None) key.key = KeyOfScancode(keysym.scancode);
    key.held = ShiftsOf(keysym.mod);
    state.lastDown = key.held;
  } else if (event.type == SDL_TEXTINPUT) {
    key.text = event.text.text;
    key.held = state.lastDown;
  }
  return key;
}

KeyMeaning TranslateKeyEvent(const SDL_Event& event, KeyboardState& state) {
  return MeaningOfKey(HostKeyOfEvent(event, state));
}

}  // namespace snake
