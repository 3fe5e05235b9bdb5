#include "window/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snake {
namespace {

SDL_Event Down(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE,
               bool repeat = false) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event Text(const std::string& utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  utf8.copy(event.text.text, sizeof event.text.text - 1);
  return event;
}

SDL_Event Up(SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event event = Down(key, scancode);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  return event;
}

// What a run of events adds up to, as "c,s c,s ..." plus the window's actions.
std::string Outcome(const std::vector<SDL_Event>& events) {
  KeyboardState state;
  std::string out;
  for (const SDL_Event& event : events) {
    const KeyMeaning meaning = TranslateKeyEvent(event, state);
    for (const KeyPress& press : meaning.presses) {
      if (!out.empty()) out += ' ';
      out += std::to_string(press.character) + "," + std::to_string(press.scan);
    }
    if (meaning.breakKey) out += (out.empty() ? "" : " ") + std::string("break");
    if (meaning.toggleFullScreen) out += (out.empty() ? "" : " ") + std::string("fullscreen");
    if (meaning.switchFullScreenScale) out += (out.empty() ? "" : " ") + std::string("fill");
    if (meaning.screenshot) out += (out.empty() ? "" : " ") + std::string("screenshot");
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<SDL_Event> events;
  const char* expected;
};

constexpr uint16_t kCtrl = KMOD_LCTRL;
constexpr uint16_t kAlt = KMOD_LALT;
constexpr uint16_t kShift = KMOD_LSHIFT;

// One group per row of the game's keyboard table, in its order.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Printable keys, any layout: the typed text in code page 866.
      {"a letter", {Down(SDLK_a, SDL_SCANCODE_A), Text("a")}, "97,0"},
      {"Shift+letter", {Down(SDLK_a, SDL_SCANCODE_A, kShift), Text("A")}, "65,0"},
      {"space", {Down(SDLK_SPACE, SDL_SCANCODE_SPACE), Text(" ")}, "32,0"},
      {"a digit", {Down(SDLK_1, SDL_SCANCODE_1), Text("1")}, "49,0"},
      {"Russian layout: the key of Q types й",
       {Down(0x439, SDL_SCANCODE_Q), Text("\xD0\xB9")},
       "169,0"},
      {"Cyrillic capitals and ё", {Text("\xD0\x96\xD0\xAF\xD1\x91")}, "134,0 159,0 241,0"},
      {"the numero sign", {Text("\xE2\x84\x96")}, "252,0"},
      {"a character code page 866 lacks is dropped",
       {Text("a\xE2\x82\xAC"
             "b")},
       "97,0 98,0"},
      {"an emoji is dropped", {Text("\xF0\x9F\x98\x80")}, ""},
      {"keypad digits with NumLock type digits",
       {Down(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM), Text("8")},
       "56,0"},
      {"keypad operators type", {Down(SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS), Text("+")}, "43,0"},
      // Enter, keypad Enter / Ctrl+Enter.
      {"Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, "13,0"},
      {"keypad Enter", {Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, "13,0"},
      {"Shift+Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN, kShift)}, "13,0"},
      {"Ctrl+Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN, kCtrl)}, "10,0"},
      {"Ctrl+keypad Enter", {Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RCTRL)}, "10,0"},
      // Esc, Backspace, Tab.
      {"Esc", {Down(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE)}, "27,0"},
      {"Backspace", {Down(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}, "8,0"},
      {"Tab", {Down(SDLK_TAB, SDL_SCANCODE_TAB)}, "9,0"},
      // Ctrl+A .. Ctrl+Z by the physical key.
      {"Ctrl+A", {Down(SDLK_a, SDL_SCANCODE_A, kCtrl), Text("a")}, "1,0"},
      {"Ctrl+C", {Down(SDLK_c, SDL_SCANCODE_C, kCtrl)}, "3,0"},
      {"Ctrl+U with the right Ctrl", {Down(SDLK_u, SDL_SCANCODE_U, KMOD_RCTRL)}, "21,0"},
      {"Ctrl+Z", {Down(SDLK_z, SDL_SCANCODE_Z, kCtrl)}, "26,0"},
      {"Ctrl+Shift+A is still 1", {Down(SDLK_a, SDL_SCANCODE_A, kCtrl | kShift)}, "1,0"},
      {"Russian layout: Ctrl on the key of A (ф) is Ctrl+A",
       {Down(0x444, SDL_SCANCODE_A, kCtrl), Text("\xD1\x84")},
       "1,0"},
      {"AZERTY: Ctrl on the key where QWERTY has Q is Ctrl+Q",
       {Down(SDLK_a, SDL_SCANCODE_Q, kCtrl), Text("a")},
       "17,0"},
      // Up, Left, Right, Down, also the keypad without NumLock.
      {"Up", {Down(SDLK_UP, SDL_SCANCODE_UP)}, "0,72"},
      {"Left", {Down(SDLK_LEFT, SDL_SCANCODE_LEFT)}, "0,75"},
      {"Right", {Down(SDLK_RIGHT, SDL_SCANCODE_RIGHT)}, "0,77"},
      {"Down", {Down(SDLK_DOWN, SDL_SCANCODE_DOWN)}, "0,80"},
      {"Shift+Up is Up", {Down(SDLK_UP, SDL_SCANCODE_UP, kShift)}, "0,72"},
      {"keypad 8", {Down(SDLK_KP_8, SDL_SCANCODE_KP_8)}, "0,72"},
      {"keypad 4", {Down(SDLK_KP_4, SDL_SCANCODE_KP_4)}, "0,75"},
      {"keypad 6", {Down(SDLK_KP_6, SDL_SCANCODE_KP_6)}, "0,77"},
      {"keypad 2", {Down(SDLK_KP_2, SDL_SCANCODE_KP_2)}, "0,80"},
      {"keypad 5 is nothing", {Down(SDLK_KP_5, SDL_SCANCODE_KP_5)}, ""},
      {"key repeat repeats", {Down(SDLK_DOWN, SDL_SCANCODE_DOWN, 0, true)}, "0,80"},
      // Home, PgUp, End, PgDn, Ins, Del, also the keypad.
      {"Home", {Down(SDLK_HOME, SDL_SCANCODE_HOME)}, "0,71"},
      {"PgUp", {Down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP)}, "0,73"},
      {"End", {Down(SDLK_END, SDL_SCANCODE_END)}, "0,79"},
      {"PgDn", {Down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN)}, "0,81"},
      {"Ins", {Down(SDLK_INSERT, SDL_SCANCODE_INSERT)}, "0,82"},
      {"Del", {Down(SDLK_DELETE, SDL_SCANCODE_DELETE)}, "0,83"},
      {"keypad 7 9 1 3 0 .",
       {Down(SDLK_KP_7, SDL_SCANCODE_KP_7), Down(SDLK_KP_9, SDL_SCANCODE_KP_9),
        Down(SDLK_KP_1, SDL_SCANCODE_KP_1), Down(SDLK_KP_3, SDL_SCANCODE_KP_3),
        Down(SDLK_KP_0, SDL_SCANCODE_KP_0), Down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD)},
       "0,71 0,73 0,79 0,81 0,82 0,83"},
      // Ctrl+Left, Ctrl+Right, Ctrl+Home, Ctrl+End, Ctrl+PgUp, Ctrl+PgDn.
      {"Ctrl with the cursor keys",
       {Down(SDLK_LEFT, SDL_SCANCODE_LEFT, kCtrl), Down(SDLK_RIGHT, SDL_SCANCODE_RIGHT, kCtrl),
        Down(SDLK_HOME, SDL_SCANCODE_HOME, kCtrl), Down(SDLK_END, SDL_SCANCODE_END, kCtrl),
        Down(SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, kCtrl),
        Down(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, kCtrl)},
       "0,115 0,116 0,119 0,117 0,132 0,118"},
      {"Ctrl with keypad 4 is Ctrl+Left", {Down(SDLK_KP_4, SDL_SCANCODE_KP_4, kCtrl)}, "0,115"},
      // F1 .. F10; with Shift; with Ctrl; with Alt.
      {"F1 F10", {Down(SDLK_F1, SDL_SCANCODE_F1), Down(SDLK_F10, SDL_SCANCODE_F10)}, "0,59 0,68"},
      {"Shift+F1 Shift+F10",
       {Down(SDLK_F1, SDL_SCANCODE_F1, kShift), Down(SDLK_F10, SDL_SCANCODE_F10, kShift)},
       "0,84 0,93"},
      {"Ctrl+F1 Ctrl+F10",
       {Down(SDLK_F1, SDL_SCANCODE_F1, kCtrl), Down(SDLK_F10, SDL_SCANCODE_F10, kCtrl)},
       "0,94 0,103"},
      {"Alt+F1 Alt+F10",
       {Down(SDLK_F1, SDL_SCANCODE_F1, kAlt), Down(SDLK_F10, SDL_SCANCODE_F10, kAlt)},
       "0,104 0,113"},
      {"Alt goes before Ctrl, Ctrl before Shift",
       {Down(SDLK_F5, SDL_SCANCODE_F5, kAlt | kCtrl),
        Down(SDLK_F5, SDL_SCANCODE_F5, kCtrl | kShift)},
       "0,108 0,98"},
      // Alt+letter by the physical key; its text is not typed.
      {"Alt+A with its text", {Down(SDLK_a, SDL_SCANCODE_A, kAlt), Text("a")}, "0,30"},
      {"Alt+X with the right Alt", {Down(SDLK_x, SDL_SCANCODE_X, KMOD_RALT)}, "0,45"},
      {"Russian layout: Alt on the key of Q (й)",
       {Down(0x439, SDL_SCANCODE_Q, kAlt), Text("\xD0\xB9")},
       "0,16"},
      // Alt+1 .. Alt+9, Alt+0.
      {"Alt+1 Alt+9 Alt+0",
       {Down(SDLK_1, SDL_SCANCODE_1, kAlt), Down(SDLK_9, SDL_SCANCODE_9, kAlt),
        Down(SDLK_0, SDL_SCANCODE_0, kAlt)},
       "0,120 0,128 0,129"},
      // Shift+Tab.
      {"Shift+Tab", {Down(SDLK_TAB, SDL_SCANCODE_TAB, kShift)}, "0,15"},
      // Ctrl+Break (Ctrl+Pause).
      {"Ctrl+Pause", {Down(SDLK_PAUSE, SDL_SCANCODE_PAUSE, kCtrl)}, "break"},
      {"Pause without Ctrl is nothing", {Down(SDLK_PAUSE, SDL_SCANCODE_PAUSE)}, ""},
      // The window's own keys.
      {"F11", {Down(SDLK_F11, SDL_SCANCODE_F11)}, "fullscreen"},
      {"Shift+F11", {Down(SDLK_F11, SDL_SCANCODE_F11, kShift)}, "fill"},
      {"Ctrl+F11 is still F11", {Down(SDLK_F11, SDL_SCANCODE_F11, kCtrl)}, "fullscreen"},
      {"Alt+Enter", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN, kAlt)}, "fullscreen"},
      {"Alt+keypad Enter", {Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_RALT)}, "fullscreen"},
      {"F12", {Down(SDLK_F12, SDL_SCANCODE_F12)}, "screenshot"},
      // Modifier keys alone and keys without a code give nothing.
      {"modifiers alone",
       {Down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT), Down(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, kShift),
        Down(SDLK_LCTRL, SDL_SCANCODE_LCTRL), Down(SDLK_RCTRL, SDL_SCANCODE_RCTRL, kCtrl),
        Down(SDLK_LALT, SDL_SCANCODE_LALT), Down(SDLK_RALT, SDL_SCANCODE_RALT),
        Down(SDLK_LGUI, SDL_SCANCODE_LGUI), Down(SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK),
        Down(SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR)},
       ""},
      {"keys the BIOS call never returned",
       {Down(SDLK_UP, SDL_SCANCODE_UP, kCtrl), Down(SDLK_LEFT, SDL_SCANCODE_LEFT, kAlt),
        Down(SDLK_DELETE, SDL_SCANCODE_DELETE, kCtrl),
        Down(SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN),
        Down(SDLK_APPLICATION, SDL_SCANCODE_APPLICATION),
        Down(SDLK_MINUS, SDL_SCANCODE_MINUS, kAlt), Down(SDLK_TAB, SDL_SCANCODE_TAB, kCtrl)},
       ""},
      {"a letter key's down alone types nothing", {Down(SDLK_a, SDL_SCANCODE_A)}, ""},
      {"key releases give nothing", {Up(SDLK_RETURN, SDL_SCANCODE_RETURN)}, ""},
      // When Ctrl or Alt is held, the text that follows is not typed; the next
      // key without them types again.
      {"text after Ctrl+Space is dropped",
       {Down(SDLK_SPACE, SDL_SCANCODE_SPACE, kCtrl), Text(" ")},
       ""},
      {"typing goes on after a Ctrl key",
       {Down(SDLK_a, SDL_SCANCODE_A, kCtrl), Text("a"), Down(SDLK_b, SDL_SCANCODE_B), Text("b")},
       "1,0 98,0"},
      {"typing goes on after an Alt key",
       {Down(SDLK_a, SDL_SCANCODE_A, kAlt), Text("a"), Down(SDLK_b, SDL_SCANCODE_B, kShift),
        Text("B")},
       "0,30 66,0"},
  };
  return cases;
}

