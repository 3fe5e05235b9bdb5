#include "page/web_keys.h"

#include <array>
#include <utility>

namespace snake {

namespace {

// Named by `key`, so that the keypad without NumLock (which the browser names
// the same) is a second cursor block, and with NumLock types its digits. F11
// is not among them: it is the browser's own full screen, which the page
// leaves alone.
constexpr std::array<std::pair<std::string_view, Key>, 26> kNamedKeys{{
    {"Escape", Key::Escape},
    {"Backspace", Key::Backspace},
    {"Tab", Key::Tab},
    {"Pause", Key::Pause},
    {"Cancel", Key::Pause},
    {"ArrowUp", Key::Up},
    {"ArrowDown", Key::Down},
    {"ArrowLeft", Key::Left},
    {"ArrowRight", Key::Right},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Insert", Key::Insert},
    {"Delete", Key::Delete},
    {"F1", Key::F1},
    {"F2", Key::F2},
    {"F3", Key::F3},
    {"F4", Key::F4},
    {"F5", Key::F5},
    {"F6", Key::F6},
    {"F7", Key::F7},
    {"F8", Key::F8},
    {"F9", Key::F9},
    {"F10", Key::F10},
    {"F12", Key::F12},
}};

// The one character a printable `key` stands for; named keys ("Enter",
// "Shift", "Dead", ...) are longer than one character.
std::string_view SingleCharacter(std::string_view key) {
  if (key.empty()) return {};
  const auto lead = static_cast<unsigned char>(key[0]);
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return key.size() == length ? key : std::string_view{};
}

Key KeyOf(std::string_view code, std::string_view key) {
  if (code == "NumpadEnter") return Key::KeypadEnter;
  if (key == "Enter" || code == "Enter") return Key::Enter;
  // Ctrl turns Pause into Break, which browsers name "Cancel".
  if (code == "Pause") return Key::Pause;
  for (const auto& [name, named] : kNamedKeys)
    if (name == key) return named;
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5] == '0' ? Key::Digit0
                          : static_cast<Key>(static_cast<int>(Key::Digit1) + (code[5] - '1'));
  return Key::Other;
}

}  // namespace

HostKey HostKeyOfWebKey(std::string_view code, std::string_view key, WebModifiers modifiers) {
  HostKey host;
  host.key = KeyOf(code, key);
  host.text = SingleCharacter(key);
  host.held.shift = modifiers.shift;
  host.held.ctrl = modifiers.ctrl;
  host.held.alt = modifiers.alt;
  host.held.altGraph = modifiers.altGraph;
  return host;
}

HostKey HostKeyOfControl(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, HostKey>, 9> kControls{{
      {"Up", {Key::Up, "", {}}},
      {"Down", {Key::Down, "", {}}},
      {"Left", {Key::Left, "", {}}},
      {"Right", {Key::Right, "", {}}},
      {"Enter", {Key::Enter, "", {}}},
      {"Esc", {Key::Escape, "", {}}},
      {"Space", {Key::Other, " ", {}}},
      {"Y", {Key::Y, "Y", {}}},
      {"N", {Key::N, "N", {}}},
  }};
  for (const auto& [control, key] : kControls)
    if (control == name) return key;
  return {};
}

}  // namespace snake
