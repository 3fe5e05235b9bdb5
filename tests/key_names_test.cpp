/*
 * Turns key names into presses and back, and checks that the two directions agree. PressNamed
 * reads a name into a character and scan pair, or into nothing when it knows no such key;
 * NameOfPress writes the pair as text. Tables fix single spellings, loops send whole ranges of
 * presses through both, and ParseScriptNumber is tested alone.
 */
#include "files/key_names.h"

#include <gtest/gtest.h>

namespace snake {
namespace {

TEST(KeyNamesTest, NamesReadAsThePressesTheKeyboardGives) {
  struct Case {
    const char* name;
    uint8_t character, scan;
  };
  // Several spellings may stand for one press: "scan  0x5A", with two spaces, is 5 * 16 + 10 = 90,
  // the same as "scan 90", and "byte 10" is Ctrl+J.
  const Case cases[] = {
      {"Shift+F1", 0, 84},  {"Shift+F10", 0, 93},  {"Ctrl+F1", 0, 94},     {"Alt+F10", 0, 113},
      {"Shift+Tab", 0, 15}, {"Ctrl+Left", 0, 115}, {"Ctrl+Right", 0, 116}, {"Ctrl+Home", 0, 119},
      {"Ctrl+End", 0, 117}, {"Ctrl+PgUp", 0, 132}, {"Ctrl+PgDn", 0, 118},  {"Alt+1", 0, 120},
      {"Alt+9", 0, 128},    {"Alt+0", 0, 129},     {"scan 90", 0, 90},     {"scan  0x5A", 0, 90},
      {"byte 10", 10, 0},   {"Ctrl+J", 10, 0},     {"Alt+A", 0, 30},       {"F1", 0, 59},
  };
  for (const Case& c : cases) {
    auto press = PressNamed(c.name);
    ASSERT_TRUE(press.has_value()) << c.name;
    EXPECT_EQ(press->character, c.character) << c.name;
    EXPECT_EQ(press->scan, c.scan) << c.name;
  }
  // A byte ends at 255, so 256 must be refused, not wrapped to 0.
  for (const char* wrong : {"", " ", "byte", "byte 256", "scan x", "bytes 3", "Shift+A", "F11"})
    EXPECT_FALSE(PressNamed(wrong).has_value()) << "'" << wrong << "'";
}

TEST(KeyNamesTest, EveryPressIsWrittenAsANameThatReadsBackAsIt) {
  // A press with a character: the game never looks at its scan code.
  for (int character = 1; character < 256; ++character) {
    // Character 0 means the scan code decides, so this loop starts at 1.
    const KeyPress press{static_cast<uint8_t>(character), 57};
    const std::string name = NameOfPress(press);
    auto back = PressNamed(name);
    ASSERT_TRUE(back.has_value()) << character << " written as '" << name << "'";
    EXPECT_EQ(back->character, character) << name;
  }
  for (int scan = 0; scan < 256; ++scan) {
    const KeyPress press{0, static_cast<uint8_t>(scan)};
    const std::string name = NameOfPress(press);
    auto back = PressNamed(name);
    ASSERT_TRUE(back.has_value()) << "scan " << scan << " written as '" << name << "'";
    EXPECT_EQ(back->character, 0) << name;
    EXPECT_EQ(back->scan, scan) << name;
  }
}

TEST(KeyNamesTest, TheWrittenNameIsTheOneAPersonWouldType) {
  struct Case {
    KeyPress press;
    const char* name;
  };
  // A key's own name goes before its Ctrl form: 13 is written Enter, not Ctrl+M.
  const Case cases[] = {
      {{'a', 30}, "a"},      {{'~', 0}, "~"},         {{' ', 57}, "Space"},   {{13, 28}, "Enter"},
      {{27, 1}, "Esc"},      {{8, 14}, "Backspace"},  {{9, 15}, "Tab"},       {{0, 72}, "Up"},
      {{0, 84}, "Shift+F1"}, {{1, 0}, "Ctrl+A"},      {{10, 0}, "Ctrl+J"},    {{0, 16}, "Alt+Q"},
      {{0, 129}, "Alt+0"},   {{0x86, 0}, "byte 134"}, {{0, 200}, "scan 200"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOfPress(c.press), c.name);
}

TEST(KeyNamesTest, NumbersAreDecimalOrHexadecimal) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
  };
  const Case cases[] = {{"0", true, 0},      {"12345", true, 12345}, {"0x1f", true, 31},
                        {"0XFF", true, 255}, {"0x", false, 0},       {"", false, 0},
                        {"12a", false, 0},   {"-1", false, 0},       {"0xG", false, 0}};
  for (const Case& c : cases) {
    // No row expects 99, so a parse that succeeds without storing its result fails.
    uint64_t value = 99;
    EXPECT_EQ(ParseScriptNumber(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace snake