TEST(SdlKeysTest, TranslatesEveryRowOfTheKeyboardTable) {
  for (const Case& c : Cases()) EXPECT_EQ(Outcome(c.events), c.expected) << c.what;
}

// The design's list of Alt+letter scan codes, letter by letter.
TEST(SdlKeysTest, AltLetterGivesTheLettersScanCode) {
  struct Row {
    SDL_Keycode key;
    SDL_Scancode scancode;
    int scan;
  };
  const Row rows[] = {
      {SDLK_q, SDL_SCANCODE_Q, 16}, {SDLK_w, SDL_SCANCODE_W, 17}, {SDLK_e, SDL_SCANCODE_E, 18},
      {SDLK_r, SDL_SCANCODE_R, 19}, {SDLK_t, SDL_SCANCODE_T, 20}, {SDLK_y, SDL_SCANCODE_Y, 21},
      {SDLK_u, SDL_SCANCODE_U, 22}, {SDLK_i, SDL_SCANCODE_I, 23}, {SDLK_o, SDL_SCANCODE_O, 24},
      {SDLK_p, SDL_SCANCODE_P, 25}, {SDLK_a, SDL_SCANCODE_A, 30}, {SDLK_s, SDL_SCANCODE_S, 31},
      {SDLK_d, SDL_SCANCODE_D, 32}, {SDLK_f, SDL_SCANCODE_F, 33}, {SDLK_g, SDL_SCANCODE_G, 34},
      {SDLK_h, SDL_SCANCODE_H, 35}, {SDLK_j, SDL_SCANCODE_J, 36}, {SDLK_k, SDL_SCANCODE_K, 37},
      {SDLK_l, SDL_SCANCODE_L, 38}, {SDLK_z, SDL_SCANCODE_Z, 44}, {SDLK_x, SDL_SCANCODE_X, 45},
      {SDLK_c, SDL_SCANCODE_C, 46}, {SDLK_v, SDL_SCANCODE_V, 47}, {SDLK_b, SDL_SCANCODE_B, 48},
      {SDLK_n, SDL_SCANCODE_N, 49}, {SDLK_m, SDL_SCANCODE_M, 50},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Outcome({Down(row.key, row.scancode, kAlt)}), "0," + std::to_string(row.scan))
        << SDL_GetScancodeName(row.scancode);
}

