#include "window/sdl_event_wait.h"

#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace snake {

namespace {

// Xlib's XEventsQueued mode that sends what is buffered, then reads what the
// display has sent, without waiting.
constexpr int kQueuedAfterFlush = 2;

// How long the next wait lasts at most after another thread noted an event
// that is not on SDL's queue yet.
constexpr int kPushOnItsWayMillis = 1;

}  // namespace

EventWait::~EventWait() {
  Detach();
}

// Once the watch is gone no other thread is in NoteEvent (SDL calls it under
// the lock that removing it takes), so the descriptor can go.
void EventWait::Detach() {
  if (watching_) SDL_DelEventWatch(&EventWait::NoteEvent, this);
  watching_ = false;
  if (wakes_ >= 0) close(wakes_);
  wakes_ = -1;
  eventsQueued_ = nullptr;
  display_ = nullptr;
}

// Xlib is SDL's, loaded by SDL: its one call needed here is looked up there,
// so that the game needs no Xlib of its own.
void EventWait::Attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!xlib) return;
  auto* queued = reinterpret_cast<EventsQueuedCall>(dlsym(xlib, "XEventsQueued"));
  const int wakes = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!queued || wakes < 0) {
    if (wakes >= 0) close(wakes);
    return;
  }
  display_ = info.info.x11.display;
  connection_ = ConnectionNumber(info.info.x11.display);
  wakes_ = wakes;
  eventsQueued_ = queued;
  thread_ = SDL_ThreadID();
  SDL_AddEventWatch(&EventWait::NoteEvent, this);
  watching_ = true;
}

// Called on whichever thread puts an event on SDL's queue, before it does.
int SDLCALL EventWait::NoteEvent(void* self, SDL_Event* /*event*/) {
  const auto* wait = static_cast<EventWait*>(self);
  if (SDL_ThreadID() != wait->thread_) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wait->wakes_, &one, sizeof one);
  }
  return 0;
}

void EventWait::ReadWakes() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(wakes_, &count, sizeof count);
}

void EventWait::Await(int millis) {
  if (!eventsQueued_) {
    SDL_WaitEventTimeout(nullptr, millis);
    return;
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    pushExpected_ = false;
    return;
  }
  // What the display sent may have been read already (a present waits for
  // its answer, and events come with it); the requests made since go out.
  if (eventsQueued_(display_, kQueuedAfterFlush) > 0) {
    SDL_PumpEvents();
    return;
  }
  if (pushExpected_ && (millis < 0 || millis > kPushOnItsWayMillis)) millis = kPushOnItsWayMillis;
  pushExpected_ = false;
  std::array<pollfd, 2> watched{{{connection_, POLLIN, 0}, {wakes_, POLLIN, 0}}};
  if (poll(watched.data(), watched.size(), millis) <= 0) return;
  if (watched[1].revents & POLLIN) {
    ReadWakes();
    pushExpected_ = !SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  if (watched[0].revents) SDL_PumpEvents();
}

}  // namespace snake
