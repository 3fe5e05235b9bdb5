#include "page/web_device.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "files/png.h"
#include "files/safe_write.h"
#include "page/web_keys.h"
#include "pc/console.h"
#include "pc/palette.h"
#include "pc/time_of_day.h"

// The page's side of each request; snakeHost is in web_device.js.
EM_JS(void, snake_set_running, (int running), { snakeHost.running = !!running; });
EM_JS(int, snake_open_display, (), { return snakeHost.openDisplay() ? 1 : 0; });
EM_JS(double, snake_active_millis, (), { return snakeHost.activeMillis(); });
EM_JS(double, snake_real_millis, (), { return performance.now(); });
EM_ASYNC_JS(void, snake_wait, (double millis), { await snakeHost.wait(millis); });
EM_ASYNC_JS(void, snake_wait_for_key, (), { await snakeHost.waitForKey(); });
EM_JS(void, snake_present, (const uint32_t* rgba, int left, int top, int width, int height),
      { snakeHost.present(rgba, left, top, width, height); });
EM_JS(void, snake_start_tone, (double hertz, double rampSeconds, double level),
      { snakeHost.startTone(hertz, rampSeconds, level); });
EM_JS(void, snake_stop_tone, (double rampSeconds), { snakeHost.stopTone(rampSeconds); });
EM_ASYNC_JS(void, snake_mount_records, (const char* folder), {
  const path = UTF8ToString(folder);
  FS.mkdir(path);
  FS.mount(IDBFS, {}, path);
  await snakeHost.syncFiles(true);
});
EM_ASYNC_JS(void, snake_store_files, (), { await snakeHost.syncFiles(false); });
EM_ASYNC_JS(void, snake_ended, (int code), { await snakeHost.ended(code); });
EM_JS(void, snake_download, (const uint8_t* bytes, int size),
      { snakeHost.download(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, snake_toggle_full_screen, (), { snakeHost.toggleFullScreen(); });

namespace snake {

namespace {

WebDevice* theDevice = nullptr;

constexpr double kMillisPerUnit = static_cast<double>(kMicrosecondsPerUnit) / 1000;
// A display frame; the canvas is shown at most this often while time passes.
constexpr double kFrameMillis = 1000.0 / 60;
// The same short fade in and out as the window's speaker, and its loudness.
constexpr double kToneRampSeconds = 0.004;
constexpr double kToneLevel = 6000.0 / 32768;

constexpr char kRecordsFolder[] = "/snake";
constexpr char kRecordsFile[] = "records.txt";
constexpr size_t kEmptyTableSize = 650;

// ImageData wants bytes R, G, B, A in memory order: on wasm (little-endian)
// that is one word 0xAABBGGRR.
constexpr std::array<uint32_t, 16> RgbaPalette() {
  std::array<uint32_t, 16> words{};
  for (size_t i = 0; i < words.size(); ++i)
    words[i] =
        0xFF000000u | uint32_t{kPalette[i].b} << 16 | uint32_t{kPalette[i].g} << 8 | kPalette[i].r;
  return words;
}
constexpr std::array<uint32_t, 16> kRgba = RgbaPalette();

}  // namespace

WebDevice::WebDevice() {
  theDevice = this;
  snake_set_running(1);
}

WebDevice::~WebDevice() {
  snake_set_running(0);
  theDevice = nullptr;
}

void WebDevice::OpenRecordsFolder() {
  snake_mount_records(kRecordsFolder);
  if (chdir(kRecordsFolder) != 0) std::perror("snake: records folder");
  // The first visit: an empty table, as the desktop's launcher makes one.
  // The page is the folder's only writer, so looking first cannot race.
  if (access(kRecordsFile, F_OK) == 0) return;
  if (!WriteFileSafely(kRecordsFile, std::string(kEmptyTableSize, '\0')))
    std::perror("snake: the empty records table");
  FilesChanged();
}

void WebDevice::ShowEnded(int code) {
  std::fflush(stdout);
  snake_ended(code);
}

bool WebDevice::OpenDisplay() {
  displayOpen_ = snake_open_display() != 0;
  presentedAny_ = false;
  return displayOpen_;
}

uint64_t WebDevice::Now() {
  return static_cast<uint64_t>(snake_active_millis() / kMillisPerUnit);
}

// Key presses are not collected here: the page's listener hands each one to
// the console as it is typed, whenever the program waits.
void WebDevice::Poll() {}

bool WebDevice::CanvasChanged() const {
  return displayOpen_ && (!presentedAny_ || TheCanvas.version != presentedVersion_);
}

// Only the rows and columns that changed since the last present go through
// the palette and to the page.
void WebDevice::Present() {
  presentedVersion_ = TheCanvas.version;
  lastPresentMillis_ = snake_real_millis();
  const uint8_t* now = TheCanvas.pixels.data();
  int top = 0, bottom = kCanvasHeight - 1, left = 0, right = kCanvasWidth - 1;
  if (presentedAny_) {
    auto rowChanged = [&](int y) {
      return !std::equal(now + y * kCanvasWidth, now + (y + 1) * kCanvasWidth,
                         presented_.begin() + y * kCanvasWidth);
    };
    while (top < kCanvasHeight && !rowChanged(top)) ++top;
    if (top == kCanvasHeight) return;
    while (!rowChanged(bottom)) --bottom;
    auto columnChanged = [&](int x) {
      for (int y = top; y <= bottom; ++y)
        if (now[y * kCanvasWidth + x] != presented_[static_cast<size_t>(y * kCanvasWidth + x)])
          return true;
      return false;
    };
    while (!columnChanged(left)) ++left;
    while (!columnChanged(right)) --right;
  }
  for (int y = top; y <= bottom; ++y) {
    const int row = y * kCanvasWidth;
    for (int x = left; x <= right; ++x) {
      const auto i = static_cast<size_t>(row + x);
      presented_[i] = now[i];
      rgba_[i] = kRgba[now[i] & 15];
    }
  }
  presentedAny_ = true;
  snake_present(rgba_.data(), left, top, right - left + 1, bottom - top + 1);
}

void WebDevice::WaitUntil(uint64_t deadline) {
  for (;;) {
    if (CanvasChanged() && snake_real_millis() >= lastPresentMillis_ + kFrameMillis) Present();
    const uint64_t now = Now();
    if (now >= deadline) return;
    double millis = static_cast<double>(deadline - now) * kMillisPerUnit;
    if (CanvasChanged())
      millis = std::min(millis, lastPresentMillis_ + kFrameMillis - snake_real_millis());
    snake_wait(millis);
  }
}

void WebDevice::WaitForKey() {
  while (!KeyWaitingInConsole()) {
    if (CanvasChanged()) Present();
    snake_wait_for_key();
  }
}

TimeOfDay WebDevice::ReadTimeOfDay() {
  return WallTimeOfDay();
}

void WebDevice::StartTone(uint16_t divisor) {
  snake_start_tone(static_cast<double>(kSpeakerClock) / divisor, kToneRampSeconds, kToneLevel);
}

void WebDevice::StopTone() {
  snake_stop_tone(kToneRampSeconds);
}

// The records folder goes to IndexedDB before the game goes on, so that a
// tab closed right after a save loses nothing.
void WebDevice::FilesChanged() {
  snake_store_files();
}

bool WebDevice::KeyDown(const char* code, const char* key, int modifiers) {
  const WebModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                          (modifiers & 8) != 0};
  const KeyMeaning meaning = TranslateWebKey(code, key, held);
  for (const KeyPress& press : meaning.presses) DeliverPress(press);
  if (meaning.breakKey) DeliverBreak();
  if (meaning.toggleFullScreen) snake_toggle_full_screen();
  if (meaning.screenshot) DownloadScreenshot();
  return meaning.Meaningful();
}

// The same indexed PNG as the window's F12, offered as a download.
void WebDevice::DownloadScreenshot() {
  const std::vector<uint8_t> png =
      EncodeIndexedPng(TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight);
  snake_download(png.data(), static_cast<int>(png.size()));
}

}  // namespace snake

// What the page calls: web_device.js's keydown listener and its buttons.
extern "C" {

EMSCRIPTEN_KEEPALIVE int snake_key_down(const char* code, const char* key, int modifiers) {
  return snake::theDevice && snake::theDevice->KeyDown(code, key, modifiers) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void snake_screenshot() {
  if (snake::theDevice) snake::theDevice->DownloadScreenshot();
}
}