// F1 .. F10 alone and with Shift, Ctrl and Alt, as a PC keyboard reference
// lists their second codes.
TEST(SdlKeysTest, FunctionKeysGiveTheirScanCodesWithEachModifier) {
  struct Row {
    const char* name;
    SDL_Keycode key;
    SDL_Scancode scancode;
    int plain, shift, ctrl, alt;
  };
  const Row rows[] = {
      {"F1", SDLK_F1, SDL_SCANCODE_F1, 59, 84, 94, 104},
      {"F2", SDLK_F2, SDL_SCANCODE_F2, 60, 85, 95, 105},
      {"F3", SDLK_F3, SDL_SCANCODE_F3, 61, 86, 96, 106},
      {"F4", SDLK_F4, SDL_SCANCODE_F4, 62, 87, 97, 107},
      {"F5", SDLK_F5, SDL_SCANCODE_F5, 63, 88, 98, 108},
      {"F6", SDLK_F6, SDL_SCANCODE_F6, 64, 89, 99, 109},
      {"F7", SDLK_F7, SDL_SCANCODE_F7, 65, 90, 100, 110},
      {"F8", SDLK_F8, SDL_SCANCODE_F8, 66, 91, 101, 111},
      {"F9", SDLK_F9, SDL_SCANCODE_F9, 67, 92, 102, 112},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, 68, 93, 103, 113},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Outcome({Down(row.key, row.scancode)}), "0," + std::to_string(row.plain));
    EXPECT_EQ(Outcome({Down(row.key, row.scancode, kShift)}), "0," + std::to_string(row.shift));
    EXPECT_EQ(Outcome({Down(row.key, row.scancode, kCtrl)}), "0," + std::to_string(row.ctrl));
    EXPECT_EQ(Outcome({Down(row.key, row.scancode, kAlt)}), "0," + std::to_string(row.alt));
  }
}

