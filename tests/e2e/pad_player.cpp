// The game on the window device, exactly as `snake` runs it, with a virtual
// game pad (SDL's virtual joystick) that this program plugs in and works on
// commands read from standard input, one a line:
//
//   plug                  plugs the pad in (while the game runs)
//   press BUTTON          presses and lets go: a b x y back start up down left right
//   stick X Y             moves the left stick (-32768..32767 each way)
//   food                  prints "COLUMN ROW" of the food on the board
//
// The pad changes as a real one does, between two of the game's reads of it:
// each change waits for the game to read the one before.
#include <SDL.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "pc/console.h"
#include "program/game_state.h"
#include "shell/program.h"
#include "window/sdl_device.h"

namespace {

struct PadChange {
  bool stick;
  int button;  // SDL_GameControllerButton
  bool down;
  int x, y;
};

// Changes wait here for the game's next read of the pad.
std::mutex lock;
std::condition_variable read;
std::deque<PadChange> waiting;
SDL_Joystick* pad = nullptr;

constexpr int kButtons = SDL_CONTROLLER_BUTTON_MAX;
constexpr int kAxes = SDL_CONTROLLER_AXIS_MAX;

// Called by SDL on the game's thread each time it reads the pad: one change a
// read, so that the game sees every press and every release.
void SDLCALL ApplyOneChange(void*) {
  std::lock_guard<std::mutex> hold(lock);
  if (waiting.empty()) return;
  const PadChange change = waiting.front();
  waiting.pop_front();
  if (change.stick) {
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, static_cast<Sint16>(change.x));
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, static_cast<Sint16>(change.y));
  } else {
    SDL_JoystickSetVirtualButton(pad, change.button, change.down ? 1 : 0);
  }
  read.notify_all();
}

void Queue(PadChange change) {
  std::unique_lock<std::mutex> hold(lock);
  waiting.push_back(change);
  read.wait(hold, [] { return waiting.empty(); });
}

int ButtonNamed(const std::string& name) {
  static const std::pair<const char*, int> names[] = {
      {"a", SDL_CONTROLLER_BUTTON_A},
      {"b", SDL_CONTROLLER_BUTTON_B},
      {"x", SDL_CONTROLLER_BUTTON_X},
      {"y", SDL_CONTROLLER_BUTTON_Y},
      {"back", SDL_CONTROLLER_BUTTON_BACK},
      {"start", SDL_CONTROLLER_BUTTON_START},
      {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
      {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
      {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
      {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
  };
  for (auto [known, button] : names)
    if (name == known) return button;
  return -1;
}

bool Plug() {
  // The game starts its pads after its first frame.
  for (int tries = 0; tries < 1000 && !SDL_WasInit(SDL_INIT_GAMECONTROLLER); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = kAxes;
  desc.nbuttons = kButtons;
  desc.name = "Virtual pad";
  desc.Update = &ApplyOneChange;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return false;
  pad = SDL_JoystickOpen(index);
  return pad != nullptr;
}

void Obey() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "plug") {
      if (!Plug()) std::fprintf(stderr, "pad-player: cannot plug: %s\n", SDL_GetError());
    } else if (command == "press") {
      std::string name;
      words >> name;
      const int button = ButtonNamed(name);
      if (button < 0 || !pad) {
        std::fprintf(stderr, "pad-player: cannot press %s\n", name.c_str());
        continue;
      }
      Queue({false, button, true, 0, 0});
      Queue({false, button, false, 0, 0});
    } else if (command == "stick") {
      int x = 0, y = 0;
      words >> x >> y;
      if (pad) Queue({true, 0, false, x, y});
    } else if (command == "food") {
      // Asked while the game stands waiting for a key, so nothing moves it.
      std::printf("%d %d\n", snake::Game.FoodCol, snake::Game.FoodRow);
      std::fflush(stdout);
    } else if (!command.empty()) {
      std::fprintf(stderr, "pad-player: unknown command %s\n", command.c_str());
    }
  }
}

}  // namespace

int main() {
  snake::SdlDevice device;
  snake::UseDevice(device);
  std::thread(Obey).detach();
  return snake::RunProgram();
}
