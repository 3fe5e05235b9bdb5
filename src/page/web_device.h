// The browser device: the game in a web page, built with Emscripten, on the
// host core that it shares with the window (clock, key schedule, presents).
// The program's blocking waits yield to the browser (Asyncify): a wait
// sleeps until its deadline or the page's next event, a key wait until the
// next event, and costs the page nothing. The page's listeners hand keys,
// taps and pads to the core as they come. The canvas's changed areas go
// through the palette into an ImageData. Records live in a folder kept in
// IndexedDB. Every run is recorded in memory, for the player to save.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "files/recording.h"
#include "host/live_host.h"
#include "host/pad.h"
#include "pc/canvas.h"

namespace snake {

class WebDevice final : public LiveHost {
 public:
  WebDevice();
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // The records folder: mounted from IndexedDB and made the current
  // directory, with an empty table on the first visit.
  void OpenRecordsFolder();
  // A run of the program begins: its clock and its recording start afresh.
  void StartRun();
  // Shows the last picture, says on the page how the run ended and waits for
  // Enter to play again.
  void ShowEnded(int code);

  bool OpenDisplay() override;
  void StartTone(uint16_t divisor) override;
  void StopTone() override;
  void FilesChanged() override;
  void ReadingLine(bool reading) override;

  // From the page: a keydown, an on-screen key, typed text, a pad, the focus,
  // and the buttons.
  bool KeyDown(std::string_view code, std::string_view key, int modifiers);
  void PressNamedKey(std::string_view name);
  void TypeText(std::string_view text);
  void PadButtonDown(int button);
  void PadStick(double x, double y);
  void Focus(bool focused) { SetFocus(focused); }
  void DownloadScreenshot();
  void DownloadRecording();

 protected:
  bool HasScreen() const override { return displayOpen_; }
  void TakeEvents() override {}
  bool AwaitEvent(WakeAfter wake, bool forKey) override;
  bool Show(const ChangedAreas& changed, bool whole) override;

 private:
  RecordingText recording_;
  bool displayOpen_ = false;
  PadState pad_;
  std::array<uint32_t, kCanvasWidth * kCanvasHeight> rgba_{};
};

}  // namespace snake
