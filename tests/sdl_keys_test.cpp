// The window's map from SDL's key and text events to the keyboard's keys;
// what the keys mean is the keyboard's rule, tested in keyboard_test.cpp.
#include "window/sdl_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snake {
namespace {

// The event starts zeroed, so the fields not set here, such as the repeat count, are 0. Keysym and
// scancode are passed separately because the cases need them to disagree: Pause comes with
// SDLK_UNKNOWN, and Q's place with a Russian keysym.
SDL_Event Down(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

// std::string::copy writes no terminating null; the zeroed event supplies it, as at most one byte
// less than the buffer is copied. Longer text is cut there.
SDL_Event Text(const std::string& utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  utf8.copy(event.text.text, sizeof event.text.text - 1);
  return event;
}

// Built from Down, so no modifier is held. Type and state are both changed, to keep the two in
// agreement.
SDL_Event Released(SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event event = Down(key, scancode);
  event.type = SDL_KEYUP;
  event.key.state = SDL_RELEASED;
  return event;
}

// The shifts as letters: Shift, Ctrl, Alt, AltGr (G), NumLock.
std::string ShiftLetters(const Shifts& held) {
  // The letters are added in the fixed order S, C, A, G, N, so that a set of shifts has one
  // spelling and can be compared as a string; no shift held gives "".
  std::string out;
  if (held.shift) out += 'S';
  if (held.ctrl) out += 'C';
  if (held.alt) out += 'A';
  if (held.altGraph) out += 'G';
  if (held.numLock) out += 'N';
  return out;
}

// One row of the table: the events are fed in order, and key, text and shifts are what the last of
// them must give. An empty string means no text or no shift.
struct Case {
  const char* what;
  std::vector<SDL_Event> events;  // the last one is the one looked at
  Key key;
  const char* text;
  const char* shifts;
};

TEST(SdlKeysTest, EventsNameTheirKeyTextAndShifts) {
  const Case cases[] = {
      {"Enter by its keysym", {Down(SDLK_RETURN, SDL_SCANCODE_RETURN)}, Key::Enter, "", ""},
      {"keypad Enter", {Down(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER)}, Key::KeypadEnter, "", ""},
      {"F11 with Shift", {Down(SDLK_F11, SDL_SCANCODE_F11, KMOD_LSHIFT)}, Key::F11, "", "S"},
      {"an arrow", {Down(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_RCTRL)}, Key::Left, "", "C"},
      {"a letter by its place: Russian й is the key of Q",
       {Down(0x439, SDL_SCANCODE_Q, KMOD_LALT)},
       Key::Q,
       "",
       "A"},
      {"AZERTY's a is the key of Q", {Down(SDLK_a, SDL_SCANCODE_Q, KMOD_LCTRL)}, Key::Q, "", "C"},
      {"the digit row 1..9 then 0",
       {Down(SDLK_0, SDL_SCANCODE_0, KMOD_LALT)},
       Key::Digit0,
       "",
       "A"},
      {"keypad 8 with NumLock",
       {Down(SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NUM)},
       Key::Keypad8,
       "",
       "N"},
      {"keypad 0", {Down(SDLK_KP_0, SDL_SCANCODE_KP_0)}, Key::Keypad0, "", ""},
      {"keypad point", {Down(SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD)}, Key::KeypadPeriod, "", ""},
      {"Pause by its scancode",
       {Down(SDLK_UNKNOWN, SDL_SCANCODE_PAUSE, KMOD_LCTRL)},
       Key::Pause,
       "",
       "C"},
      {"AltGr", {Down(SDLK_q, SDL_SCANCODE_Q, KMOD_MODE)}, Key::Q, "", "G"},
      {"a modifier alone",
       {Down(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT)},
       Key::Other,
       "",
       "S"},
      {"text goes with the shifts of its key-down",
       {Down(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), Text("a")},
       Key::None,
       "a",
       "C"},
      {"text after a plain key-down",
       {Down(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), Text("a"), Down(SDLK_b, SDL_SCANCODE_B),
        Text("b")},
       Key::None,
       "b",
       ""},
      {"a key-up is no key", {Released(SDLK_RETURN, SDL_SCANCODE_RETURN)}, Key::None, "", ""},
  };
  for (const Case& c : cases) {
    // A new state for each row keeps the shifts of one row's key-down out of the next, while the
    // events within a row share it.
    KeyboardState state;
    HostKey key;
    // Each answer overwrites the one before, so earlier events count only through what they leave
    // in state. In the last text row the Ctrl of the first key-down must be gone by the time "b"
    // arrives.
    for (const SDL_Event& event : c.events) key = HostKeyOfEvent(event, state);
    EXPECT_EQ(key.key, c.key) << c.what;
    EXPECT_EQ(key.text, c.text) << c.what;
    EXPECT_EQ(ShiftLetters(key.held), c.shifts) << c.what;
  }
}

// A key-down and its text together, through the rule: typed once.
TEST(SdlKeysTest, AKeyAndItsTextTypeOnce) {
  // One state runs through all four events, as a text event carries no modifiers of its own and
  // depends on the key-down before it.
  KeyboardState state;
  std::vector<KeyPress> presses;
  for (const SDL_Event& event : {Down(SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT), Text("A"),
                                 Down(SDLK_a, SDL_SCANCODE_A, KMOD_LALT), Text("a")})
    for (const KeyPress& press : TranslateKeyEvent(event, state).presses) presses.push_back(press);
  // Four events must add up to two presses: 'A' for the Shift pair, then character 0 with scan
  // code 30 for the Alt pair, whose text must not type an 'a' as well. The assertion stops the
  // test here, before presses[0] and presses[1] are read from a vector that may be shorter.
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_EQ(presses[0].character, 'A');
  EXPECT_EQ(presses[1].character, 0);
  EXPECT_EQ(presses[1].scan, 30);
}

}  // namespace
}  // namespace snake
