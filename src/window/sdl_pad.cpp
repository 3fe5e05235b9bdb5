/*
 * Sorts one controller event into a button press or a move of the left stick, and returns the key
 * presses that the host's pad rules make of it. Button releases, the right stick and the triggers
 * give an empty list.
 */
#include "window/sdl_pad.h"

namespace snake {

namespace {

PadButton ButtonOf(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::DPadRight;
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    default:
      return PadButton::Other;
  }
}

}  // namespace

std::vector<KeyPress> TranslatePadEvent(const SDL_Event& event, PadState& state) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
      // A press is judged by itself, without the state.
      return PadButtonPressed(ButtonOf(event.cbutton.button));
    case SDL_CONTROLLERAXISMOTION:
      // Both axes of the stick share the one state, so each pad needs a PadState of its own, kept
      // from event to event.
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
        return PadStickMoved(StickAxis::Across, event.caxis.value, state);
      if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
        return PadStickMoved(StickAxis::Along, event.caxis.value, state);
      return {};
    default:
      return {};
  }
}

}  // namespace snake
