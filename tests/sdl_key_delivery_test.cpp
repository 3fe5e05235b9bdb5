// The window device's key delivery: events put on SDL's queue by a second
// thread while the game steps at Very Hard (a Delay of 1200 units, then a look
// for a key, drawing between) all reach the console's buffer, in the order they
// were sent. Runs on SDL's offscreen video driver, so it needs no display.
// Only the order and the completeness of what arrives are checked: when a press
// comes to be read depends on the machine, what is read must not.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pc/canvas.h"
#include "pc/console.h"
#include "window/sdl_device.h"

namespace snake {
namespace {

// The step of a game at Very Hard: 3 x 400 units; a wipe's pause after a line.
constexpr uint16_t kVeryHardStep = 1200;
constexpr uint16_t kWipeLine = 100;

SDL_Event KeyDown(SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers = KMOD_NONE) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  event.key.keysym.mod = modifiers;
  return event;
}

SDL_Event TextInput(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  std::strncpy(event.text.text, text, sizeof event.text.text - 1);
  return event;
}

SDL_Event FocusGained() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  return event;
}

struct Sent {
  SDL_Event event;
  int millisecondsAfter;  // the pause before the next one
};

// What a player does at Very Hard: the three turns that close a square 40 ms
// apart (a step lasts 36 ms), then a letter, a Ctrl+letter whose text SDL
// still reports, and another letter, each key-down with its text at once.
const std::vector<Sent>& Sequence() {
  static const std::vector<Sent> kSequence = {
      {KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT), 40},
      {KeyDown(SDLK_DOWN, SDL_SCANCODE_DOWN), 40},
      {KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT), 40},
      {KeyDown(SDLK_UP, SDL_SCANCODE_UP), 1},
      {KeyDown(SDLK_a, SDL_SCANCODE_A), 0},
      {TextInput("a"), 40},
      {KeyDown(SDLK_b, SDL_SCANCODE_B, KMOD_LCTRL), 0},
      {TextInput("b"), 0},
      {KeyDown(SDLK_c, SDL_SCANCODE_C), 0},
      {TextInput("c"), 20},
  };
  return kSequence;
}

// ReadKey's answers for the sequence: 0 and the scan code for each arrow.
const std::vector<uint8_t> kExpected = {0, 77, 0, 80, 0, 75, 0, 72, 'a', 2, 'c'};

class SdlKeyDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ResetCanvas();
    OpenCanvas(true);
    UseDevice(device_);
    ASSERT_TRUE(device_.OpenDisplay()) << SDL_GetError();
    // The offscreen window never has the focus, and time stands still
    // without it.
    SDL_Event focus = FocusGained();
    SDL_PushEvent(&focus);
  }

  // Sends the sequence from a thread of its own, then says it is done.
  void StartSending(int firstPauseMilliseconds) {
    sender_ = std::thread([this, firstPauseMilliseconds] {
      std::this_thread::sleep_for(std::chrono::milliseconds(firstPauseMilliseconds));
      for (const Sent& sent : Sequence()) {
        SDL_Event event = sent.event;
        SDL_PushEvent(&event);
        std::this_thread::sleep_for(std::chrono::milliseconds(sent.millisecondsAfter));
      }
      sent_ = true;
    });
  }

  void TearDown() override {
    if (sender_.joinable()) sender_.join();
  }

  SdlDevice device_;
  std::thread sender_;
  std::atomic<bool> sent_{false};
};

// As the game steps its snake: a step drawn and waited for, then one key
// taken if there is one.
TEST_F(SdlKeyDeliveryTest, EveryPressReachesTheGameInOrderWhileItSteps) {
  StartSending(10);
  std::vector<uint8_t> read;
  int step = 0;
  for (;;) {
    // Whether the sender was done is asked before the last look, so that
    // everything it sent is on SDL's queue by then.
    const bool allSent = sent_;
    PutPixel(step % kCanvasWidth, 100, step % 16);
    ++step;
    Delay(kVeryHardStep);
    if (KeyPressed()) {
      read.push_back(ReadKey());
      if (read.back() == 0) read.push_back(ReadKey());
    } else if (allSent) {
      break;
    }
  }
  EXPECT_EQ(read, kExpected);
}

// As a wipe draws its lines, a Delay of 100 units after each: most of these
// waits end at once, as the program catches up after a wait that slept to
// the next frame, and take no events in; the presses still all arrive, in
// order, at the next wait that sleeps. So the run goes on for a tenth of a
// second of lines, a few frames, after the last was sent.
TEST_F(SdlKeyDeliveryTest, EveryPressReachesTheGameInOrderWhileItWipes) {
  StartSending(10);
  std::vector<uint8_t> read;
  int linesAfterAllSent = 0;
  for (int line = 0; linesAfterAllSent < 100; ++line) {
    if (sent_) ++linesAfterAllSent;
    PutPixel(line % kCanvasWidth, line / kCanvasWidth % kCanvasHeight, line % 16);
    Delay(kWipeLine);
    while (KeyPressed()) read.push_back(ReadKey());
  }
  EXPECT_EQ(read, kExpected);
}

// As a menu waits for its key: blocked in the device until something comes.
TEST_F(SdlKeyDeliveryTest, EveryPressReachesAWaitingReaderInOrder) {
  StartSending(100);
  std::vector<uint8_t> read;
  while (read.size() < kExpected.size()) {
    read.push_back(ReadKey());
    PutPixel(static_cast<int>(read.size()), 200, 14);
  }
  sender_.join();
  EXPECT_EQ(read, kExpected);
  EXPECT_FALSE(KeyPressed());
}

}  // namespace
}  // namespace snake
