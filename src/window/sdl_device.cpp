#include "window/sdl_device.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "files/key_recorder.h"
#include "files/picture_folder.h"
#include "files/png.h"
#include "files/safe_write.h"
#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/stop.h"
#include "pc/time_of_day.h"
#include "window/sdl_icon.h"
#include "window/sdl_pad_watch.h"
#include "window/sdl_video_drivers.h"

namespace snake {

namespace {

// How long the title names a screenshot just saved.
constexpr uint64_t kTitleNoteMicros = 3000000;

// How long after opening the window its frame may still be made to fit.
constexpr uint64_t kFrameWaitMicros = 1000000;

// SIGINT and SIGTERM stop the game with 255, as Ctrl+Break's stop does, once
// a file being saved is whole (or its save has failed), so that no temporary
// is left and the records file holds the old table or the new one. They are
// blocked in every thread and taken by one thread of their own, which can
// wait, flush and exit without the limits of a signal handler.
sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  return stops;
}

// Blocked from the start, so that every thread made later inherits the block
// and a signal that comes early waits for its thread.
void BlockStopSignals() {
  const sigset_t stops = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

// The thread is started once the display is settled: started before, it
// slowed SDL's video start.
void WatchStopSignals() {
  std::thread([] {
    const sigset_t stops = StopSignals();
    int signal = 0;
    while (sigwait(&stops, &signal) != 0) {
    }
    // The recording first: it is a file being made for as long as the run
    // lasts, which the hold below would otherwise wait for.
    KeyRecorder::FinishActive();
    const FileWritesHeld noSaveCut;
    std::fflush(stdout);
    std::_Exit(255);
  }).detach();
}

// How often the frame is looked for while it may still be fitted.
constexpr int kFitLookMilliseconds = 50;

// After something appeared under /dev/input, how long and how often SDL is
// asked for new pads: the system may take a moment to make the device ready.
constexpr uint64_t kPadLookMicros = 3000000;
constexpr int kPadLookMilliseconds = 100;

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

SdlDevice::SdlDevice(KeyRecorder* recorder) : schedule_(recorder), startOfDay_(WallTimeOfDay()) {
  BlockStopSignals();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

SdlDevice::~SdlDevice() {
  speaker_.reset();
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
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

bool SdlDevice::OpenDisplay() {
  if (window_) return true;
  const bool opened = OpenWindow();
  // With a display or without (then only a signal ends a wait for a key).
  if (!watchingSignals_) WatchStopSignals();
  watchingSignals_ = true;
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
  fitUntilMicros_ = clock_.Micros() + kFrameWaitMicros;
  SDL_StartTextInput();
  speaker_.emplace(clock_);
  ReadFrameInterval();
  SetFocus((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
  wholePending_ = true;
  PresentNow();
  // After the first frame, so that the window shows no later for it.
  StartPads();
  return true;
}

// Pads are read once per display frame, when the events are drained, rather
// than by SDL's own pumping: with a pad plugged in, SDL would otherwise wait
// for events by looking every millisecond. With none, the pads cost no
// wake-ups at all.
void SdlDevice::StartPads() {
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  padsStarted_ = true;
  padWatchEvent_ = SDL_RegisterEvents(1);
  if (padWatchEvent_ != static_cast<uint32_t>(-1)) WatchForNewPads(kInputDevices, padWatchEvent_);
}

void SdlDevice::HandlePadEvent(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    for (const Pad& pad : pads_)
      if (pad.id == id) {
        // Already open: SDL counts each opening, so give this one back.
        SDL_GameControllerClose(controller);
        return;
      }
    pads_.push_back({id, controller, {}});
    return;
  }
  const SDL_JoystickID id = event.type == SDL_CONTROLLERDEVICEREMOVED ? event.cdevice.which
                            : event.type == SDL_CONTROLLERBUTTONDOWN  ? event.cbutton.which
                                                                      : event.caxis.which;
  for (auto pad = pads_.begin(); pad != pads_.end(); ++pad) {
    if (pad->id != id) continue;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
      SDL_GameControllerClose(pad->controller);
      pads_.erase(pad);
      return;
    }
    // Held for the next wait like the keyboard's presses, and recorded.
    for (const KeyPress& press : TranslatePadEvent(event, pad->state)) schedule_.Receive(press);
    return;
  }
}

// How long a wait may last for the pads' sake: a frame while one is plugged
// in, a short while after something new appeared, for ever otherwise.
int SdlDevice::PadTimeout() const {
  if (!pads_.empty()) return CeilMilliseconds(frameMicros_);
  return padLookUntilMicros_ ? kPadLookMilliseconds : -1;
}

int SdlDevice::WaitTimeout(int timeout) const {
  return Sooner(Sooner(Sooner(timeout, FitTimeout()), PadTimeout()), TitleNoteTimeout());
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
  return real - unfocusedTotal_ - stalledTotal_ - (focused_ ? 0 : real - unfocusedSince_);
}

uint64_t SdlDevice::Now() {
  return schedule_.Now();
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
    frameMicros_ = 1000000 / static_cast<uint64_t>(mode.refresh_rate);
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
      for (const KeyPress& press : meaning.presses) schedule_.Receive(press);
      if (meaning.breakKey) schedule_.ReceiveBreak();
      if (meaning.toggleFullScreen) ToggleFullScreen();
      if (meaning.switchFullScreenScale) SwitchFullScreenScale();
      if (meaning.screenshot) WriteScreenshot();
      return;
    }
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
      HandlePadEvent(event);
      return;
    default:
      if (event.type == padWatchEvent_) padLookUntilMicros_ = clock_.Micros() + kPadLookMicros;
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
  if (padsStarted_) {
    if (padLookUntilMicros_ && clock_.Micros() > padLookUntilMicros_) padLookUntilMicros_ = 0;
    // Reads the pads and looks for new ones; what they did becomes events.
    SDL_GameControllerUpdate();
  }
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
  wholePending_ =
      !presenter_.Present(window_, TheCanvas.pixels.data(), TakeChangedAreas(), wholePending_);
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
  const uint64_t until = deadline * kMicrosecondsPerUnit;
  // A schedule far behind the previous deadline (the machine was busy or
  // stopped) starts again from the present instead of racing to catch up:
  // the time beyond that deadline is let go, and this wait lasts in full.
  const uint64_t since = schedule_.Now() * kMicrosecondsPerUnit;
  if (ActiveMicros() > since + kLargestLag * kMicrosecondsPerUnit)
    stalledTotal_ += ActiveMicros() - since;
  if (!window_) {
    while (ActiveMicros() < until)
      std::this_thread::sleep_for(std::chrono::microseconds(until - ActiveMicros()));
    schedule_.EndWait(deadline);
    return;
  }
  for (;;) {
    DrainEvents();
    schedule_.DuringWait(ActiveMicros() / kMicrosecondsPerUnit, deadline);
    PresentIfDue();
    const uint64_t now = ActiveMicros();
    if (now >= until) break;
    // Time stands still without focus: then only a present can be due.
    int timeout = focused_ ? CeilMilliseconds(until - now) : -1;
    if (CanvasChanged()) {
      const uint64_t real = clock_.Micros();
      const uint64_t next = NextPresentMicros();
      timeout = Sooner(timeout, next > real ? CeilMilliseconds(next - real) : 0);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitTimeout(timeout))) Handle(event);
  }
  schedule_.EndWait(deadline);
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
    if (schedule_.WhileBlocked(ActiveMicros() / kMicrosecondsPerUnit)) return;
    if (CanvasChanged()) PresentNow();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, WaitTimeout(-1))) Handle(event);
  }
}

TimeOfDay SdlDevice::ReadTimeOfDay() {
  return TimeOfDayAfter(startOfDay_, schedule_.Now());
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
  wholePending_ = true;
}

void SdlDevice::SwitchFullScreenScale() {
  fillScreen_ = !fillScreen_;
  if (!fullScreen_) return;
  presenter_.SetFill(fillScreen_);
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
