// Where the pictures of a run go, frame by frame: the animated GIF takes them
// from the script device's run.
#pragma once

#include <cstdint>

namespace snake {

// The window shows the canvas when it changed, before the program waits, at
// most once a display frame. On the virtual clock the script device does the
// same for whoever wants the pictures: at most once every kFrameUnits (20 ms,
// 50 a second), each at the unit it would have been shown.
constexpr uint64_t kFrameUnits = 667;

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The canvas as shown from `unit` on: kCanvasWidth x kCanvasHeight colours.
  // False (errno set) when the pictures can no longer be written: the run
  // ends there.
  virtual bool Show(uint64_t unit, const uint8_t* pixels) = 0;
};

}  // namespace snake