// Ctrl with each letter key gives the letter's control character.
TEST(SdlKeysTest, CtrlLettersGiveTheirControlCharacters) {
  struct Row {
    SDL_Keycode key;
    SDL_Scancode scancode;
    int character;
  };
  const Row rows[] = {
      {SDLK_a, SDL_SCANCODE_A, 1},  {SDLK_b, SDL_SCANCODE_B, 2},  {SDLK_c, SDL_SCANCODE_C, 3},
      {SDLK_d, SDL_SCANCODE_D, 4},  {SDLK_e, SDL_SCANCODE_E, 5},  {SDLK_f, SDL_SCANCODE_F, 6},
      {SDLK_g, SDL_SCANCODE_G, 7},  {SDLK_h, SDL_SCANCODE_H, 8},  {SDLK_i, SDL_SCANCODE_I, 9},
      {SDLK_j, SDL_SCANCODE_J, 10}, {SDLK_k, SDL_SCANCODE_K, 11}, {SDLK_l, SDL_SCANCODE_L, 12},
      {SDLK_m, SDL_SCANCODE_M, 13}, {SDLK_n, SDL_SCANCODE_N, 14}, {SDLK_o, SDL_SCANCODE_O, 15},
      {SDLK_p, SDL_SCANCODE_P, 16}, {SDLK_q, SDL_SCANCODE_Q, 17}, {SDLK_r, SDL_SCANCODE_R, 18},
      {SDLK_s, SDL_SCANCODE_S, 19}, {SDLK_t, SDL_SCANCODE_T, 20}, {SDLK_u, SDL_SCANCODE_U, 21},
      {SDLK_v, SDL_SCANCODE_V, 22}, {SDLK_w, SDL_SCANCODE_W, 23}, {SDLK_x, SDL_SCANCODE_X, 24},
      {SDLK_y, SDL_SCANCODE_Y, 25}, {SDLK_z, SDL_SCANCODE_Z, 26},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Outcome({Down(row.key, row.scancode, kCtrl)}), std::to_string(row.character) + ",0")
        << SDL_GetScancodeName(row.scancode);
}

}  // namespace
}  // namespace snake
