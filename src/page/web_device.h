// The browser device: the game in a web page, built with Emscripten, on the
// host core that it shares with the window (clock, key schedule, presents).
// The program's blocking waits yield to the browser (Asyncify): a wait
// sleeps until its deadline or the page's next event, a key wait until the
// next event, and costs the page nothing. The page's listeners hand keys,
// taps and pads to the core as they come. The canvas's changed areas are
// drawn by the core's picture scaler into an RGBA image as large as the
// page's canvas in device pixels (sharp, or at whole numbers), whose changed
// rectangles go to the canvas. Records live in a folder kept in IndexedDB.
// Every run is recorded in memory, for the player to save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/recording.h"
#include "host/live_host.h"
#include "host/pad.h"
#include "host/picture_scaler.h"
#include "pc/canvas.h"

namespace snake {

class WebDevice final : public LiveHost {
 public:
  WebDevice();
  ~WebDevice() override;
  WebDevice(const WebDevice&) = delete;
  WebDevice& operator=(const WebDevice&) = delete;

  // The records folder: mounted and made the current directory, its files
  // read from IndexedDB while the program starts (the first wait waits for
  // them), with an empty table on the first visit.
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
  // The page's canvas is now width x height device pixels, the picture
  // filling it sharp or at whole numbers: drawn anew at once.
  void ResizeScreen(int width, int height, bool fill);
  void DownloadScreenshot();
  void DownloadRecording();
  // The run so far to the hall of fame the page was built with.
  void SendToHall();
  // The picture in words for the page, when it changed since it was last.
  void DescribeScreen();

 protected:
  bool HasScreen() const override { return displayOpen_; }
  void AwaitEvent(WakeAfter wake, bool forKey) override;
  bool Show(const ChangedAreas& changed, bool whole) override;

 private:
  void AttachScreen(int width, int height, bool fill);
  double GameSeconds();
  void RecordsArrived();
  void StartRecording();

  RecordingText recording_;
  std::optional<std::string> startTable_;  // the table the run began from
  bool displayOpen_ = false;
  PadState pad_;
  PictureScaler scaler_;
  std::vector<uint32_t> screen_;
  int screenWidth_ = 0, screenHeight_ = 0;
  bool recordsLoaded_ = false;
  bool readingLine_ = false;
  // The canvas's version and the line reading last described.
  std::optional<std::pair<uint64_t, bool>> screenVersion_;
};

}  // namespace snake
