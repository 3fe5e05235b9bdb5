#include "page/web_device.h"

#include <emscripten.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/png.h"
#include "files/records_format.h"
#include "files/safe_write.h"
#include "page/screen_text.h"
#include "page/web_keys.h"
#include "page/web_pad.h"
#include "pc/console.h"
#include "pc/palette.h"

// The page's side of each request; snakeHost is in web_device.js.
EM_JS(void, snake_set_running, (int running), { snakeHost.running = !!running; });
EM_JS(int, snake_open_display, (), { return snakeHost.openDisplay() ? 1 : 0; });
EM_JS(int, snake_page_focused, (), { return snakeHost.paused ? 0 : 1; });
EM_ASYNC_JS(void, snake_await_event, (double millis, int forKey),
            { await snakeHost.awaitEvent(millis, !!forKey); });
EM_JS(int, snake_screen_width, (), { return snakeHost.screenSize().width; });
EM_JS(int, snake_screen_height, (), { return snakeHost.screenSize().height; });
EM_JS(int, snake_screen_fill, (), { return snakeHost.screenSize().fill ? 1 : 0; });
EM_JS(void, snake_present,
      (const uint32_t* rgba, int screenWidth, int screenHeight, int left, int top, int width,
       int height),
      { snakeHost.present(rgba, screenWidth, screenHeight, left, top, width, height); });
EM_JS(void, snake_start_tone, (double hertz, double rampSeconds, double level, double seconds),
      { snakeHost.startTone(hertz, rampSeconds, level, seconds); });
EM_JS(void, snake_stop_tone, (double rampSeconds, double seconds),
      { snakeHost.stopTone(rampSeconds, seconds); });
