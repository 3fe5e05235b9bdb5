#include "platform/sdl_device.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/canvas.h"
#include "platform/console.h"
#include "platform/picture_folder.h"
#include "platform/png.h"
#include "platform/safe_write.h"
#include "platform/sdl_icon.h"
#include "platform/stop.h"

namespace snake {

namespace {

// Without a display SDL would fall back to a driver that draws nowhere, and
// the game would run on unseen; these are the ones that show a window.
constexpr const char* kRealVideoDrivers = "x11,wayland,KMSDRM";

// How long the title names a screenshot just saved.
constexpr uint64_t kTitleNoteMicros = 3000000;

// How long after opening the window its frame may still be made to fit.
constexpr uint64_t kFrameWaitMicros = 1000000;

// SIGINT and SIGTERM stop the game with 255, as Ctrl+Break's stop does, once
// a file being saved is whole (or its save has failed), so that no temporary
// is left and the records file holds the old table or the new one. They are
// blocked in every thread and taken by one thread of their own, which can
// wait, flush and exit without the limits of a signal handler.
void WatchStopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  std::thread([stops] {
    int signal = 0;
    while (sigwait(&stops, &signal) != 0) {
    }
    const FileWritesHeld noSaveCut;
    std::fflush(stdout);
    std::_Exit(255);
  }).detach();
}

// How often the frame is looked for while it may still be fitted.
constexpr int kFitLookMilliseconds = 50;

int CeilMilliseconds(uint64_t micros) {
  return static_cast<int>(std::min<uint64_t>((micros + 999) / 1000, 1u << 30));
}

// The shorter of two waits in milliseconds, -1 being for ever.
int Sooner(int a, int b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

SdlDevice::SdlDevice() {
  WatchStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

SdlDevice::~SdlDevice() {
  speaker_.reset();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlDevice::SetWindowLook(std::string title, std::vector<uint8_t> icon, int iconSide) {
  title_ = std::move(title);
  icon_ = std::move(icon);
  iconSide_ = iconSide;
}

bool SdlDevice::OpenDisplay() {
  if (window_) return true;
  // SDL_VIDEODRIVER in the environment, when set, still wins over this.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, kRealVideoDrivers);
  // The surface is written directly: no GL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "snake: no display: %s\n", SDL_GetError());
    return false;
  }
  SDL_Rect usable{0, 0, kCanvasWidth, kCanvasHeight};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const WindowPlacement place = PlaceWindow(usable.x, usable.y, usable.w, usable.h, {0, 0, 0, 0});
  window_ = SDL_CreateWindow(title_.c_str(), place.x, place.y, kCanvasWidth * place.scale,
                             kCanvasHeight * place.scale, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    std::fprintf(stderr, "snake: no window: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kCanvasWidth, kCanvasHeight);
  ShowWindowIcon(window_, icon_, iconSide_);
  usable_ = usable;
  fitUntilMicros_ = clock_.Micros() + kFrameWaitMicros;
  SDL_StartTextInput();
  wakeEvent_ = SDL_RegisterEvents(1);
  speaker_.emplace(clock_, wakeEvent_);
  ReadFrameInterval();
  SetFocus((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
  wholePending_ = true;
  PresentNow();
  return true;
}

// The window manager's frame becomes known a little after the window is on
// the screen: then the window and its frame together should fit the desktop
// and be centred on it. Looked at after events, for a short while only, so as
// never to undo what the player did to the window.
void SdlDevice::FitFrameOnDesktop() {
  if (!fitUntilMicros_) return;
  if (clock_.Micros() > fitUntilMicros_) {
    fitUntilMicros_ = 0;
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
  if (top == 0 && left == 0 && bottom == 0 && right == 0) return;
  fitUntilMicros_ = 0;
  const WindowPlacement place =
      PlaceWindow(usable_.x, usable_.y, usable_.w, usable_.h, {top, left, bottom, right});
  SDL_SetWindowSize(window_, kCanvasWidth * place.scale, kCanvasHeight * place.scale);
  SDL_SetWindowPosition(window_, place.x, place.y);
}

uint64_t SdlDevice::ActiveMicros() const {
  const uint64_t real = clock_.Micros();
  return real - unfocusedTotal_ - (focused_ ? 0 : real - unfocusedSince_);
}

uint64_t SdlDevice::Now() {
  return ActiveMicros() / kMicrosecondsPerUnit;
}

void SdlDevice::SetFocus(bool focused) {
  if (focused == focused_) return;
  const uint64_t real = clock_.Micros();
  if (focused)
    unfocusedTotal_ += real - unfocusedSince_;
  else
    unfocusedSince_ = real;
  focused_ = focused;
  if (speaker_) speaker_->Mute(!focused);
}

void SdlDevice::ReadFrameInterval() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    frameMicros_ = 1000000 / mode.refresh_rate;
}

void SdlDevice::Handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window stops the game at once, as a break does.
      Halt(255);
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      return;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT: {
      const KeyMeaning meaning = TranslateKeyEvent(event, keyboard_);
      for (const KeyPress& press : meaning.presses) DeliverPress(press);
      if (meaning.breakKey) DeliverBreak();
      if (meaning.toggleFullScreen) ToggleFullScreen();
      if (meaning.screenshot) WriteScreenshot();
      return;
    }
    default:
      if (event.type == wakeEvent_ && speaker_) speaker_->CloseIfIdle();
      return;
  }
}

void SdlDevice::HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      wholePending_ = true;
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      presenter_.Invalidate();
      wholePending_ = true;
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      SetFocus(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      SetFocus(false);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      ReadFrameInterval();
      break;
    default:
      break;
  }
}

void SdlDevice::DrainEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Handle(event);
  FitFrameOnDesktop();
  EndTitleNoteIfDue();
}

bool SdlDevice::CanvasChanged() const {
  return wholePending_ || TheCanvas.version != presentedVersion_;
}

void SdlDevice::PresentNow() {
  presentedVersion_ = TheCanvas.version;
  lastPresentMicros_ = clock_.Micros();
  // A present that fails (the surface went with a resize) is tried again in
  // full a frame later rather than at once.
  wholePending_ = !presenter_.Present(window_, TheCanvas.pixels.data(), wholePending_);
}

uint64_t SdlDevice::NextPresentMicros() const {
  return lastPresentMicros_ + frameMicros_;
}

void SdlDevice::PresentIfDue() {
  if (CanvasChanged() && clock_.Micros() >= NextPresentMicros()) PresentNow();
}

void SdlDevice::Poll() {
  if (window_) DrainEvents();
}

void SdlDevice::WaitUntil(uint64_t deadline) {
  if (!window_) {
    while (Now() < deadline)
      std::this_thread::sleep_for(
          std::chrono::microseconds((deadline - Now()) * kMicrosecondsPerUnit));
    return;
  }
  for (;;) {
    DrainEvents();
    PresentIfDue();
    const uint64_t now = ActiveMicros();
    const uint64_t until = deadline * kMicrosecondsPerUnit;
    if (now >= until) return;
    // Time stands still without focus: then only a present can be due.
    int timeout = focused_ ? CeilMilliseconds(until - now) : -1;
    if (CanvasChanged()) {
      const uint64_t real = clock_.Micros();
      const uint64_t next = NextPresentMicros();
      timeout = Sooner(timeout, next > real ? CeilMilliseconds(next - real) : 0);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, Sooner(Sooner(timeout, FitTimeout()), TitleNoteTimeout())))
      Handle(event);
  }
}

// The window manager's frame may arrive without an event to say so: while it
// could still be fitted, waits end now and then to look.
int SdlDevice::FitTimeout() const {
  return fitUntilMicros_ ? kFitLookMilliseconds : -1;
}

void SdlDevice::WaitForKey() {
  if (!window_) {
    // Nothing can type without a window; only a signal ends this.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  for (;;) {
    DrainEvents();
    if (KeyWaitingInConsole()) return;
    if (CanvasChanged()) PresentNow();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, Sooner(FitTimeout(), TitleNoteTimeout()))) Handle(event);
  }
}

