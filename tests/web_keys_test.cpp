// The page's map from a browser's keydown to the keyboard's keys; what the
// keys mean is the keyboard's rule, tested in keyboard_test.cpp.
#include "page/web_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "page/web_pad.h"

namespace snake {
namespace {

// Tables of browser keydowns, on-screen control names, pad button indexes and stick values are put
// through the page's conversion functions and compared row by row. The first test looks at the
// converted key itself; the next two pass it on to MeaningOfKey, so they check what the game would
// finally receive. The last covers pads and sticks, which don't go through that rule. The tests
// share nothing but the constant modifier sets here.
constexpr WebModifiers kPlain{};
constexpr WebModifiers kShift{true, false, false, false};
constexpr WebModifiers kCtrl{false, true, false, false};
// The fields are filled by position: shift, ctrl, alt, altGraph. AltGr has ctrl and alt set as
// well, as Windows browsers may report it, so its character must survive a held Ctrl.
constexpr WebModifiers kAltGr{false, true, true, true};

// In a keydown, code is the physical key whatever the layout, and key is what it gives under the
// layout and locks. The expected text is UTF-8, and empty when the keydown types nothing.
struct Case {
  const char* what;
  const char* code;
  const char* key;
  WebModifiers modifiers;
  Key expected;
  const char* text;
};

TEST(WebKeysTest, KeydownsNameTheirKeyAndText) {
  // Neither string is enough alone: Q stays Key::Q when it types a Russian letter, but Numpad8 is
  // Up or a typed 8 depending on key.
  const Case cases[] = {
      {"a letter by its code", "KeyA", "a", kPlain, Key::A, "a"},
      {"a Russian letter on the key of Q", "KeyQ", "\xD0\xB9", kPlain, Key::Q, "\xD0\xB9"},
      {"the digit row", "Digit0", "0", kPlain, Key::Digit0, "0"},
      {"the numero sign on Shift+3", "Digit3", "\xE2\x84\x96", kShift, Key::Digit3, "\xE2\x84\x96"},
      {"space types", "Space", " ", kPlain, Key::Other, " "},
      {"a sign", "Slash", "?", kShift, Key::Other, "?"},
      {"Enter", "Enter", "Enter", kPlain, Key::Enter, ""},
      {"keypad Enter", "NumpadEnter", "Enter", kPlain, Key::KeypadEnter, ""},
      {"keypad 8 without NumLock is Up, as the browser says", "Numpad8", "ArrowUp", kPlain, Key::Up,
       ""},
      {"keypad 8 with NumLock types 8", "Numpad8", "8", kPlain, Key::Other, "8"},
      {"keypad point without NumLock", "NumpadDecimal", "Delete", kPlain, Key::Delete, ""},
      {"Escape", "Escape", "Escape", kPlain, Key::Escape, ""},
      {"Ctrl+Pause", "Pause", "Pause", kCtrl, Key::Pause, ""},
      {"Ctrl+Break named Cancel", "Pause", "Cancel", kCtrl, Key::Pause, ""},
      {"F10", "F10", "F10", kPlain, Key::F10, ""},
      {"F12", "F12", "F12", kPlain, Key::F12, ""},
      {"F11 is left to the browser", "F11", "F11", kPlain, Key::Other, ""},
      {"a dead key types nothing yet", "BracketLeft", "Dead", kPlain, Key::Other, ""},
      {"Shift alone", "ShiftLeft", "Shift", kShift, Key::Other, ""},
      {"AltGr keeps its character", "KeyQ", "@", kAltGr, Key::Q, "@"},
  };
  for (const Case& c : cases) {
    const HostKey key = HostKeyOfWebKey(c.code, c.key, c.modifiers);
    EXPECT_EQ(key.key, c.expected) << c.what;
    EXPECT_EQ(key.text, c.text) << c.what;
    EXPECT_EQ(key.held.shift, c.modifiers.shift) << c.what;
    EXPECT_EQ(key.held.ctrl, c.modifiers.ctrl) << c.what;
    EXPECT_EQ(key.held.alt, c.modifiers.alt) << c.what;
    EXPECT_EQ(key.held.altGraph, c.modifiers.altGraph) << c.what;
  }
}

// Through the rule, as the page's keydown asks it (WebDevice::KeyDown): what
// the page takes from the browser and what it leaves.
TEST(WebKeysTest, ThePageTakesOnlyWhatMeansSomething) {
  // Ctrl+W and Ctrl+5 hold the same modifier and differ in the answer, so the choice can't be made
  // on Ctrl alone.
  const struct {
    const char* what;
    const char* code;
    const char* key;
    WebModifiers modifiers;
    bool taken;
  } keydowns[] = {
      {"Down", "ArrowDown", "ArrowDown", kPlain, true},
      {"Ctrl+W is Ctrl+W to the game", "KeyW", "w", kCtrl, true},
      {"F11 is the browser's full screen", "F11", "F11", kPlain, false},
      {"the context menu key", "ContextMenu", "ContextMenu", kPlain, false},
      {"Ctrl+5 gives the game nothing", "Digit5", "5", kCtrl, false},
  };
  for (const auto& k : keydowns)
    EXPECT_EQ(MeaningOfKey(HostKeyOfWebKey(k.code, k.key, k.modifiers)).Meaningful(), k.taken)
        << k.what;
}

// The on-screen controls are the keyboard's own keys.
TEST(WebKeysTest, EachOnScreenControlIsItsKey) {
  // Arrows have character 0 and are told apart by scan; the other controls have a character and
  // scan 0. The letters are capitals, so Y gives 89, not 121.
  const struct {
    const char* name;
    uint8_t character, scan;
  } controls[] = {{"Up", 0, 72},    {"Down", 0, 80},  {"Left", 0, 75},
                  {"Right", 0, 77}, {"Enter", 13, 0}, {"Esc", 27, 0},
                  {"Space", 32, 0}, {"Y", 'Y', 0},    {"N", 'N', 0}};
  for (const auto& control : controls) {
    const KeyMeaning meaning = MeaningOfKey(HostKeyOfControl(control.name));
    // This has to stop the test, because presses[0] is read next and doesn't exist in an empty
    // list.
    ASSERT_EQ(meaning.presses.size(), 1u) << control.name;
    EXPECT_EQ(meaning.presses[0].character, control.character) << control.name;
    EXPECT_EQ(meaning.presses[0].scan, control.scan) << control.name;
  }
  EXPECT_FALSE(MeaningOfKey(HostKeyOfControl("F1")).Meaningful());
}

// The pads' standard mapping and the sticks' range.
TEST(WebKeysTest, PadButtonsAndSticksOfTheStandardMapping) {
  const struct {
    int index;
    PadButton button;
  } buttons[] = {{0, PadButton::A},          {1, PadButton::B},         {2, PadButton::X},
                 {3, PadButton::Y},          {8, PadButton::Back},      {9, PadButton::Start},
                 {12, PadButton::DPadUp},    {13, PadButton::DPadDown}, {14, PadButton::DPadLeft},
                 {15, PadButton::DPadRight}, {4, PadButton::Other},     {16, PadButton::Other}};
  for (const auto& b : buttons) EXPECT_EQ(PadButtonOfIndex(b.index), b.button) << b.index;
  // The range is symmetric, so full left is -32767 and not the 16-bit minimum of -32768.
  EXPECT_EQ(StickValueOf(-1.0), -32767);
  EXPECT_EQ(StickValueOf(1.0), 32767);
  // Half of 32767 is 16383.5, which is rounded away from zero; cutting off the fraction would give
  // 16383.
  EXPECT_EQ(StickValueOf(0.5), 16384);
  EXPECT_EQ(StickValueOf(3.0), 32767) << "a stick past its end is at its end";
  // NaN fails every ordered comparison, so limiting the range may let it through, and converting
  // it to an integer is undefined in C++. It needs an answer of its own, the stick at rest.
  EXPECT_EQ(StickValueOf(std::nan("")), 0);
}

}  // namespace
}  // namespace snake
