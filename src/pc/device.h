// The Device: the machine underneath the console. There are three: the window
// (window/sdl_device), the browser page (page/web_device) and the script
// device (script/script_device) of snake-replay and the tests. Time on a
// device is counted in Delay units since the program started.
#pragma once

#include <cstdint>

namespace snake {

struct TimeOfDay {
  int hours, minutes, seconds, hundredths;
};

class Device {
 public:
  // A device that goes is forgotten by the console that used it.
  virtual ~Device();

  // Whether a display can be had; InitGraph opens the canvas only then.
  virtual bool OpenDisplay() = 0;
  // Whether anything will look at the canvas. The window and the page show
  // it; the script device, only when its run takes pictures. A canvas no one
  // looks at is not painted (see CanvasState::painted).
  virtual bool CanvasLookedAt() { return true; }
  // Units since the device started; stands still while time does.
  virtual uint64_t Now() = 0;
  // Collects the key presses that have arrived, without waiting.
  virtual void Poll() = 0;
  // Waits until unit `deadline`, collecting key presses on the way.
  virtual void WaitUntil(uint64_t deadline) = 0;
  // Shows the canvas and blocks until the console has a key or a break waiting.
  virtual void WaitForKey() = 0;
  virtual TimeOfDay ReadTimeOfDay() = 0;
  // The speaker: a square wave of 1193181 / divisor Hz, and silence.
  virtual void StartTone(uint16_t divisor) = 0;
  virtual void StopTone() = 0;
  // The program has finished writing its files (a save is complete). A host
  // that keeps them somewhere else than the disk, the page in IndexedDB,
  // stores them now, before the program goes on; on a disk there is nothing
  // more to do.
  virtual void FilesChanged() = 0;
  // The message of a run-time error that stops the program, already written
  // to standard output, for whoever watches the device as well.
  virtual void ReportRunTimeError(const char* /*message*/) {}
  // The console starts (true) or stops (false) reading a line of text: a
  // host whose keyboard is on the screen shows it while a line is read.
  virtual void ReadingLine(bool /*reading*/) {}
};

}  // namespace snake
