/*
 * Turns a browser pad's button numbers and stick positions into the host core's terms, keeping no
 * state.
 */
#include "page/web_pad.h"

#include <algorithm>
#include <cmath>

namespace snake {

PadButton PadButtonOfIndex(int index) {
  switch (index) {
    case 0:
      return PadButton::A;
    case 1:
      return PadButton::B;
    case 2:
      return PadButton::X;
    case 3:
      return PadButton::Y;
    case 8:
      return PadButton::Back;
    case 9:
      return PadButton::Start;
    case 12:
      return PadButton::DPadUp;
    case 13:
      return PadButton::DPadDown;
    case 14:
      return PadButton::DPadLeft;
    case 15:
      return PadButton::DPadRight;
    default:
      return PadButton::Other;
  }
}

int StickValueOf(double axis) {
  // Clamping would let NaN through to lround, whose result is then unspecified; infinities also
  // read as centred.
  if (!std::isfinite(axis)) return 0;
  // Symmetric: -1 gives -32767, never -32768; 0.5 gives 16383.5, rounded away from zero to 16384.
  return static_cast<int>(std::lround(std::clamp(axis, -1.0, 1.0) * 32767.0));
}

}  // namespace snake
