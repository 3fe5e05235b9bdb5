#include "files/key_names.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc_keys.h"

namespace snake {

namespace {

struct NamedPress {
  std::string name;
  KeyPress press;
};

// In order of preference: where two names give the same press (Enter and
// Ctrl+M), the first one is written.
const std::vector<NamedPress>& NamedPresses() {
  static const std::vector<NamedPress> table = [] {
    std::vector<NamedPress> t{
        {"Space", {' ', 0}},
        {"Enter", {kKeyEnter, 0}},
        {"Esc", {kKeyEsc, 0}},
        {"Backspace", {kKeyBackspace, 0}},
        {"Tab", {kKeyTab, 0}},
        {"Up", {0, kKeyUp}},
        {"Down", {0, kKeyDown}},
        {"Left", {0, kKeyLeft}},
        {"Right", {0, kKeyRight}},
        {"Home", {0, kKeyHome}},
        {"End", {0, kKeyEnd}},
        {"PgUp", {0, kKeyPgUp}},
        {"PgDn", {0, kKeyPgDn}},
        {"Ins", {0, kKeyIns}},
        {"Del", {0, kKeyDel}},
        {"Shift+Tab", {0, kKeyShiftTab}},
        {"Ctrl+Left", {0, kKeyCtrlLeft}},
        {"Ctrl+Right", {0, kKeyCtrlRight}},
        {"Ctrl+Home", {0, kKeyCtrlHome}},
        {"Ctrl+End", {0, kKeyCtrlEnd}},
        {"Ctrl+PgUp", {0, kKeyCtrlPgUp}},
        {"Ctrl+PgDn", {0, kKeyCtrlPgDn}},
    };
    struct FunctionRow {
      const char* prefix;
      uint8_t firstScan;
    };
    for (const FunctionRow row : {FunctionRow{"", kKeyF1}, FunctionRow{"Shift+", kKeyShiftF1},
                                  FunctionRow{"Ctrl+", kKeyCtrlF1}, FunctionRow{"Alt+", kKeyAltF1}})
      for (int f = 1; f <= 10; ++f) {
        // Appended, not added to a literal: GCC 12 at -O3 takes the
        // library's copy in "F" + std::to_string(f) for an overlap
        // (-Wrestrict), which it is not.
        std::string name = row.prefix;
        name += 'F';
        name += std::to_string(f);
        t.push_back({std::move(name), {0, static_cast<uint8_t>(row.firstScan + f - 1)}});
      }
    for (char c = 'A'; c <= 'Z'; ++c)
      t.push_back({std::string("Ctrl+") + c, {static_cast<uint8_t>(kKeyCtrlA + c - 'A'), 0}});
    for (char c = 'A'; c <= 'Z'; ++c)
      t.push_back({std::string("Alt+") + c, {0, kLetterScan[static_cast<size_t>(c - 'A')]}});
    // Alt+1 .. Alt+9, Alt+0, numbered as they lie on the keyboard.
    for (int n = 0; n < 10; ++n)
      t.push_back({"Alt+" + std::to_string((n + 1) % 10), {0, static_cast<uint8_t>(kKeyAlt1 + n)}});
    return t;
  }();
  return table;
}

bool IsPrintableAscii(int character) {
  return character > ' ' && character < 127;
}

// "byte N" and "scan N": the word, blanks, a number up to 255.
std::optional<uint8_t> NumberAfter(std::string_view word, std::string_view name) {
  if (name.size() <= word.size() || name.substr(0, word.size()) != word) return std::nullopt;
  const std::string_view rest = name.substr(word.size());
  const size_t digits = rest.find_first_not_of(" \t");
  uint64_t value = 0;
  if (digits == 0 || digits == std::string_view::npos ||
      !ParseScriptNumber(rest.substr(digits), value) || value > 255)
    return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace

// Decimal, or hexadecimal after 0x, with no sign and nothing after the
// digits; at most 40 bits, beyond any script's length.
bool ParseScriptNumber(std::string_view text, uint64_t& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed, base);
  if (first == last || error != std::errc() || end != last || parsed > 0xFFFFFFFFFFull)
    return false;
  value = parsed;
  return true;
}

std::optional<KeyPress> PressNamed(std::string_view name) {
  if (name.size() == 1 && IsPrintableAscii(name[0]))
    return KeyPress{static_cast<uint8_t>(name[0]), 0};
  if (name.substr(0, 4) == "byte") {
    if (auto character = NumberAfter("byte", name)) return KeyPress{*character, 0};
    return std::nullopt;
  }
  if (name.substr(0, 4) == "scan") {
    if (auto scan = NumberAfter("scan", name)) return KeyPress{0, *scan};
    return std::nullopt;
  }
  for (const NamedPress& named : NamedPresses())
    if (named.name == name) return named.press;
  return std::nullopt;
}

std::string NameOfPress(KeyPress press) {
  if (IsPrintableAscii(press.character)) return std::string(1, static_cast<char>(press.character));
  for (const NamedPress& named : NamedPresses()) {
    const bool same = press.character != 0
                          ? named.press.character == press.character
                          : named.press.character == 0 && named.press.scan == press.scan;
    if (same) return named.name;
  }
  if (press.character != 0) return "byte " + std::to_string(press.character);
  return "scan " + std::to_string(press.scan);
}

}  // namespace snake
