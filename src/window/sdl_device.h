// The window device: the game in an SDL2 window, with the keyboard, game pads
// and the speaker, on the host core that it shares with the page (clock, key
// schedule, presents). It waits on the display (window/sdl_event_wait.h) and
// never spins. While the window has no focus, time stands still and the
// speaker is silent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/live_host.h"
#include "pc/stop_signals.h"
#include "window/sdl_audio.h"
#include "window/sdl_event_wait.h"
#include "window/sdl_keys.h"
#include "window/sdl_pads.h"
#include "window/sdl_present.h"
#include "window/sdl_screenshot.h"

namespace snake {

class SdlDevice final : public LiveHost {
 public:
  // Takes SIGINT and SIGTERM over (stop with 255): blocks them now, so call it
  // before any other thread exists, and watches for them from OpenDisplay on.
  // The keys the console receives are also written to the log, when there
  // is one.
  explicit SdlDevice(PressLog* log = nullptr);
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // The window's title and icon (side x side colour numbers), for when it opens.
  void SetWindowLook(std::string title, std::vector<uint8_t> icon, int iconSide);
  // The title from now on; a screenshot's note stays after it for its time.
  void SetTitle(std::string title);
  // Where F12 saves when the desktop has no pictures folder: the current
  // folder, unless this names another.
  void SetPicturesFallback(std::string folder) { picturesFallback_ = std::move(folder); }

  // Opens the window; asked again, gives the same answer without asking the
  // desktop again, so that a display that is not there is reported once.
  bool OpenDisplay() override;
  void StartTone(uint16_t divisor) override;
  void StopTone() override;
  void FilesChanged() override {}
  void ReportRunTimeError(const char* message) override;

 protected:
  bool HasScreen() const override { return window_ != nullptr; }
  void AwaitEvent(WakeAfter wake, bool forKey) override;
  bool Show(const ChangedAreas& changed, bool whole) override;
  WakeAfter HostWake() const override;

 private:
  bool StartVideo();
  bool OpenWindow();
  void Handle(const SDL_Event& event);
  void TendWindow();
  void HandleWindowEvent(const SDL_WindowEvent& event);
  void HandleKey(const SDL_Event& event);
  void Focus(bool focused);
  void ReadFrameInterval();
  void FitFrameOnDesktop();
  void ToggleFullScreen();
  void SwitchFullScreenScale();

  // The first member, so that it goes last: a stop signal is taken until the
  // window and its threads are gone.
  std::optional<StopSignalWatcher> stopWatcher_;
  std::vector<uint8_t> icon_;
  int iconSide_ = 0;
  std::string title_ = "Snake";
  std::string picturesFallback_ = ".";
  SDL_Window* window_ = nullptr;
  EventWait events_;
  // After a key, SDL reads the display once more a frame later: an input
  // method may answer a key on a channel of its own, after SDL has read it.
  uint64_t lookAgainMicros_ = 0;  // 0: not
  bool noDisplay_ = false;        // the window could not be opened
  Presenter presenter_;
  std::optional<Speaker> speaker_;
  KeyboardState keyboard_;
  GamePads pads_;
  TitleNote titleNote_;
  uint64_t frameMicros_ = 16667;

  SDL_Rect usable_{};
  uint64_t fitUntilMicros_ = 0;  // 0: done

  bool fullScreen_ = false;
  bool fillScreen_ = true;  // in full screen; else whole numbers only
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
};

}  // namespace snake
