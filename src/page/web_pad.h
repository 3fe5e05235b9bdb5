// The page's game pads: the Gamepad API's standard mapping named as the host
// core's pad names buttons and the stick (host/pad.h).
#pragma once

#include "host/pad.h"

namespace snake {

// A button of the standard mapping by its index (0 A, 1 B, 2 X, 3 Y, 8 Back,
// 9 Start, 12..15 the d-pad's up, down, left, right).
PadButton PadButtonOfIndex(int index);

// A stick axis of the Gamepad API, -1..1, as the pad's -32768..32767.
int StickValueOf(double axis);

}  // namespace snake
