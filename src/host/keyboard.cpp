#include "host/keyboard.h"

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

Held HeldOf(const Shifts& held) {
  if (held.altGraph) return held.shift ? Held::Shift : Held::None;
  if (held.alt) return Held::Alt;
  if (held.ctrl) return Held::Ctrl;
  if (held.shift) return Held::Shift;
  return Held::None;
}

bool InRange(Key key, Key first, Key last) {
  return key >= first && key <= last;
}

int Offset(Key key, Key first) {
  return static_cast<int>(key) - static_cast<int>(first);
}

// A key of the cursor block, plain and with Ctrl; Shift changes nothing.
struct CursorKey {
  uint8_t plain, ctrl;
};

std::optional<CursorKey> CursorKeyOf(Key key) {
  switch (key) {
    case Key::Up:
      return CursorKey{kKeyUp, kNone};
    case Key::Down:
      return CursorKey{kKeyDown, kNone};
    case Key::Left:
      return CursorKey{kKeyLeft, kKeyCtrlLeft};
    case Key::Right:
      return CursorKey{kKeyRight, kKeyCtrlRight};
    case Key::Home:
      return CursorKey{kKeyHome, kKeyCtrlHome};
    case Key::End:
      return CursorKey{kKeyEnd, kKeyCtrlEnd};
    case Key::PageUp:
      return CursorKey{kKeyPgUp, kKeyCtrlPgUp};
    case Key::PageDown:
      return CursorKey{kKeyPgDn, kKeyCtrlPgDn};
    case Key::Insert:
      return CursorKey{kKeyIns, kNone};
    case Key::Delete:
      return CursorKey{kKeyDel, kNone};
    default:
      return std::nullopt;
  }
}

// The keypad without NumLock is a second cursor block.
Key KeypadCursor(Key key) {
  switch (key) {
    case Key::Keypad8:
      return Key::Up;
    case Key::Keypad2:
      return Key::Down;
    case Key::Keypad4:
      return Key::Left;
    case Key::Keypad6:
      return Key::Right;
    case Key::Keypad7:
      return Key::Home;
    case Key::Keypad1:
      return Key::End;
    case Key::Keypad9:
      return Key::PageUp;
    case Key::Keypad3:
      return Key::PageDown;
    case Key::Keypad0:
      return Key::Insert;
    case Key::KeypadPeriod:
      return Key::Delete;
    default:
      return Key::None;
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

// What the layout types, in code page 866; characters it lacks are dropped.
KeyMeaning Typed(std::string_view text) {
  KeyMeaning meaning;
  for (char c : Cp866FromUtf8(text)) meaning.presses.push_back({static_cast<uint8_t>(c), 0});
  return meaning;
}

KeyMeaning FunctionKey(int n, Held held) {
  const auto offset = static_cast<uint8_t>(n);
  switch (held) {
    case Held::None:
      return Extended(static_cast<uint8_t>(kKeyF1 + offset));
    case Held::Shift:
      return Extended(static_cast<uint8_t>(kKeyShiftF1 + offset));
    case Held::Ctrl:
      return Extended(static_cast<uint8_t>(kKeyCtrlF1 + offset));
    case Held::Alt:
      return Extended(static_cast<uint8_t>(kKeyAltF1 + offset));
  }
  return {};
}

KeyMeaning Cursor(CursorKey codes, Held held) {
  switch (held) {
    case Held::None:
    case Held::Shift:
      return Extended(codes.plain);
    case Held::Ctrl:
      return Extended(codes.ctrl);
    case Held::Alt:
      return {};
  }
  return {};
}

}  // namespace

KeyMeaning MeaningOfKey(const HostKey& host) {
  const Key key = host.key;
  const Held held = HeldOf(host.held);
  const bool isEnter = key == Key::Enter || key == Key::KeypadEnter;

  KeyMeaning meaning;
  // F11, Alt+Enter and F12 never reached programs through the keyboard call
  // the game uses: the hosts keep them.
  if (key == Key::F11) {
    (held == Held::Shift ? meaning.switchFullScreenScale : meaning.toggleFullScreen) = true;
    return meaning;
  }
  if (isEnter && held == Held::Alt) {
    meaning.toggleFullScreen = true;
    return meaning;
  }
  if (key == Key::F12) {
    meaning.screenshot = true;
    return meaning;
  }
  if (key == Key::Pause) {
    meaning.breakKey = host.held.ctrl;
    return meaning;
  }
  if (isEnter) return Character(held == Held::Ctrl ? kKeyCtrlEnter : kKeyEnter);
  if (key == Key::Escape) return held == Held::Alt ? meaning : Character(kKeyEsc);
  if (key == Key::Backspace)
    return held == Held::None || held == Held::Shift ? Character(kKeyBackspace) : meaning;
  if (key == Key::Tab) {
    if (held == Held::None) return Character(kKeyTab);
    return held == Held::Shift ? Extended(kKeyShiftTab) : meaning;
  }
  if (InRange(key, Key::F1, Key::F10)) return FunctionKey(Offset(key, Key::F1), held);
  if (auto cursor = CursorKeyOf(key)) return Cursor(*cursor, held);
  if (const Key keypad = KeypadCursor(key); keypad != Key::None) {
    // With NumLock, or with Shift reversing it, the keypad types its digits.
    if (!host.held.numLock && held != Held::Shift) return Cursor(*CursorKeyOf(keypad), held);
    return held == Held::Ctrl || held == Held::Alt ? meaning : Typed(host.text);
  }

  // Letters and digits with Ctrl or Alt go by the physical key, so that they
  // mean the same whatever layout types the text; nothing else gives a code
  // with them.
  if (held == Held::Ctrl || held == Held::Alt) {
    if (InRange(key, Key::A, Key::Z)) {
      const int letter = Offset(key, Key::A);
      if (held == Held::Alt) return Extended(kLetterScan[static_cast<size_t>(letter)]);
      return Character(static_cast<uint8_t>(kKeyCtrlA + letter));
    }
    if (InRange(key, Key::Digit1, Key::Digit0) && held == Held::Alt)
      return Extended(static_cast<uint8_t>(kKeyAlt1 + Offset(key, Key::Digit1)));
    return meaning;
  }

  // Everything else that types a character types it in the player's layout.
  return Typed(host.text);
}

}  // namespace snake