TimeOfDay SdlDevice::ReadTimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto sinceEpoch = now.time_since_epoch();
  const auto hundredths =
      std::chrono::duration_cast<std::chrono::milliseconds>(
          sinceEpoch - std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch))
          .count() /
      10;
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths)};
}

void SdlDevice::StartTone(uint16_t divisor) {
  if (speaker_) speaker_->Set(divisor);
}

void SdlDevice::StopTone() {
  if (speaker_) speaker_->Set(0);
}

void SdlDevice::ToggleFullScreen() {
  if (fullScreen_) {
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return;
    SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
  } else {
    SDL_GetWindowSize(window_, &windowedWidth_, &windowedHeight_);
    if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
  }
  fullScreen_ = !fullScreen_;
  presenter_.Invalidate();
  wholePending_ = true;
}

// The next free snake-NNNN.png in the pictures folder; an existing file, or
// a link, is never written over. The title says where it went.
void SdlDevice::WriteScreenshot() {
  const std::string folder = ChoosePictureFolder(AskPicturesFolder(), std::getenv("HOME"));
  std::string note;
  for (int n = 1; n < 1000000; ++n) {
    const std::string name = ScreenshotName(folder, n);
    struct stat status;
    if (lstat(name.c_str(), &status) == 0) continue;
    if (WriteIndexedPng(name, TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight, false)) {
      note = "saved " + name;
      break;
    }
    if (errno == EEXIST) continue;
    note = "cannot save " + name + ": " + std::strerror(errno);
    std::fprintf(stderr, "snake: %s\n", note.c_str());
    break;
  }
  if (note.empty()) return;
  if (!titleNoteUntilMicros_) title_ = SDL_GetWindowTitle(window_);
  SDL_SetWindowTitle(window_, (title_ + " - " + note).c_str());
  titleNoteUntilMicros_ = clock_.Micros() + kTitleNoteMicros;
}

void SdlDevice::EndTitleNoteIfDue() {
  if (!titleNoteUntilMicros_ || clock_.Micros() < titleNoteUntilMicros_) return;
  titleNoteUntilMicros_ = 0;
  SDL_SetWindowTitle(window_, title_.c_str());
}

int SdlDevice::TitleNoteTimeout() const {
  if (!titleNoteUntilMicros_) return -1;
  const uint64_t now = clock_.Micros();
  return titleNoteUntilMicros_ > now ? CeilMilliseconds(titleNoteUntilMicros_ - now) : 0;
}

void SdlDevice::ReportRunTimeError(const char* message) {
  // Standard output has the game's own line; a player who started the game
  // from a desktop launcher finds this one in the desktop's journal.
  std::fprintf(stderr, "snake: %s\n", message);
}

}  // namespace snake