// The folder is mounted at once and filled from IndexedDB meanwhile: the
// game draws its first frame without waiting for the browser's storage.
EM_JS(void, snake_mount_records, (const char* folder), {
  const path = UTF8ToString(folder);
  FS.mkdir(path);
  FS.mount(IDBFS, {}, path);
  snakeHost.loadRecords();
});
EM_ASYNC_JS(void, snake_await_records, (), { await snakeHost.recordsLoading; });
EM_ASYNC_JS(void, snake_store_files, (), { await snakeHost.syncFiles(false); });
EM_ASYNC_JS(void, snake_ended, (int code), { await snakeHost.ended(code); });
EM_JS(void, snake_download, (const uint8_t* bytes, int size, int recording), {
  snakeHost.download(HEAPU8.slice(bytes, bytes + size), recording ? 'recording' : 'picture');
});
EM_JS(void, snake_toggle_full_screen, (), { snakeHost.toggleFullScreen(); });
EM_JS(void, snake_offer_to_hall, (int offered), { snakeHost.offerToHall(!!offered); });
EM_JS(void, snake_send_recording, (const uint8_t* bytes, int size),
      { snakeHost.sendToHall(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, snake_reading_line, (int reading), {
  if (snakeHost.textEntry) snakeHost.textEntry(!!reading);
});
EM_JS(void, snake_describe_screen, (const char* summary, const char* details),
      { snakeHost.describeScreen(UTF8ToString(summary), UTF8ToString(details)); });

namespace snake {

namespace {

WebDevice* theDevice = nullptr;

// The same short fade in and out as the window's speaker, and its loudness.
constexpr double kToneRampSeconds = 0.004;
constexpr double kToneLevel = 6000.0 / 32768;

constexpr char kRecordsFolder[] = "/snake";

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

WebDevice::WebDevice() : LiveHost(&recording_) {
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
}

// The program reads no file before its opening pause, whose first wait
// waits for the folder too (AwaitEvent): by the time the game can look at
// its records they are there, and so is the first frame.
void WebDevice::RecordsArrived() {
  recordsLoaded_ = true;
  // The first visit: an empty table, as the desktop's launcher makes one.
  // The page is the folder's only writer, so looking first cannot race.
  if (access(kRecordsFile, F_OK) != 0) {
    if (!WriteFileSafely(kRecordsFile, std::string(kRecordsBlockSize, '\0')))
      std::perror("snake: the empty records table");
    FilesChanged();
  }
  StartRecording();
}

void WebDevice::StartRun() {
  BeginRun();
  Focus(snake_page_focused() != 0);
  screenVersion_.reset();
  if (recordsLoaded_) StartRecording();
}

// The recording begins with the table the run begins from.
void WebDevice::StartRecording() {
  startTable_ = TableToRecord(kRecordsFile);
  recording_.Start(SNAKE_VERSION, StartTimeOfDay(), startTable_);
  snake_offer_to_hall(0);
}

void WebDevice::ShowEnded(int code) {
  // The last lines drawn before the stop (an exit's wipe ends with them) have
  // not had a wait to be shown in.
  PresentNow();
  std::fflush(stdout);
  snake_ended(code);
}

bool WebDevice::OpenDisplay() {
  displayOpen_ = snake_open_display() != 0;
  if (displayOpen_)
    AttachScreen(snake_screen_width(), snake_screen_height(), snake_screen_fill() != 0);
  ShowWholeNext();
  return displayOpen_;
}

void WebDevice::AttachScreen(int width, int height, bool fill) {
  screenWidth_ = std::max(width, kCanvasWidth);
  screenHeight_ = std::max(height, kCanvasHeight);
  screen_.assign(static_cast<size_t>(screenWidth_) * static_cast<size_t>(screenHeight_), 0);
  scaler_.Attach({reinterpret_cast<uint8_t*>(screen_.data()), screenWidth_, screenHeight_,
                  screenWidth_ * 4, 4},
                 kRgba, kRgba[Black], fill);
}

void WebDevice::ResizeScreen(int width, int height, bool fill) {
  if (!displayOpen_) return;
  AttachScreen(width, height, fill);
  ShowWholeNext();
  PresentNow();
}

// The page's listeners hand in whatever comes, as it comes.
void WebDevice::AwaitEvent(WakeAfter wake, bool forKey) {
  if (!recordsLoaded_) {
    // The first frame goes out before anything waits for the browser's storage.
    PresentNow();
    snake_await_records();
    RecordsArrived();
    return;
  }
  snake_await_event(wake ? static_cast<double>(*wake) / 1000 : -1, forKey ? 1 : 0);
}

// The scaler draws what changed; each rectangle it drew goes to the page on its own.
bool WebDevice::Show(const ChangedAreas& changed, bool whole) {
  const PictureScaler::Sent sent = scaler_.Draw(TheCanvas.pixels.data(), changed, whole);
  for (int i = 0; i < sent.count; ++i) {
    const PictureRect& rect = sent.rects[static_cast<size_t>(i)];
    if (rect.w > 0 && rect.h > 0)
      snake_present(screen_.data(), screenWidth_, screenHeight_, rect.x, rect.y, rect.w, rect.h);
  }
  return true;
}

// The speaker's changes are stamped with the game's clock, so that the page
// can place them on its audio clock as far apart as the game meant them.
double WebDevice::GameSeconds() {
  return static_cast<double>(Now()) * static_cast<double>(kMicrosecondsPerUnit) / 1e6;
}

void WebDevice::StartTone(uint16_t divisor) {
  snake_start_tone(static_cast<double>(kSpeakerClock) / divisor, kToneRampSeconds, kToneLevel,
                   GameSeconds());
}

void WebDevice::StopTone() {
  snake_stop_tone(kToneRampSeconds, GameSeconds());
}

// The records folder goes to IndexedDB before the game goes on, so that a
// tab closed right after a save loses nothing.
void WebDevice::FilesChanged() {
  snake_store_files();
  // A save that leaves the table with an entry the run did not begin with is
  // a record of this run's: what the hall would credit.
  const std::optional<std::string> now = TableToRecord(kRecordsFile);
  snake_offer_to_hall(startTable_ && now && !RanksAdded(*startTable_, *now).empty() ? 1 : 0);
}

void WebDevice::ReadingLine(bool reading) {
  readingLine_ = reading;
  snake_reading_line(reading ? 1 : 0);
}

// The picture in words, for the page's text alternative: read when the game
// waits for a key, where every screen stands still (the page asks, once the
// program is waiting), and only when the picture changed since.
void WebDevice::DescribeScreen() {
  const std::pair<uint64_t, bool> seen{TheCanvas.version, readingLine_};
  if (screenVersion_ == seen) return;
  screenVersion_ = seen;
  const ScreenText text = snake::DescribeScreen(TheCanvas, readingLine_);
  if (!text.summary.empty()) snake_describe_screen(text.summary.c_str(), text.details.c_str());
}

bool WebDevice::KeyDown(std::string_view code, std::string_view key, int modifiers) {
  const WebModifiers held{(modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                          (modifiers & 8) != 0};
  const KeyMeaning meaning = ReceiveKey(HostKeyOfWebKey(code, key, held));
  if (meaning.toggleFullScreen) snake_toggle_full_screen();
  if (meaning.screenshot) DownloadScreenshot();
  return meaning.Meaningful();
}

void WebDevice::PressNamedKey(std::string_view name) {
  ReceiveKey(HostKeyOfControl(name));
}

void WebDevice::TypeText(std::string_view text) {
  ReceiveKey({Key::None, text, {}});
}

void WebDevice::PadButtonDown(int button) {
  ReceivePresses(PadButtonPressed(PadButtonOfIndex(button)));
}

void WebDevice::PadStick(double x, double y) {
  ReceivePresses(PadStickMoved(StickAxis::Across, StickValueOf(x), pad_));
  ReceivePresses(PadStickMoved(StickAxis::Along, StickValueOf(y), pad_));
}

// The same indexed PNG as the window's F12, offered as a download.
void WebDevice::DownloadScreenshot() {
  const std::vector<uint8_t> png =
      EncodeIndexedPng(TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight);
  snake_download(png.data(), static_cast<int>(png.size()), 0);
}

// The run so far as a snake-replay script, the same as the window's
// recording of the same keys.
void WebDevice::DownloadRecording() {
  const std::string& text = recording_.Text();
  snake_download(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), 1);
}

void WebDevice::SendToHall() {
  const std::string& text = recording_.Text();
  snake_send_recording(reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int>(text.size()));
}

}  // namespace snake

// What the page calls: web_device.js's listeners and its buttons. Each
// returns at once; the program, if it waits, is woken by the page.
extern "C" {

EMSCRIPTEN_KEEPALIVE int snake_key_down(const char* code, const char* key, int modifiers) {
  return snake::theDevice && snake::theDevice->KeyDown(code, key, modifiers) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void snake_press(const char* name) {
  if (snake::theDevice) snake::theDevice->PressNamedKey(name);
}

EMSCRIPTEN_KEEPALIVE void snake_type_text(const char* text) {
  if (snake::theDevice) snake::theDevice->TypeText(text);
}

EMSCRIPTEN_KEEPALIVE void snake_pad_button(int button, int pressed) {
  if (snake::theDevice && pressed) snake::theDevice->PadButtonDown(button);
}

EMSCRIPTEN_KEEPALIVE void snake_pad_stick(double x, double y) {
  if (snake::theDevice) snake::theDevice->PadStick(x, y);
}

EMSCRIPTEN_KEEPALIVE void snake_screen_resized(int width, int height, int fill) {
  if (snake::theDevice) snake::theDevice->ResizeScreen(width, height, fill != 0);
}

EMSCRIPTEN_KEEPALIVE void snake_focus(int focused) {
  if (snake::theDevice) snake::theDevice->Focus(focused != 0);
}

EMSCRIPTEN_KEEPALIVE void snake_screenshot() {
  if (snake::theDevice) snake::theDevice->DownloadScreenshot();
}

EMSCRIPTEN_KEEPALIVE void snake_save_game() {
  if (snake::theDevice) snake::theDevice->DownloadRecording();
}

EMSCRIPTEN_KEEPALIVE void snake_screen_in_words() {
  if (snake::theDevice) snake::theDevice->DescribeScreen();
}

EMSCRIPTEN_KEEPALIVE void snake_send_to_hall() {
  if (snake::theDevice) snake::theDevice->SendToHall();
}
}
