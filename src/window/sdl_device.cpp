#include "window/sdl_device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "files/key_recorder.h"
#include "files/safe_write.h"
#include "files/scratch_folder.h"
#include "pc/stop_signals.h"
#include "window/sdl_icon.h"
#include "window/sdl_video_drivers.h"

namespace snake {

namespace {

// How long after opening the window its frame may still be made to fit, and
// how often the frame is looked for meanwhile.
constexpr uint64_t kFrameWaitMicros = 1000000;
constexpr uint64_t kFitLookMicros = 50000;

int CeilMilliseconds(uint64_t micros) {
  return static_cast<int>(std::min<uint64_t>((micros + 999) / 1000, 1u << 30));
}

WakeAfter Sooner(WakeAfter a, WakeAfter b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

// SIGINT and SIGTERM stop the game with 255, as Ctrl+Break's stop does, once
// a file being saved is whole (or its save has failed), so that no temporary
// is left and the records file holds the old table or the new one.
[[noreturn]] void StopOnSignal() {
  // The recording first: it is a file being made for as long as the run
  // lasts, which the hold below would otherwise wait for.
  KeyRecorder::FinishActive();
  const FileWritesHeld noSaveCut;
  // A recording watched runs in a folder of its own, which goes with it.
  ScratchFolder::RemoveActive();
  std::fflush(stdout);
  std::_Exit(255);
}

}  // namespace

SdlDevice::SdlDevice(PressLog* log) : LiveHost(log) {
  BlockStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

SdlDevice::~SdlDevice() {
  speaker_.reset();
  pads_.Close();
  events_.Detach();
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlDevice::SetWindowLook(std::string title, std::vector<uint8_t> icon, int iconSide) {
  title_ = std::move(title);
  icon_ = std::move(icon);
  iconSide_ = iconSide;
}

// SDL_VIDEODRIVER in the environment, when set, wins over the drivers chosen
// here.
bool SdlDevice::StartVideo() {
  const Environment environment = [](const char* name) { return std::getenv(name); };
  const int count = std::max(0, SDL_GetNumVideoDrivers());
  std::vector<std::string> built;
  built.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) built.emplace_back(SDL_GetVideoDriver(i));
  const std::vector<std::string> drivers = VideoDriversToTry(built, environment);
  std::string list;
  for (const std::string& driver : drivers) list += (list.empty() ? "" : ",") + driver;
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if ((chosen && *chosen) || !drivers.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
  }
  std::fprintf(stderr, "%s\n", NoDisplayMessage(drivers, environment, SDL_GetError()).c_str());
  return false;
}

void SdlDevice::SetTitle(std::string title) {
  title_ = std::move(title);
  if (window_) titleNote_.Retitle(window_, title_);
}

bool SdlDevice::OpenDisplay() {
  if (window_ || noDisplay_) return window_ != nullptr;
  const bool opened = OpenWindow();
  noDisplay_ = !opened;
  // With a display or without (then only a signal ends a wait for a key).
  // Not before the display is settled: watching from the start slowed SDL's
  // video start.
  if (!stopWatcher_) stopWatcher_.emplace(StopOnSignal);
  return opened;
}

bool SdlDevice::OpenWindow() {
  // The surface is written directly: no GL texture behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!StartVideo()) return false;
  // The speaker opens its device on a thread of its own. What SDL would post
  // from there about audio devices means nothing to the game, and an event
  // posted from another thread makes SDL send the window a wake-up, which can
  // reach the X server after the window is gone at the end of a run.
  SDL_EventState(SDL_AUDIODEVICEADDED, SDL_IGNORE);
  SDL_EventState(SDL_AUDIODEVICEREMOVED, SDL_IGNORE);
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
  fitUntilMicros_ = RealMicros() + kFrameWaitMicros;
  SDL_StartTextInput();
  events_.Attach(window_);
  speaker_.emplace(Clock());
  ReadFrameInterval();
  Focus((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
  ShowWholeNext();
  PresentNow();
  // After the first frame, so that the window shows no later for it.
  pads_.Start();
  return true;
}

// The window manager's frame becomes known a little after the window is on
// the screen: then the window and its frame together should fit the desktop
// and be centred on it. Looked at after events, for a short while only, so as
// never to undo what the player did to the window.
void SdlDevice::FitFrameOnDesktop() {
  if (!fitUntilMicros_) return;
  if (RealMicros() > fitUntilMicros_) {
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

void SdlDevice::Focus(bool focused) {
  SetFocus(focused);
  if (speaker_) speaker_->Mute(!focused);
}

void SdlDevice::ReadFrameInterval() {
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
    frameMicros_ = 1000000 / static_cast<uint64_t>(mode.refresh_rate);
  SetFrameMicros(frameMicros_);
}

void SdlDevice::HandleKey(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN) lookAgainMicros_ = RealMicros() + frameMicros_;
  const KeyMeaning meaning = ReceiveKey(HostKeyOfEvent(event, keyboard_));
  if (meaning.toggleFullScreen) ToggleFullScreen();
  if (meaning.switchFullScreenScale) SwitchFullScreenScale();
  if (meaning.screenshot) titleNote_.Show(window_, SaveScreenshot(picturesFallback_), RealMicros());
}

void SdlDevice::Handle(const SDL_Event& event) {
  if (pads_.Owns(event)) {
    // Held for the next wait like the keyboard's presses, and recorded.
    ReceivePresses(pads_.Handle(event, RealMicros()));
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window stops the game at once, as a break does (and
      // leaves a recording being watched).
      WindowClosed();
      return;
    case SDL_WINDOWEVENT:
      HandleWindowEvent(event.window);
      return;
    case SDL_KEYDOWN:
    case SDL_TEXTINPUT:
      HandleKey(event);
      return;
    default:
      return;
  }
}

void SdlDevice::HandleWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      ShowWholeNext();
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      presenter_.Invalidate();
      ShowWholeNext();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Focus(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Focus(false);
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      ReadFrameInterval();
      break;
    default:
      break;
  }
}

// What the window itself has to do now and then: read the pads (what they
// did becomes events), look at the display again after a key, fit the window
// to its frame, end the title's note.
void SdlDevice::TendWindow() {
  pads_.Update(RealMicros());
  if (lookAgainMicros_ && RealMicros() >= lookAgainMicros_) {
    lookAgainMicros_ = 0;
    events_.Look();
  }
  FitFrameOnDesktop();
  titleNote_.EndIfDue(window_, RealMicros());
}

// The display is read only when it sent something; what came is on SDL's
// queue then, taken from there.
void SdlDevice::AwaitEvent(WakeAfter wake, bool /*forKey*/) {
  if (!window_) {
    // Nothing can type without a window; a wait for a key lasts until a
    // signal ends the game.
    std::this_thread::sleep_for(wake ? std::chrono::microseconds(*wake) : std::chrono::hours(1));
    return;
  }
  events_.Await(wake ? CeilMilliseconds(*wake) : -1);
  TendWindow();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event);
}

// The window manager's frame may arrive without an event to say so: while it
// could still be fitted, waits end now and then to look.
WakeAfter SdlDevice::HostWake() const {
  WakeAfter wake = pads_.Wake(frameMicros_);
  if (fitUntilMicros_) wake = Sooner(wake, kFitLookMicros);
  if (lookAgainMicros_) {
    const uint64_t real = RealMicros();
    wake = Sooner(wake, lookAgainMicros_ > real ? lookAgainMicros_ - real : 0);
  }
  if (window_) wake = Sooner(wake, titleNote_.Wake(RealMicros()));
  return wake;
}

bool SdlDevice::Show(const ChangedAreas& changed, bool whole) {
  return presenter_.Present(window_, TheCanvas.pixels.data(), changed, whole);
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
  presenter_.SetFill(fullScreen_ && fillScreen_);
  presenter_.Invalidate();
  ShowWholeNext();
}

void SdlDevice::SwitchFullScreenScale() {
  fillScreen_ = !fillScreen_;
  if (!fullScreen_) return;
  presenter_.SetFill(fillScreen_);
  presenter_.Invalidate();
  ShowWholeNext();
}

void SdlDevice::ReportRunTimeError(const char* message) {
  // Standard output has the game's own line; a player who started the game
  // from a desktop launcher finds this one in the desktop's journal.
  std::fprintf(stderr, "snake: %s\n", message);
}

}  // namespace snake
