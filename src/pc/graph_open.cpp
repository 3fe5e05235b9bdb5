// Opening the canvas is where the canvas meets the device: the canvas opens
// only when the device has a display to show it on, and is painted only when
// something will look at it.
#include "pc/canvas.h"
#include "pc/console.h"

namespace snake {

void InitGraph(int& driver, int& mode, const std::string& /*path*/) {
  if (driver == kDetect) {
    driver = kVga;
    mode = kVgaHi;
  }
  Device& device = ActiveDevice();
  const bool opened = device.OpenDisplay();
  OpenCanvas(opened, device.CanvasLookedAt());
}

}  // namespace snake
