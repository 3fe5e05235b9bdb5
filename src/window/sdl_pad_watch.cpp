#include "window/sdl_pad_watch.h"

#include <SDL.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace snake {

namespace {

void WakeTheGame(uint32_t eventType) {
  SDL_Event event{};
  event.type = eventType;
  SDL_PushEvent(&event);
}

}  // namespace

bool WatchForNewPads(const char* folder, uint32_t eventType) {
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0) return false;
  // A node is created, then given its owner and permissions: either may be
  // the moment it can be opened.
  if (inotify_add_watch(watch, folder, IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0) {
    close(watch);
    return false;
  }
  std::thread([watch, eventType] {
    alignas(inotify_event) char changes[4096];
    for (;;) {
      const ssize_t got = read(watch, changes, sizeof changes);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      WakeTheGame(eventType);
    }
  }).detach();
  return true;
}

}  // namespace snake
