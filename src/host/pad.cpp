/*
 * Turns a pad's input into key presses. Buttons map straight to fixed presses and need no memory,
 * while the stick goes through a small state machine: each axis move updates the caller's
 * PadState, the pointed direction is worked out anew from both axes and the previous direction,
 * and a press comes out only when that direction changes to another arrow.
 */
#include "host/pad.h"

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

// None would come out as Right here, so PadStickMoved returns before calling this when the stick
// is centred.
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
  // As int, even -32768 has a positive counterpart, so neither abs nor the negations in Reach
  // overflow.
  const int across = std::abs(stick.x), along = std::abs(stick.y);
  if (stick.direction != StickDirection::None) {
    const int held = Reach(stick, stick.direction);
    const int other = Horizontal(stick.direction) ? along : across;
    // With Right held at x = 12000, y = 15000 keeps Right (15000 <= 16000), but y = 16001 falls
    // through and gives Down. A stick flung to the opposite side has a negative reach, so it falls
    // through too.
    if (held >= kStickRelease && other <= held + kStickSwitchMargin) return stick.direction;
  }
  // An exact diagonal counts as sideways.
  if (across >= along && across >= kStickPress)
    return stick.x < 0 ? StickDirection::Left : StickDirection::Right;
  if (along > across && along >= kStickPress)
    return stick.y < 0 ? StickDirection::Up : StickDirection::Down;
  return StickDirection::None;
}

}  // namespace

std::vector<KeyPress> PadButtonPressed(PadButton button) {
  switch (button) {
    case PadButton::DPadUp:
      return {kUp};
    case PadButton::DPadDown:
      return {kDown};
    case PadButton::DPadLeft:
      return {kLeft};
    case PadButton::DPadRight:
      return {kRight};
    case PadButton::A:
      return {kEnter};
    case PadButton::B:
    case PadButton::Back:
      return {kEsc};
    case PadButton::Start:
      return {kSpace};
    case PadButton::Y:
      return {kYes};
    case PadButton::X:
      return {kNo};
    case PadButton::Other:
      return {};
  }
  return {};
}

std::vector<KeyPress> PadStickMoved(StickAxis axis, int value, PadState& stick) {
  (axis == StickAxis::Across ? stick.x : stick.y) = value;
  const StickDirection now = StickPointing(stick);
  if (now == stick.direction) return {};
  // None is stored as well, so that pushing the same way again after letting go gives a new press.
  stick.direction = now;
  if (now == StickDirection::None) return {};
  return {ArrowOf(now)};
}

}  // namespace snake
