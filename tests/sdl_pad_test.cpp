/*
 * Checks how game controller events become the key presses of a keyboard. A table pairs runs of
 * button and axis events with the presses they must add up to, written as words; each run goes
 * through one pad state, because what a stick movement gives depends on the direction already
 * held. A second test looks at the raw character and scan codes of the four arrows. The events are
 * built by hand, so no controller is needed.
 */
#include "window/sdl_pad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snake {
namespace {

// A press and a release differ both in the event type and in the state field, and both are set
// from down, so they agree.
SDL_Event Button(SDL_GameControllerButton button, bool down = true) {
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.button = static_cast<uint8_t>(button);
  event.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
  return event;
}

// The value is taken as an int so that rows can do arithmetic on the thresholds; it must lie in
// -32768..32767 to survive the cast.
SDL_Event Axis(SDL_GameControllerAxis axis, int value) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.axis = static_cast<uint8_t>(axis);
  event.caxis.value = static_cast<int16_t>(value);
  return event;
}

// Negative values are left and positive ones right.
SDL_Event StickX(int value) {
  return Axis(SDL_CONTROLLER_AXIS_LEFTX, value);
}

// SDL's vertical axis grows downwards, so -32768 is fully up and 32767 fully down.
SDL_Event StickY(int value) {
  return Axis(SDL_CONTROLLER_AXIS_LEFTY, value);
}

// The presses a run of events adds up to, named as the keyboard's keys.
std::string Outcome(const std::vector<SDL_Event>& events) {
  // The state lives for one run: it carries the held direction from event to event, and a new one
  // for the next run starts with nothing held.
  PadState state;
  std::string out;
  for (const SDL_Event& event : events)
    for (const KeyPress& press : TranslatePadEvent(event, state)) {
      // The space goes in front of each press but the first, so two presses of A read "Enter
      // Enter" and a run without presses stays "".
      if (!out.empty()) out += ' ';
      // Character 0 marks a key known by its scan code alone, so that is tested first. A scan code
      // that is no arrow is spelled with its number, for example "scan30", so a failing row shows
      // what came instead.
      if (press.character == 0)
        out += press.scan == 72   ? "Up"
               : press.scan == 80 ? "Down"
               : press.scan == 75 ? "Left"
               : press.scan == 77 ? "Right"
                                  : "scan" + std::to_string(press.scan);
      else if (press.character == 13)
        out += "Enter";
      else if (press.character == 27)
        out += "Esc";
      else if (press.character == 32)
        out += "Space";
      else
        out += std::string(1, static_cast<char>(press.character));
    }
  return out;
}

// One row: the events in the order they are sent, and the words Outcome must give for them, with
// "" for no press at all.
struct Case {
  const char* what;
  std::vector<SDL_Event> events;
  const char* expected;
};

