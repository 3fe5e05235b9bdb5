/*
 * Saves the canvas under the first free number and words the outcome as a note, success or
 * failure. In TitleNote, untilMicros_ is both the deadline and the sign that a note is up, so
 * Show, EndIfDue and Wake must be given times from one clock.
 */
#include "window/sdl_screenshot.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/png.h"
#include "pc/canvas.h"
#include "window/picture_folder.h"

namespace snake {

namespace {

// How long the title names a screenshot just saved.
constexpr uint64_t kTitleNoteMicros = 3000000;

std::string CurrentFolder() {
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return "the current folder";
  std::string path = folder;
  free(folder);
  return path;
}

}  // namespace

std::string SaveScreenshot(const std::string& here) {
  std::string folder = ChoosePictureFolder(AskPicturesFolder(), std::getenv("HOME"));
  if (folder == ".") folder = here;
  for (int n = 1; n < 1000000; ++n) {
    const std::string name = ScreenshotName(folder, n);
    struct stat status;
    // lstat looks at a link itself, so a link whose target is missing still counts as taken.
    if (lstat(name.c_str(), &status) == 0) continue;
    if (WriteIndexedPng(name, TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight, false))
      return SavedNote(folder, name, CurrentFolder());
    // The name was taken after the lstat above, so the next number is tried; other errors end the
    // search.
    if (errno == EEXIST) continue;
    std::string note = "cannot save " + name + ": " + std::strerror(errno);
    std::fprintf(stderr, "snake: %s\n", note.c_str());
    return note;
  }
  return "cannot save: no free name in " + folder;
}

void TitleNote::Show(SDL_Window* window, const std::string& note, uint64_t realMicros) {
  // Read only while no note is up: a second Show would otherwise take the first note into the
  // title.
  if (!untilMicros_) title_ = SDL_GetWindowTitle(window);
  note_ = note;
  SDL_SetWindowTitle(window, (title_ + " - " + note_).c_str());
  untilMicros_ = realMicros + kTitleNoteMicros;
}

void TitleNote::Retitle(SDL_Window* window, const std::string& title) {
  if (!untilMicros_) {
    SDL_SetWindowTitle(window, title.c_str());
    return;
  }
  title_ = title;
  SDL_SetWindowTitle(window, (title_ + " - " + note_).c_str());
}

void TitleNote::EndIfDue(SDL_Window* window, uint64_t realMicros) {
  if (!untilMicros_ || realMicros < untilMicros_) return;
  untilMicros_ = 0;
  SDL_SetWindowTitle(window, title_.c_str());
}

std::optional<uint64_t> TitleNote::Wake(uint64_t realMicros) const {
  if (!untilMicros_) return std::nullopt;
  // The times are unsigned, so a deadline already past gives 0 rather than wrapping round. A note
  // shown at 5,000,000 has 2,000,000 left at 6,000,000.
  return untilMicros_ > realMicros ? untilMicros_ - realMicros : 0;
}

}  // namespace snake
