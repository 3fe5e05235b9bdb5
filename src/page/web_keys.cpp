#include "page/web_keys.h"

#include <array>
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

Held HeldOf(WebModifiers modifiers) {
  if (modifiers.altGraph) return modifiers.shift ? Held::Shift : Held::None;
  if (modifiers.alt) return Held::Alt;
  if (modifiers.ctrl) return Held::Ctrl;
  if (modifiers.shift) return Held::Shift;
  return Held::None;
}

// A key of the cursor block, plain and with Ctrl; Shift changes nothing.
struct CursorKey {
  std::string_view name;
  uint8_t plain, ctrl;
};

// Named by `key`, so that the keypad without NumLock (which the browser names
// the same) is a second cursor block, and with NumLock types its digits.
constexpr std::array<CursorKey, 10> kCursorKeys{{
    {"ArrowUp", kKeyUp, kNone},
    {"ArrowDown", kKeyDown, kNone},
    {"ArrowLeft", kKeyLeft, kKeyCtrlLeft},
    {"ArrowRight", kKeyRight, kKeyCtrlRight},
    {"Home", kKeyHome, kKeyCtrlHome},
    {"End", kKeyEnd, kKeyCtrlEnd},
    {"PageUp", kKeyPgUp, kKeyCtrlPgUp},
    {"PageDown", kKeyPgDn, kKeyCtrlPgDn},
    {"Insert", kKeyIns, kNone},
    {"Delete", kKeyDel, kNone},
}};

std::optional<CursorKey> CursorKeyOf(std::string_view key) {
  for (const CursorKey& cursor : kCursorKeys)
    if (cursor.name == key) return cursor;
  return std::nullopt;
}

WebKeyMeaning Extended(uint8_t scan) {
  WebKeyMeaning meaning;
  if (scan != kNone) meaning.presses.push_back({0, scan});
  return meaning;
}

WebKeyMeaning Character(uint8_t character) {
  WebKeyMeaning meaning;
  meaning.presses.push_back({character, 0});
  return meaning;
}

// The one character a printable `key` stands for; named keys ("Enter",
// "Shift", "Dead", ...) are longer than one character.
std::optional<char32_t> SingleCharacter(std::string_view key) {
  if (key.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(key[0]);
  size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (key.size() != length) return std::nullopt;
  if (length == 1) return lead;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i)
    value = (value << 6) | (static_cast<unsigned char>(key[i]) & 0x3F);
  return value;
}

// "KeyA".."KeyZ" as 0..25, "Digit1".."Digit9", "Digit0" as 0..9 in the order
// they lie on the keyboard, which is also the BIOS's order for Alt+1 .. Alt+0.
std::optional<int> LetterOf(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return code[3] - 'A';
  return std::nullopt;
}

std::optional<int> DigitRowOf(std::string_view code) {
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5] == '0' ? 9 : code[5] - '1';
  return std::nullopt;
}

// "F1".."F12" as 1..12.
std::optional<int> FunctionKeyOf(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int n = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 12) return std::nullopt;
  return n;
}

}  // namespace

WebKeyMeaning TranslateWebKey(std::string_view code, std::string_view key, WebModifiers modifiers) {
  const Held held = HeldOf(modifiers);
  const bool isEnter = key == "Enter" || code == "Enter" || code == "NumpadEnter";

  WebKeyMeaning meaning;
  if (isEnter && held == Held::Alt) {
    meaning.toggleFullScreen = true;
    return meaning;
  }
  // Ctrl turns Pause into Break, which browsers name "Cancel".
  if (code == "Pause" || key == "Pause" || key == "Cancel") {
    meaning.breakKey = modifiers.ctrl;
    return meaning;
  }
  if (isEnter) return Character(held == Held::Ctrl ? kKeyCtrlEnter : kKeyEnter);
  if (key == "Escape") return held == Held::Alt ? meaning : Character(kKeyEsc);
  if (key == "Backspace")
    return held == Held::None || held == Held::Shift ? Character(kKeyBackspace) : meaning;
  if (key == "Tab") {
    if (held == Held::None) return Character(kKeyTab);
    return held == Held::Shift ? Extended(kKeyShiftTab) : meaning;
  }
  if (auto function = FunctionKeyOf(key)) {
    if (*function == 12) {
      meaning.screenshot = true;
      return meaning;
    }
    // F11 is the browser's own full screen; the page leaves it alone.
    if (*function == 11) return meaning;
    const auto n = static_cast<uint8_t>(*function - 1);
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
  if (auto cursor = CursorKeyOf(key)) {
    switch (held) {
      case Held::None:
      case Held::Shift:
        return Extended(cursor->plain);
      case Held::Ctrl:
        return Extended(cursor->ctrl);
      case Held::Alt:
        return meaning;
    }
  }

  // Letters and digits with Ctrl or Alt go by the physical key, so that they
  // mean the same whatever layout types the text.
  if (held == Held::Ctrl || held == Held::Alt) {
    if (auto letter = LetterOf(code)) {
      if (held == Held::Alt) return Extended(kLetterScan[static_cast<size_t>(*letter)]);
      return Character(static_cast<uint8_t>(kKeyCtrlA + *letter));
    }
    if (auto digit = DigitRowOf(code); digit && held == Held::Alt)
      return Extended(static_cast<uint8_t>(kKeyAlt1 + *digit));
    return meaning;
  }

  // Everything else that types a character types it in the player's layout.
  if (auto character = SingleCharacter(key)) {
    const int byte = Cp866FromUnicode(*character);
    if (byte >= 0) return Character(static_cast<uint8_t>(byte));
  }
  return meaning;
}

}  // namespace snake