// The table is built on the first call and kept, so the reference returned stays valid.
const std::vector<Case>& Cases() {
  // The stick rows pin down both sides of each limit. A push counts from kStickPress on, and is
  // let go only below kStickRelease, so a value between the two keeps the held direction. With
  // Down held at 28000, a sideways value of 28000 + kStickSwitchMargin changes nothing, but one
  // more gives Right. In the roll from up to left both axes stand at 30000, so Left comes only
  // when the vertical one returns to 0.
  static const std::vector<Case> cases = {
      // The buttons, one row of the pad's table each.
      {"d-pad up", {Button(SDL_CONTROLLER_BUTTON_DPAD_UP)}, "Up"},
      {"d-pad down", {Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN)}, "Down"},
      {"d-pad left", {Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, "Left"},
      {"d-pad right", {Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)}, "Right"},
      {"A", {Button(SDL_CONTROLLER_BUTTON_A)}, "Enter"},
      {"B", {Button(SDL_CONTROLLER_BUTTON_B)}, "Esc"},
      {"Back", {Button(SDL_CONTROLLER_BUTTON_BACK)}, "Esc"},
      {"Start", {Button(SDL_CONTROLLER_BUTTON_START)}, "Space"},
      {"Y", {Button(SDL_CONTROLLER_BUTTON_Y)}, "Y"},
      {"X", {Button(SDL_CONTROLLER_BUTTON_X)}, "N"},
      {"each press counts",
       {Button(SDL_CONTROLLER_BUTTON_A), Button(SDL_CONTROLLER_BUTTON_A)},
       "Enter Enter"},
      {"releases give nothing",
       {Button(SDL_CONTROLLER_BUTTON_A, false), Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false)},
       ""},
      {"buttons without a meaning",
       {Button(SDL_CONTROLLER_BUTTON_GUIDE), Button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
        Button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER), Button(SDL_CONTROLLER_BUTTON_LEFTSTICK),
        Button(SDL_CONTROLLER_BUTTON_RIGHTSTICK), Button(SDL_CONTROLLER_BUTTON_MISC1)},
       ""},
      // The left stick: a press when it is pushed into a direction.
      {"stick up", {StickY(-32768)}, "Up"},
      {"stick down", {StickY(32767)}, "Down"},
      {"stick left", {StickX(-32768)}, "Left"},
      {"stick right", {StickX(32767)}, "Right"},
      {"pushed at the threshold", {StickX(kStickPress)}, "Right"},
      {"inside the dead zone", {StickX(kStickPress - 1), StickY(-(kStickPress - 1))}, ""},
      {"a push held and moving further is one press",
       {StickY(-17000), StickY(-25000), StickY(-32768), StickY(-20000)},
       "Up"},
      {"let go and pushed again is two presses",
       {StickY(-30000), StickY(0), StickY(-30000)},
       "Up Up"},
      {"resting between the two thresholds does not press again",
       {StickX(30000), StickX(kStickRelease), StickX(kStickPress + 2000),
        StickX(kStickRelease + 1)},
       "Right"},
      {"falling below the release lets go",
       {StickX(30000), StickX(kStickRelease - 1), StickX(kStickPress)},
       "Right Right"},
      {"rolled from up to left without letting go",
       {StickY(-30000), StickX(-30000), StickY(0)},
       "Up Left"},
      {"straight through the centre to the other side",
       {StickX(-30000), StickX(30000)},
       "Left Right"},
      {"a diagonal goes to the axis pushed further", {StickX(20000), StickY(26000)}, "Right Down"},
      {"near the diagonal the held direction stays",
       {StickY(28000), StickX(28000 + kStickSwitchMargin), StickX(28000)},
       "Down"},
      {"the other axis takes over once it leads by the margin",
       {StickY(28000), StickX(28001 + kStickSwitchMargin)},
       "Down Right"},
      {"the right stick and the triggers give nothing",
       {Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767), Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32768),
        Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767),
        Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767)},
       ""},
      {"stick and d-pad together",
       {StickY(30000), Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT)},
       "Down Left"},
  };
  return cases;
}

TEST(SdlPadTest, TranslatesEveryRowOfThePadTable) {
  // EXPECT lets the remaining rows run after a failure, and the row's name tells which one it was.
  for (const Case& c : Cases()) EXPECT_EQ(Outcome(c.events), c.expected) << c.what;
}

// The arrows are the keyboard's own presses, so that every screen reads a pad
// as it reads the keys.
TEST(SdlPadTest, ArrowsAreTheKeyboardsTwoCodePresses) {
  // The scan codes are written out as numbers here, so the test holds the codes themselves and not
  // only the words Outcome makes of them.
  struct Expected {
    SDL_GameControllerButton button;
    uint8_t scan;
  } arrows[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, 72},
                {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 75},
                {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 77},
                {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 80}};
  for (const Expected& arrow : arrows) {
    PadState state;
    const std::vector<KeyPress> presses = TranslatePadEvent(Button(arrow.button), state);
    // One button-down must give one press, not a 0 and a scan code as two presses. The assertion
    // also guards the reading of presses[0] below.
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].character, 0);
    EXPECT_EQ(presses[0].scan, arrow.scan);
  }
}

}  // namespace
}  // namespace snake
