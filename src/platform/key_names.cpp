/*
 * Translates between the names of key presses and the presses themselves, a character or a scan
 * code. Both directions search one table, built on first use, and fall back on numbers for what it
 * lacks. NameOfPress writes only forms that PressNamed reads, so a name leads back to its press; a
 * scan code beside a nonzero character is not written. ParseScriptNumber reads the numbers in
 * those names and is also open to other callers.
 */
#include "platform/key_names.h"

#include <string>
#include <utility>
#include <vector>

namespace snake {

namespace {

struct NamedPress {
  std::string name;
  KeyPress press;
};

// The scan codes of the letter keys A..Z, which Alt+letter delivers after 0.
constexpr uint8_t kLetterScan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                     49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// In order of preference: where two names give the same press (Enter and
// Ctrl+M), the first one is written.
const std::vector<NamedPress>& NamedPresses() {
  static const std::vector<NamedPress> table = [] {
    std::vector<NamedPress> t{
        {"Space", {32, 0}},      {"Enter", {13, 0}},      {"Esc", {27, 0}},
        {"Backspace", {8, 0}},   {"Tab", {9, 0}},         {"Up", {0, 72}},
        {"Down", {0, 80}},       {"Left", {0, 75}},       {"Right", {0, 77}},
        {"Home", {0, 71}},       {"End", {0, 79}},        {"PgUp", {0, 73}},
        {"PgDn", {0, 81}},       {"Ins", {0, 82}},        {"Del", {0, 83}},
        {"Shift+Tab", {0, 15}},  {"Ctrl+Left", {0, 115}}, {"Ctrl+Right", {0, 116}},
        {"Ctrl+Home", {0, 119}}, {"Ctrl+End", {0, 117}},  {"Ctrl+PgUp", {0, 132}},
        {"Ctrl+PgDn", {0, 118}},
    };
    struct FunctionRow {
      const char* prefix;
      uint8_t firstScan;
    };
    // Each row runs on from its first scan code: Ctrl+F3 is 94 + 3 - 1 = 96.
    for (const FunctionRow row : {FunctionRow{"", 59}, FunctionRow{"Shift+", 84},
                                  FunctionRow{"Ctrl+", 94}, FunctionRow{"Alt+", 104}})
      for (int f = 1; f <= 10; ++f)
        t.push_back({row.prefix + ("F" + std::to_string(f)),
                     {0, static_cast<uint8_t>(row.firstScan + f - 1)}});
    for (char c = 'A'; c <= 'Z'; ++c)
      t.push_back({std::string("Ctrl+") + c, {static_cast<uint8_t>(c - 'A' + 1), 0}});
    for (char c = 'A'; c <= 'Z'; ++c)
      t.push_back({std::string("Alt+") + c, {0, kLetterScan[c - 'A']}});
    // Alt+1 .. Alt+9, Alt+0, numbered as they lie on the keyboard.
    for (int n = 0; n < 10; ++n)
      t.push_back({"Alt+" + std::to_string((n + 1) % 10), {0, static_cast<uint8_t>(120 + n)}});
    return t;
  }();
  return table;
}

// The blank is left out, so it goes by its table name, Space. A char that is negative, as a byte
// above 127 can be, fails the first test.
bool IsPrintableAscii(int character) {
  return character > ' ' && character < 127;
}

// "byte N" and "scan N": the word, blanks, a number up to 255.
std::optional<uint8_t> NumberAfter(std::string_view word, std::string_view name) {
  if (name.size() <= word.size() || name.substr(0, word.size()) != word) return std::nullopt;
  const std::string_view rest = name.substr(word.size());
  const size_t digits = rest.find_first_not_of(" \t");
  uint64_t value = 0;
  // At least one blank must part word and number: "byte 65" is read, while "byte65" and a word
  // followed only by blanks are refused.
  if (digits == 0 || digits == std::string_view::npos ||
      !ParseScriptNumber(rest.substr(digits), value) || value > 255)
    return std::nullopt;
  return static_cast<uint8_t>(value);
}

}  // namespace

// Takes decimal digits, or hexadecimal ones after 0x, with no sign or blank. On failure `value`
// may already be overwritten, so use it only after true.
bool ParseScriptNumber(std::string_view text, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t base = 10;
  // A bare "0x" stays decimal and then fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  value = 0;
  for (char c : text) {
    uint64_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint64_t>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = static_cast<uint64_t>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = static_cast<uint64_t>(c - 'A' + 10);
    else
      return false;
    value = value * base + digit;
    // Checked after each digit: the value never passes 40 bits before the next multiplication by
    // at most 16, so 64 bits cannot overflow however long the text.
    if (value > 0xFFFFFFFFFFull) return false;
  }
  return true;
}

std::optional<KeyPress> PressNamed(std::string_view name) {
  if (name.size() == 1 && IsPrintableAscii(name[0]))
    return KeyPress{static_cast<uint8_t>(name[0]), 0};
  // A name that begins with "byte" or "scan" is settled here and never reaches the table.
  if (name.substr(0, 4) == "byte") {
    if (auto character = NumberAfter("byte", name)) return KeyPress{*character, 0};
    return std::nullopt;
  }
  if (name.substr(0, 4) == "scan") {
    if (auto scan = NumberAfter("scan", name)) return KeyPress{0, *scan};
    return std::nullopt;
  }
  // The match is exact, case included: "Enter" is found, "enter" is not.
  for (const NamedPress& named : NamedPresses())
    if (named.name == name) return named.press;
  return std::nullopt;
}

std::string NameOfPress(KeyPress press) {
  if (IsPrintableAscii(press.character)) return std::string(1, static_cast<char>(press.character));
  for (const NamedPress& named : NamedPresses()) {
    // A nonzero character decides alone. Otherwise the entry's character must be 0 too, or the
    // press {0, 0} would match Space, whose scan code is also 0.
    const bool same = press.character != 0
                          ? named.press.character == press.character
                          : named.press.character == 0 && named.press.scan == press.scan;
    if (same) return named.name;
  }
  if (press.character != 0) return "byte " + std::to_string(press.character);
  return "scan " + std::to_string(press.scan);
}

}  // namespace snake
