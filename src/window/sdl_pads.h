// The game pads plugged into the window's machine, each with its stick's
// state, found as they are plugged in, also while the game runs.
//
// Pads are read once per display frame, when the events are taken in, rather
// than by SDL's own pumping: with a pad plugged in, SDL would otherwise wait
// for events by looking every millisecond. With none, the pads cost no
// wake-ups and no reads at all.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "window/sdl_pad.h"

namespace snake {

class GamePads {
 public:
  GamePads() = default;
  ~GamePads();
  GamePads(const GamePads&) = delete;
  GamePads& operator=(const GamePads&) = delete;

  // Starts SDL's game controllers and the watch for new ones.
  void Start();
  // Lets every pad go, before SDL itself goes.
  void Close();
  // Reads the pads and looks for new ones; what they did becomes events.
  void Update(uint64_t realMicros);
  // Whether the event is one of the pads' own.
  bool Owns(const SDL_Event& event) const;
  // The presses a pad's event gives (a pad plugged in or out gives none).
  std::vector<KeyPress> Handle(const SDL_Event& event, uint64_t realMicros);
  // How long a wait may last for the pads' sake: a frame while one is
  // plugged in, a short while after something new appeared, for ever
  // otherwise (in microseconds).
  std::optional<uint64_t> Wake(uint64_t frameMicros) const;

 private:
  struct Pad {
    SDL_JoystickID id;
    SDL_GameController* controller;
    PadState state;
  };
  void Add(int deviceIndex);

  std::vector<Pad> pads_;
  bool started_ = false;
  uint32_t watchEvent_ = static_cast<uint32_t>(-1);
  uint64_t lookUntilMicros_ = 0;  // 0: not looking
};

}  // namespace snake
