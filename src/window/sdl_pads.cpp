#include "window/sdl_pads.h"

#include "window/sdl_pad_watch.h"

namespace snake {

namespace {

// After something appeared under /dev/input, how long and how often SDL is
// asked for new pads: the system may take a moment to make the device ready.
constexpr uint64_t kPadLookMicros = 3000000;
constexpr uint64_t kPadLookEveryMicros = 100000;

}  // namespace

GamePads::~GamePads() {
  Close();
}

void GamePads::Close() {
  for (const Pad& pad : pads_) SDL_GameControllerClose(pad.controller);
  pads_.clear();
}

void GamePads::Start() {
  SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
  started_ = true;
  watchEvent_ = SDL_RegisterEvents(1);
  if (watchEvent_ != static_cast<uint32_t>(-1)) WatchForNewPads(kInputDevices, watchEvent_);
}

void GamePads::Update(uint64_t realMicros) {
  if (!started_) return;
  if (lookUntilMicros_ && realMicros > lookUntilMicros_) lookUntilMicros_ = 0;
  // With no pad in and nothing new under /dev/input there is nothing to read
  // (pads there at the start, and virtual ones, come as events).
  if (pads_.empty() && !lookUntilMicros_) return;
  SDL_GameControllerUpdate();
}

bool GamePads::Owns(const SDL_Event& event) const {
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERAXISMOTION:
      return true;
    default:
      return event.type == watchEvent_;
  }
}

void GamePads::Add(int deviceIndex) {
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  for (const Pad& pad : pads_)
    if (pad.id == id) {
      // Already open: SDL counts each opening, so give this one back.
      SDL_GameControllerClose(controller);
      return;
    }
  pads_.push_back({id, controller, {}});
}

std::vector<KeyPress> GamePads::Handle(const SDL_Event& event, uint64_t realMicros) {
  if (event.type == watchEvent_) {
    lookUntilMicros_ = realMicros + kPadLookMicros;
    return {};
  }
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    Add(event.cdevice.which);
    return {};
  }
  const SDL_JoystickID id = event.type == SDL_CONTROLLERDEVICEREMOVED ? event.cdevice.which
                            : event.type == SDL_CONTROLLERBUTTONDOWN  ? event.cbutton.which
                                                                      : event.caxis.which;
  for (auto pad = pads_.begin(); pad != pads_.end(); ++pad) {
    if (pad->id != id) continue;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
      SDL_GameControllerClose(pad->controller);
      pads_.erase(pad);
      return {};
    }
    return TranslatePadEvent(event, pad->state);
  }
  return {};
}

std::optional<uint64_t> GamePads::Wake(uint64_t frameMicros) const {
  if (!pads_.empty()) return frameMicros;
  if (lookUntilMicros_) return kPadLookEveryMicros;
  return std::nullopt;
}

}  // namespace snake
