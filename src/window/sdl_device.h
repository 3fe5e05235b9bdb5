// The window device: the game in an SDL2 window, with the keyboard, game pads,
// the speaker and a clock in Delay units. It waits on SDL's event queue and never
// spins; the canvas is shown when it changed, at most once per display frame
// while time passes and always before blocking for a key. While the window has
// no focus, time stands still and the speaker is silent.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key_schedule.h"
#include "pc/device.h"
#include "window/sdl_audio.h"
#include "window/sdl_keys.h"
#include "window/sdl_pad.h"
#include "window/sdl_present.h"

namespace snake {

class SdlDevice final : public Device {
 public:
  // Takes SIGINT and SIGTERM over (stop with 255): blocks them now, so call it
  // before any other thread exists, and watches for them from OpenDisplay on.
  // The keys the console receives are also written to the recorder, when
  // there is one.
  explicit SdlDevice(KeyRecorder* recorder = nullptr);
  ~SdlDevice() override;
  SdlDevice(const SdlDevice&) = delete;
  SdlDevice& operator=(const SdlDevice&) = delete;

  // The window's title and icon (side x side colour numbers), for when it opens.
  void SetWindowLook(std::string title, std::vector<uint8_t> icon, int iconSide);

  bool OpenDisplay() override;
  uint64_t Now() override;
  void Poll() override;
  void WaitUntil(uint64_t deadline) override;
  void WaitForKey() override;
  TimeOfDay ReadTimeOfDay() override;
  void StartTone(uint16_t divisor) override;
  void StopTone() override;
  void FilesChanged() override {}
  void ReportRunTimeError(const char* message) override;

  // The time of day when the device started; the time of day the game reads
  // runs on from it with the units that pass on the console's clock.
  TimeOfDay StartTimeOfDay() const { return startOfDay_; }
  // Whether the window opened: without it there was no game.
  bool DisplayOpened() const { return window_ != nullptr; }

 private:
  bool StartVideo();
  bool OpenWindow();
  // Microseconds since the device started, less the time without focus.
  uint64_t ActiveMicros() const;
  void FitFrameOnDesktop();
  int FitTimeout() const;
  void Handle(const SDL_Event& event);
  void HandleWindowEvent(const SDL_WindowEvent& event);
  void DrainEvents();
  bool CanvasChanged() const;
  void PresentNow();
  void PresentIfDue();
  uint64_t NextPresentMicros() const;
  void SetFocus(bool focused);
  void ReadFrameInterval();
  void ToggleFullScreen();
  void SwitchFullScreenScale();
  void WriteScreenshot();
  void StartPads();
  void HandlePadEvent(const SDL_Event& event);
  int PadTimeout() const;
  int WaitTimeout(int timeout) const;
  void EndTitleNoteIfDue();
  int TitleNoteTimeout() const;

  MonotonicClock clock_;
  std::vector<uint8_t> icon_;
  int iconSide_ = 0;
  SDL_Window* window_ = nullptr;
  Presenter presenter_;
  std::optional<Speaker> speaker_;
  KeyboardState keyboard_;

  KeySchedule schedule_;
  TimeOfDay startOfDay_;
  uint64_t stalledTotal_ = 0;  // time the schedule was too far behind to catch up

  bool focused_ = true;
  uint64_t unfocusedSince_ = 0;
  uint64_t unfocusedTotal_ = 0;

  uint64_t presentedVersion_ = 0;
  bool wholePending_ = false;
  uint64_t lastPresentMicros_ = 0;
  uint64_t frameMicros_ = 16667;

  SDL_Rect usable_{};
  uint64_t fitUntilMicros_ = 0;  // 0: done

  // The pads plugged in, each with its stick's state.
  struct Pad {
    SDL_JoystickID id;
    SDL_GameController* controller;
    PadState state;
  };
  std::vector<Pad> pads_;
  bool padsStarted_ = false;
  uint32_t padWatchEvent_ = static_cast<uint32_t>(-1);
  uint64_t padLookUntilMicros_ = 0;  // 0: not looking

  bool watchingSignals_ = false;
  std::string title_ = "Snake";        // the title without a note
  uint64_t titleNoteUntilMicros_ = 0;  // 0: no note

  bool fullScreen_ = false;
  bool fillScreen_ = true;  // in full screen; else whole numbers only
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
};

}  // namespace snake
