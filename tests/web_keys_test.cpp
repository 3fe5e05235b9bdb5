#include "page/web_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snake {
namespace {

// What a keydown means, as "c,s c,s ..." plus the page's own actions.
std::string Outcome(std::string_view code, std::string_view key, WebModifiers modifiers) {
  const WebKeyMeaning meaning = TranslateWebKey(code, key, modifiers);
  std::string out;
  auto add = [&out](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
  for (const KeyPress& press : meaning.presses)
    add(std::to_string(press.character) + "," + std::to_string(press.scan));
  if (meaning.breakKey) add("break");
  if (meaning.toggleFullScreen) add("fullscreen");
  if (meaning.screenshot) add("screenshot");
  return out;
}

constexpr WebModifiers kPlain{};
constexpr WebModifiers kShift{true, false, false, false};
constexpr WebModifiers kCtrl{false, true, false, false};
constexpr WebModifiers kAlt{false, false, true, false};
constexpr WebModifiers kCtrlShift{true, true, false, false};
constexpr WebModifiers kAltGr{false, true, true, true};

struct Case {
  const char* what;
  const char* code;
  const char* key;
  WebModifiers modifiers;
  const char* expected;
};

// One group per row of the game's keyboard table, in its order.
const Case kCases[] = {
    // Printable keys, in the layout the player types with.
    {"a letter", "KeyA", "a", kPlain, "97,0"},
    {"Shift+letter", "KeyA", "A", kShift, "65,0"},
    {"space", "Space", " ", kPlain, "32,0"},
    {"a digit", "Digit1", "1", kPlain, "49,0"},
    {"a sign of the layout", "Slash", "?", kShift, "63,0"},
    {"upper-case H steers", "KeyH", "H", kShift, "72,0"},
    {"Russian layout: the key of Q types й", "KeyQ", "\xD0\xB9", kPlain, "169,0"},
    {"Russian layout: Shift+Y is Н", "KeyY", "\xD0\x9D", kShift, "141,0"},
    {"Russian layout: ё", "Backquote", "\xD1\x91", kPlain, "241,0"},
    {"the numero sign", "Digit3", "\xE2\x84\x96", kShift, "252,0"},
    {"a character code page 866 lacks", "KeyE", "\xE2\x82\xAC", kPlain, ""},
    {"AltGr types the layout's character, not Ctrl+Alt", "KeyQ", "@", kAltGr, "64,0"},
    {"a dead key types nothing yet", "BracketLeft", "Dead", kPlain, ""},
    {"the keypad with NumLock types its digit", "Numpad8", "8", kPlain, "56,0"},
    {"the keypad's plus", "NumpadAdd", "+", kPlain, "43,0"},
    // Enter, keypad Enter; with Ctrl.
    {"Enter", "Enter", "Enter", kPlain, "13,0"},
    {"keypad Enter", "NumpadEnter", "Enter", kPlain, "13,0"},
    {"Shift+Enter", "Enter", "Enter", kShift, "13,0"},
    {"Ctrl+Enter", "Enter", "Enter", kCtrl, "10,0"},
    // Esc, Backspace, Tab.
    {"Esc", "Escape", "Escape", kPlain, "27,0"},
    {"Ctrl+Esc", "Escape", "Escape", kCtrl, "27,0"},
    {"Alt+Esc has no code", "Escape", "Escape", kAlt, ""},
    {"Backspace", "Backspace", "Backspace", kPlain, "8,0"},
    {"Shift+Backspace", "Backspace", "Backspace", kShift, "8,0"},
    {"Ctrl+Backspace has no code here", "Backspace", "Backspace", kCtrl, ""},
    {"Tab", "Tab", "Tab", kPlain, "9,0"},
    {"Shift+Tab", "Tab", "Tab", kShift, "0,15"},
    {"Ctrl+Tab has no code", "Tab", "Tab", kCtrl, ""},
    // Ctrl+letter by the physical key, whatever the layout.
    {"Ctrl+A", "KeyA", "a", kCtrl, "1,0"},
    {"Ctrl+D", "KeyD", "d", kCtrl, "4,0"},
    {"Ctrl+U", "KeyU", "u", kCtrl, "21,0"},
    {"Ctrl+Z", "KeyZ", "z", kCtrl, "26,0"},
    {"Ctrl+Shift+F is still Ctrl+F", "KeyF", "F", kCtrlShift, "6,0"},
    {"Ctrl+U in a Russian layout", "KeyU", "\xD0\xB3", kCtrl, "21,0"},
    {"Ctrl+digit has no code", "Digit5", "5", kCtrl, ""},
    // The cursor keys, plain and on the keypad without NumLock.
    {"Up", "ArrowUp", "ArrowUp", kPlain, "0,72"},
    {"Left", "ArrowLeft", "ArrowLeft", kPlain, "0,75"},
    {"Right", "ArrowRight", "ArrowRight", kPlain, "0,77"},
    {"Down", "ArrowDown", "ArrowDown", kPlain, "0,80"},
    {"Shift+Down is Down", "ArrowDown", "ArrowDown", kShift, "0,80"},
    {"keypad 8 without NumLock", "Numpad8", "ArrowUp", kPlain, "0,72"},
    {"keypad 2 without NumLock", "Numpad2", "ArrowDown", kPlain, "0,80"},
    {"Home", "Home", "Home", kPlain, "0,71"},
    {"PgUp", "PageUp", "PageUp", kPlain, "0,73"},
    {"End", "End", "End", kPlain, "0,79"},
    {"PgDn", "PageDown", "PageDown", kPlain, "0,81"},
    {"Ins", "Insert", "Insert", kPlain, "0,82"},
    {"Del", "Delete", "Delete", kPlain, "0,83"},
    {"keypad Del without NumLock", "NumpadDecimal", "Delete", kPlain, "0,83"},
    // With Ctrl.
    {"Ctrl+Left", "ArrowLeft", "ArrowLeft", kCtrl, "0,115"},
    {"Ctrl+Right", "ArrowRight", "ArrowRight", kCtrl, "0,116"},
    {"Ctrl+Home", "Home", "Home", kCtrl, "0,119"},
    {"Ctrl+End", "End", "End", kCtrl, "0,117"},
    {"Ctrl+PgUp", "PageUp", "PageUp", kCtrl, "0,132"},
    {"Ctrl+PgDn", "PageDown", "PageDown", kCtrl, "0,118"},
    {"Ctrl+Up has no code", "ArrowUp", "ArrowUp", kCtrl, ""},
    {"Ctrl+Del has no code", "Delete", "Delete", kCtrl, ""},
    {"Alt+Left has no code", "ArrowLeft", "ArrowLeft", kAlt, ""},
    // F1 .. F10, with Shift, Ctrl, Alt.
    {"F1", "F1", "F1", kPlain, "0,59"},
    {"F10", "F10", "F10", kPlain, "0,68"},
    {"Shift+F1", "F1", "F1", kShift, "0,84"},
    {"Shift+F10", "F10", "F10", kShift, "0,93"},
    {"Ctrl+F1", "F1", "F1", kCtrl, "0,94"},
    {"Ctrl+F10", "F10", "F10", kCtrl, "0,103"},
    {"Alt+F1", "F1", "F1", kAlt, "0,104"},
    {"Alt+F10", "F10", "F10", kAlt, "0,113"},
    // Alt+letter by the physical key.
    {"Alt+Q", "KeyQ", "q", kAlt, "0,16"},
    {"Alt+P", "KeyP", "p", kAlt, "0,25"},
    {"Alt+A", "KeyA", "a", kAlt, "0,30"},
    {"Alt+L", "KeyL", "l", kAlt, "0,38"},
    {"Alt+Z", "KeyZ", "z", kAlt, "0,44"},
    {"Alt+M", "KeyM", "m", kAlt, "0,50"},
    {"Alt+X in a Russian layout", "KeyX", "\xD1\x87", kAlt, "0,45"},
    // Alt+1 .. Alt+9, Alt+0.
    {"Alt+1", "Digit1", "1", kAlt, "0,120"},
    {"Alt+9", "Digit9", "9", kAlt, "0,128"},
    {"Alt+0", "Digit0", "0", kAlt, "0,129"},
    // Ctrl+Break, as browsers report it.
    {"Ctrl+Pause", "Pause", "Pause", kCtrl, "break"},
    {"Ctrl+Break named Cancel", "Pause", "Cancel", kCtrl, "break"},
    {"Pause alone gives nothing", "Pause", "Pause", kPlain, ""},
    // What the page keeps for itself, and what gives nothing.
    {"Alt+Enter", "Enter", "Enter", kAlt, "fullscreen"},
    {"F12", "F12", "F12", kPlain, "screenshot"},
    {"F11 is left to the browser", "F11", "F11", kPlain, ""},
    {"Shift alone", "ShiftLeft", "Shift", kShift, ""},
    {"Ctrl alone", "ControlLeft", "Control", kCtrl, ""},
    {"CapsLock", "CapsLock", "CapsLock", kPlain, ""},
    {"a key the game never knew", "ContextMenu", "ContextMenu", kPlain, ""},
};

TEST(WebKeys, EachKeyOfTheTable) {
  for (const Case& c : kCases) EXPECT_EQ(Outcome(c.code, c.key, c.modifiers), c.expected) << c.what;
}

}  // namespace
}  // namespace snake
