// F12 in the window: the canvas saved as the next free snake-NNNN.png in the
// pictures folder, and where it went shown in the window's title for a
// while.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

namespace snake {

// Saves the canvas; the note the title shows ("saved NAME", or why not).
// An existing file, or a link, is never written over. Without a pictures
// folder it goes into `here`.
std::string SaveScreenshot(const std::string& here = ".");

// The window's title with a note after it for a few seconds.
class TitleNote {
 public:
  void Show(SDL_Window* window, const std::string& note, uint64_t realMicros);
  // A new title, with the note after it while the note lasts.
  void Retitle(SDL_Window* window, const std::string& title);
  void EndIfDue(SDL_Window* window, uint64_t realMicros);
  // When the note must go, in microseconds from now.
  std::optional<uint64_t> Wake(uint64_t realMicros) const;

 private:
  std::string title_;  // the title without a note
  std::string note_;
  uint64_t untilMicros_ = 0;  // 0: no note
};

}  // namespace snake
