// The browser device: the game in a web page, built with Emscripten. The
// program's blocking waits yield to the browser (Asyncify): a Delay sleeps
// until its deadline, a key wait awaits the next key press and costs the page
// nothing. Keys arrive from the page's keydown listener straight into the
// console's buffer, as the keyboard interrupt filled the BIOS's. The canvas
// goes through the palette into an ImageData, presented at most once a frame
// and always before a key wait. Records live in a folder kept in IndexedDB.
#pragma once

#include <array>
#include <cstdint>

#include "pc/canvas.h"
#include "pc/device.h"

namespace snake {

class WebDevice final : public Device {
 public:
  WebDevice();
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // The records folder: mounted from IndexedDB and made the current
  // directory, with an empty table on the first visit.
  void OpenRecordsFolder();
  // Says on the page how the run ended and waits for Enter to play again.
  void ShowEnded(int code);

  bool OpenDisplay() override;
  uint64_t Now() override;
  void Poll() override;
  void WaitUntil(uint64_t deadline) override;
  void WaitForKey() override;
  TimeOfDay ReadTimeOfDay() override;
  void StartTone(uint16_t divisor) override;
  void StopTone() override;
  void FilesChanged() override;

  // From the page: a keydown, and the screenshot button.
  bool KeyDown(const char* code, const char* key, int modifiers);
  void DownloadScreenshot();

 private:
  bool CanvasChanged() const;
  void Present();

  bool displayOpen_ = false;
  uint64_t presentedVersion_ = 0;
  bool presentedAny_ = false;
  double lastPresentMillis_ = -1e9;
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> presented_{};
  std::array<uint32_t, kCanvasWidth * kCanvasHeight> rgba_{};
};

}  // namespace snake
