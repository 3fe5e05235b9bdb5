#include "window/sdl_keys.h"

#include <optional>

#include "pc/cp866.h"
#include "pc/pc_keys.h"

namespace snake {

namespace {

// The keyboard call the game uses knows only the BIOS's standard codes: a key
// combination without one (Ctrl+Up, Alt+Left, Ctrl+Del, ...) gives nothing.
constexpr uint8_t kNone = 0;

// Which shift the BIOS looked at first, when several are held.
enum class Held { None, Shift, Ctrl, Alt };

Held HeldOf(uint16_t modifiers) {
  if (modifiers & KMOD_ALT) return Held::Alt;
  if (modifiers & KMOD_CTRL) return Held::Ctrl;
  if (modifiers & KMOD_SHIFT) return Held::Shift;
  return Held::None;
}

// A key of the cursor block, plain and with Ctrl; Shift changes nothing.
struct CursorKey {
  uint8_t plain, ctrl;
};

std::optional<CursorKey> CursorKeyOf(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
      return CursorKey{kKeyUp, kNone};
    case SDLK_DOWN:
      return CursorKey{kKeyDown, kNone};
    case SDLK_LEFT:
      return CursorKey{kKeyLeft, kKeyCtrlLeft};
    case SDLK_RIGHT:
      return CursorKey{kKeyRight, kKeyCtrlRight};
    case SDLK_HOME:
      return CursorKey{kKeyHome, kKeyCtrlHome};
    case SDLK_END:
      return CursorKey{kKeyEnd, kKeyCtrlEnd};
    case SDLK_PAGEUP:
      return CursorKey{kKeyPgUp, kKeyCtrlPgUp};
    case SDLK_PAGEDOWN:
      return CursorKey{kKeyPgDn, kKeyCtrlPgDn};
    case SDLK_INSERT:
      return CursorKey{kKeyIns, kNone};
    case SDLK_DELETE:
      return CursorKey{kKeyDel, kNone};
    default:
      return std::nullopt;
  }
}

// The keypad without NumLock is a second cursor block; with NumLock its digits
// arrive as typed text.
std::optional<SDL_Keycode> KeypadCursor(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      return SDLK_UP;
    case SDL_SCANCODE_KP_2:
      return SDLK_DOWN;
    case SDL_SCANCODE_KP_4:
      return SDLK_LEFT;
    case SDL_SCANCODE_KP_6:
      return SDLK_RIGHT;
    case SDL_SCANCODE_KP_7:
      return SDLK_HOME;
    case SDL_SCANCODE_KP_1:
      return SDLK_END;
    case SDL_SCANCODE_KP_9:
      return SDLK_PAGEUP;
    case SDL_SCANCODE_KP_3:
      return SDLK_PAGEDOWN;
    case SDL_SCANCODE_KP_0:
      return SDLK_INSERT;
    case SDL_SCANCODE_KP_PERIOD:
      return SDLK_DELETE;
    default:
      return std::nullopt;
  }
}

KeyMeaning Extended(uint8_t scan) {
  KeyMeaning meaning;
  if (scan != kNone) meaning.presses.push_back({0, scan});
  return meaning;
}

KeyMeaning Character(uint8_t character) {
  KeyMeaning meaning;
  meaning.presses.push_back({character, 0});
  return meaning;
}

KeyMeaning KeyDown(const SDL_Keysym& keysym) {
  const SDL_Keycode key = keysym.sym;
  const SDL_Scancode scancode = keysym.scancode;
  const Held held = HeldOf(keysym.mod);
  const bool isEnter = key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2;

  KeyMeaning meaning;
  if (key == SDLK_F11 && held == Held::Shift) {
    meaning.switchFullScreenScale = true;
    return meaning;
  }
  if (key == SDLK_F11 || (isEnter && held == Held::Alt)) {
    meaning.toggleFullScreen = true;
    return meaning;
  }
  if (key == SDLK_F12) {
    meaning.screenshot = true;
    return meaning;
  }
  if (key == SDLK_PAUSE || scancode == SDL_SCANCODE_PAUSE) {
    meaning.breakKey = (keysym.mod & KMOD_CTRL) != 0;
    return meaning;
  }
  if (isEnter) return Character(held == Held::Ctrl ? kKeyCtrlEnter : kKeyEnter);
  if (key == SDLK_ESCAPE) return held == Held::Alt ? meaning : Character(kKeyEsc);
  if (key == SDLK_BACKSPACE)
    return held == Held::None || held == Held::Shift ? Character(kKeyBackspace) : meaning;
  if (key == SDLK_TAB) {
    if (held == Held::None) return Character(kKeyTab);
    return held == Held::Shift ? Extended(kKeyShiftTab) : meaning;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    const auto n = static_cast<uint8_t>(key - SDLK_F1);
    switch (held) {
      case Held::None:
        return Extended(static_cast<uint8_t>(kKeyF1 + n));
      case Held::Shift:
        return Extended(static_cast<uint8_t>(kKeyShiftF1 + n));
      case Held::Ctrl:
        return Extended(static_cast<uint8_t>(kKeyCtrlF1 + n));
      case Held::Alt:
        return Extended(static_cast<uint8_t>(kKeyAltF1 + n));
    }
  }

  std::optional<SDL_Keycode> cursor;
  if (CursorKeyOf(key)) {
    cursor = key;
  } else if (auto keypad = KeypadCursor(scancode)) {
    // With NumLock, or with Shift reversing it, the keypad types digits.
    if (!(keysym.mod & KMOD_NUM) && held != Held::Shift)
      cursor = keypad;
    else
      return meaning;
  }
  if (cursor) {
    const CursorKey codes = *CursorKeyOf(*cursor);
    switch (held) {
      case Held::None:
      case Held::Shift:
        return Extended(codes.plain);
      case Held::Ctrl:
        return Extended(codes.ctrl);
      case Held::Alt:
        return meaning;
    }
  }

  // Letters and digits with Ctrl or Alt go by the physical key, so that they
  // mean the same whatever layout types the text.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    const auto letter = static_cast<size_t>(scancode - SDL_SCANCODE_A);
    if (held == Held::Alt) return Extended(kLetterScan[letter]);
    if (held == Held::Ctrl) return Character(static_cast<uint8_t>(kKeyCtrlA + letter));
  } else if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
    // SDL numbers them 1..9 then 0, as they lie on the keyboard and as the
    // BIOS numbered Alt+1 .. Alt+0.
    if (held == Held::Alt)
      return Extended(static_cast<uint8_t>(kKeyAlt1 + scancode - SDL_SCANCODE_1));
  }
  return meaning;
}

}  // namespace

KeyMeaning TranslateKeyEvent(const SDL_Event& event, KeyboardState& state) {
  if (event.type == SDL_KEYDOWN) {
    state.textSuppressed = (event.key.keysym.mod & (KMOD_CTRL | KMOD_ALT)) != 0;
    return KeyDown(event.key.keysym);
  }
  KeyMeaning meaning;
  if (event.type == SDL_TEXTINPUT && !state.textSuppressed) {
    for (char c : Cp866FromUtf8(event.text.text))
      meaning.presses.push_back({static_cast<uint8_t>(c), 0});
  }
  return meaning;
}

}  // namespace snake
