// The one keyboard rule of every host: a key, the text its layout types and
// the shifts held, and the presses the PC's BIOS gave for them.
#include "host/keyboard.h"

#include <gtest/gtest.h>

#include <string>

#include "support/library_copies.h"

namespace snake {
namespace {

// What a key means, as "c,s c,s ..." plus the host's own actions.
std::string Outcome(const HostKey& key) {
  const KeyMeaning meaning = MeaningOfKey(key);
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  for (const KeyPress& press : meaning.presses)
    add(std::to_string(press.character) + "," + std::to_string(press.scan));
  if (meaning.breakKey) add("break");
  if (meaning.toggleFullScreen) add("fullscreen");
  if (meaning.switchFullScreenScale) add("fill");
  if (meaning.screenshot) add("screenshot");
  EXPECT_EQ(meaning.Meaningful(), !out.empty());
  return out;
}

constexpr Shifts kPlain{};
constexpr Shifts kShift{true, false, false, false, false};
constexpr Shifts kCtrl{false, true, false, false, false};
constexpr Shifts kAlt{false, false, true, false, false};
constexpr Shifts kCtrlShift{true, true, false, false, false};
constexpr Shifts kAltCtrl{false, true, true, false, false};
// AltGr as a browser reports it, with Ctrl and Alt.
constexpr Shifts kAltGr{false, true, true, true, false};
constexpr Shifts kNumLock{false, false, false, false, true};

struct Case {
  const char* what;
  HostKey key;
  const char* expected;
};

// One group per row of the game's keyboard table, in its order.
const Case kCases[] = {
    // Printable keys, in the layout the player types with.
    {"a letter", {Key::A, "a", kPlain}, "97,0"},
    {"Shift+letter", {Key::A, "A", kShift}, "65,0"},
    {"space", {Key::Other, " ", kPlain}, "32,0"},
    {"a digit", {Key::Digit1, "1", kPlain}, "49,0"},
    {"a sign of the layout", {Key::Other, "?", kShift}, "63,0"},
    {"upper-case H steers", {Key::H, "H", kShift}, "72,0"},
    {"Russian layout: the key of Q types й", {Key::Q, "\xD0\xB9", kPlain}, "169,0"},
    {"Russian layout: Shift+Y is Н", {Key::Y, "\xD0\x9D", kShift}, "141,0"},
    {"Cyrillic capitals and ё as one text",
     {Key::None, "\xD0\x96\xD0\xAF\xD1\x91", kPlain},
     "134,0 159,0 241,0"},
    {"the numero sign", {Key::Digit3, "\xE2\x84\x96", kShift}, "252,0"},
    {"a character code page 866 lacks", {Key::E, "\xE2\x82\xAC", kPlain}, ""},
    {"only what code page 866 has of a text",
     {Key::None,
      "a\xE2\x82\xAC"
      "b",
      kPlain},
     "97,0 98,0"},
    {"an emoji", {Key::None, "\xF0\x9F\x98\x80", kPlain}, ""},
    {"AltGr types the layout's character, not Ctrl+Alt", {Key::Q, "@", kAltGr}, "64,0"},
    {"a key that types nothing yet", {Key::Other, "", kPlain}, ""},
    {"a letter's key without its text types nothing", {Key::A, "", kPlain}, ""},
    {"the keypad with NumLock types its digit", {Key::Keypad8, "8", kNumLock}, "56,0"},
    {"the keypad with Shift types its digit", {Key::Keypad8, "8", kShift}, "56,0"},
    // Enter, keypad Enter; with Ctrl.
    {"Enter", {Key::Enter, "", kPlain}, "13,0"},
    {"keypad Enter", {Key::KeypadEnter, "", kPlain}, "13,0"},
    {"Shift+Enter", {Key::Enter, "", kShift}, "13,0"},
    {"Ctrl+Enter", {Key::Enter, "", kCtrl}, "10,0"},
    {"Ctrl+keypad Enter", {Key::KeypadEnter, "", kCtrl}, "10,0"},
    // Esc, Backspace, Tab.
    {"Esc", {Key::Escape, "", kPlain}, "27,0"},
    {"Ctrl+Esc", {Key::Escape, "", kCtrl}, "27,0"},
    {"Alt+Esc has no code", {Key::Escape, "", kAlt}, ""},
    {"Backspace", {Key::Backspace, "", kPlain}, "8,0"},
    {"Shift+Backspace", {Key::Backspace, "", kShift}, "8,0"},
    {"Ctrl+Backspace has no code here", {Key::Backspace, "", kCtrl}, ""},
    {"Tab", {Key::Tab, "", kPlain}, "9,0"},
    {"Shift+Tab", {Key::Tab, "", kShift}, "0,15"},
    {"Ctrl+Tab has no code", {Key::Tab, "", kCtrl}, ""},
    // Ctrl+letter by the physical key, whatever the layout.
    {"Ctrl+A", {Key::A, "a", kCtrl}, "1,0"},
    {"Ctrl+U", {Key::U, "u", kCtrl}, "21,0"},
    {"Ctrl+Shift+F is still Ctrl+F", {Key::F, "F", kCtrlShift}, "6,0"},
    {"Ctrl+U in a Russian layout", {Key::U, "\xD0\xB3", kCtrl}, "21,0"},
    {"Ctrl+digit has no code", {Key::Digit5, "5", kCtrl}, ""},
    {"the text after Ctrl+Space is not typed", {Key::None, " ", kCtrl}, ""},
    {"nor after Alt", {Key::None, "a", kAlt}, ""},
    // The cursor keys, plain and on the keypad without NumLock.
    {"Up", {Key::Up, "", kPlain}, "0,72"},
    {"Left", {Key::Left, "", kPlain}, "0,75"},
    {"Right", {Key::Right, "", kPlain}, "0,77"},
    {"Down", {Key::Down, "", kPlain}, "0,80"},
    {"Shift+Down is Down", {Key::Down, "", kShift}, "0,80"},
    {"keypad 8 without NumLock", {Key::Keypad8, "", kPlain}, "0,72"},
    {"keypad 4 without NumLock", {Key::Keypad4, "", kPlain}, "0,75"},
    {"keypad 6 without NumLock", {Key::Keypad6, "", kPlain}, "0,77"},
    {"keypad 2 without NumLock", {Key::Keypad2, "", kPlain}, "0,80"},
    {"keypad 5 without NumLock is nothing", {Key::Keypad5, "", kPlain}, ""},
    {"Home", {Key::Home, "", kPlain}, "0,71"},
    {"PgUp", {Key::PageUp, "", kPlain}, "0,73"},
    {"End", {Key::End, "", kPlain}, "0,79"},
    {"PgDn", {Key::PageDown, "", kPlain}, "0,81"},
    {"Ins", {Key::Insert, "", kPlain}, "0,82"},
    {"Del", {Key::Delete, "", kPlain}, "0,83"},
    {"keypad 7 without NumLock", {Key::Keypad7, "", kPlain}, "0,71"},
    {"keypad 9 without NumLock", {Key::Keypad9, "", kPlain}, "0,73"},
    {"keypad 1 without NumLock", {Key::Keypad1, "", kPlain}, "0,79"},
    {"keypad 3 without NumLock", {Key::Keypad3, "", kPlain}, "0,81"},
    {"keypad 0 without NumLock", {Key::Keypad0, "", kPlain}, "0,82"},
    {"keypad point without NumLock", {Key::KeypadPeriod, "", kPlain}, "0,83"},
    // With Ctrl.
    {"Ctrl+Left", {Key::Left, "", kCtrl}, "0,115"},
    {"Ctrl+Right", {Key::Right, "", kCtrl}, "0,116"},
    {"Ctrl+Home", {Key::Home, "", kCtrl}, "0,119"},
    {"Ctrl+End", {Key::End, "", kCtrl}, "0,117"},
    {"Ctrl+PgUp", {Key::PageUp, "", kCtrl}, "0,132"},
    {"Ctrl+PgDn", {Key::PageDown, "", kCtrl}, "0,118"},
    {"Ctrl with keypad 4 is Ctrl+Left", {Key::Keypad4, "", kCtrl}, "0,115"},
    {"Ctrl+Up has no code", {Key::Up, "", kCtrl}, ""},
    {"Ctrl+Del has no code", {Key::Delete, "", kCtrl}, ""},
    {"Alt+Left has no code", {Key::Left, "", kAlt}, ""},
    // F1 .. F10 with Shift, Ctrl and Alt: Alt goes before Ctrl, Ctrl before Shift.
    {"Alt+Ctrl+F5 is Alt+F5", {Key::F5, "", kAltCtrl}, "0,108"},
    {"Ctrl+Shift+F5 is Ctrl+F5", {Key::F5, "", kCtrlShift}, "0,98"},
    // Alt+letter by the physical key.
    {"Alt+X in a Russian layout", {Key::X, "\xD1\x87", kAlt}, "0,45"},
    // Alt+1 .. Alt+9, Alt+0.
    {"Alt+1", {Key::Digit1, "1", kAlt}, "0,120"},
    {"Alt+9", {Key::Digit9, "9", kAlt}, "0,128"},
    {"Alt+0", {Key::Digit0, "0", kAlt}, "0,129"},
    {"Alt and a sign has no code", {Key::Other, "-", kAlt}, ""},
    // Ctrl+Break.
    {"Ctrl+Pause", {Key::Pause, "", kCtrl}, "break"},
    {"Ctrl+Alt+Pause is a break too", {Key::Pause, "", kAltCtrl}, "break"},
    {"Pause alone gives nothing", {Key::Pause, "", kPlain}, ""},
    // What the hosts keep for themselves.
    {"F11", {Key::F11, "", kPlain}, "fullscreen"},
    {"Shift+F11", {Key::F11, "", kShift}, "fill"},
    {"Ctrl+F11 is still F11", {Key::F11, "", kCtrl}, "fullscreen"},
    {"Alt+Enter", {Key::Enter, "", kAlt}, "fullscreen"},
    {"Alt+keypad Enter", {Key::KeypadEnter, "", kAlt}, "fullscreen"},
    {"F12", {Key::F12, "", kPlain}, "screenshot"},
    {"no key and no text", {Key::None, "", kPlain}, ""},
};

TEST(KeyboardTest, EachRowOfTheKeyboardTable) {
  for (const Case& c : kCases) EXPECT_EQ(Outcome(c.key), c.expected) << c.what;
}

// Alt and each letter key: the letter's scan code, as a PC keyboard
// reference lists them; Ctrl and each letter: its control character.
TEST(KeyboardTest, EachLetterWithAltAndWithCtrl) {
  const int altScans[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                            49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  for (int letter = 0; letter < 26; ++letter) {
    const auto key = static_cast<Key>(static_cast<int>(Key::A) + letter);
    const std::string name(1, static_cast<char>('A' + letter));
    EXPECT_EQ(Outcome({key, "", kAlt}), "0," + std::to_string(altScans[letter])) << "Alt+" << name;
    EXPECT_EQ(Outcome({key, "", kCtrl}), std::to_string(letter + 1) + ",0") << "Ctrl+" << name;
  }
}

// GCC 12 at -O3 takes the library's copy in "0," + std::to_string(59 + n)
// for an overlap, which it is not (support/library_copies.h).
QUIET_GCC12_LIBRARY_COPIES
// F1 .. F10 alone and with Shift, Ctrl and Alt.
TEST(KeyboardTest, FunctionKeysGiveTheirScanCodesWithEachShift) {
  for (int n = 0; n < 10; ++n) {
    const auto key = static_cast<Key>(static_cast<int>(Key::F1) + n);
    SCOPED_TRACE("F" + std::to_string(n + 1));
    EXPECT_EQ(Outcome({key, "", kPlain}), "0," + std::to_string(59 + n));
    EXPECT_EQ(Outcome({key, "", kShift}), "0," + std::to_string(84 + n));
    EXPECT_EQ(Outcome({key, "", kCtrl}), "0," + std::to_string(94 + n));
    EXPECT_EQ(Outcome({key, "", kAlt}), "0," + std::to_string(104 + n));
  }
}
END_QUIET_GCC12_LIBRARY_COPIES

}  // namespace
}  // namespace snake
