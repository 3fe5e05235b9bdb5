#include "window/sdl_pad.h"

#include <cstdlib>

#include "pc/pc_keys.h"

namespace snake {

namespace {

// The presses a keyboard gives for the keys the pad stands in for.
constexpr KeyPress kEnter{kKeyEnter, 0};
constexpr KeyPress kEsc{kKeyEsc, 0};
constexpr KeyPress kSpace{' ', 0};
constexpr KeyPress kYes{'Y', 0};
constexpr KeyPress kNo{'N', 0};
constexpr KeyPress kUp{0, kKeyUp};
constexpr KeyPress kDown{0, kKeyDown};
constexpr KeyPress kLeft{0, kKeyLeft};
constexpr KeyPress kRight{0, kKeyRight};

KeyPress ArrowOf(StickDirection direction) {
  switch (direction) {
    case StickDirection::Up:
      return kUp;
    case StickDirection::Down:
      return kDown;
    case StickDirection::Left:
      return kLeft;
    default:
      return kRight;
  }
}

std::vector<KeyPress> ButtonDown(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return {kUp};
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return {kDown};
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return {kLeft};
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return {kRight};
    case SDL_CONTROLLER_BUTTON_A:
      return {kEnter};
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK:
      return {kEsc};
    case SDL_CONTROLLER_BUTTON_START:
      return {kSpace};
    case SDL_CONTROLLER_BUTTON_Y:
      return {kYes};
    case SDL_CONTROLLER_BUTTON_X:
      return {kNo};
    default:
      return {};
  }
}

bool Horizontal(StickDirection direction) {
  return direction == StickDirection::Left || direction == StickDirection::Right;
}

// How far the stick is pushed the way `direction` points (negative: the other
// way).
int Reach(const PadState& stick, StickDirection direction) {
  switch (direction) {
    case StickDirection::Up:
      return -stick.y;
    case StickDirection::Down:
      return stick.y;
    case StickDirection::Left:
      return -stick.x;
    case StickDirection::Right:
      return stick.x;
    default:
      return 0;
  }
}

// Where the stick points now, given where it pointed before.
StickDirection StickPointing(const PadState& stick) {
  const int across = std::abs(stick.x), along = std::abs(stick.y);
  if (stick.direction != StickDirection::None) {
    const int held = Reach(stick, stick.direction);
    const int other = Horizontal(stick.direction) ? along : across;
    if (held >= kStickRelease && other <= held + kStickSwitchMargin) return stick.direction;
  }
  if (across >= along && across >= kStickPress)
    return stick.x < 0 ? StickDirection::Left : StickDirection::Right;
  if (along > across && along >= kStickPress)
    return stick.y < 0 ? StickDirection::Up : StickDirection::Down;
  return StickDirection::None;
}

std::vector<KeyPress> StickMoved(uint8_t axis, int16_t value, PadState& stick) {
  if (axis == SDL_CONTROLLER_AXIS_LEFTX)
    stick.x = value;
  else if (axis == SDL_CONTROLLER_AXIS_LEFTY)
    stick.y = value;
  else
    return {};
  const StickDirection now = StickPointing(stick);
  if (now == stick.direction) return {};
  stick.direction = now;
  if (now == StickDirection::None) return {};
  return {ArrowOf(now)};
}

}  // namespace

std::vector<KeyPress> TranslatePadEvent(const SDL_Event& event, PadState& state) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
      return ButtonDown(event.cbutton.button);
    case SDL_CONTROLLERAXISMOTION:
      return StickMoved(event.caxis.axis, event.caxis.value, state);
    default:
      return {};
  }
}

}  // namespace snake
