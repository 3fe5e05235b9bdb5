// The window's wait for its events. SDL's own wait reads the display twice
// before it sleeps, and then once more, and most of a game's waits end by
// their time with nothing to read. On X11 this wait sleeps on the display's
// connection itself and has SDL read it only when something came: the display
// sent data, or another thread put an event on SDL's queue (the pad watch, a
// pad plugged in). Elsewhere it is SDL's wait.
#pragma once

#include <SDL.h>

namespace snake {

class EventWait {
 public:
  EventWait() = default;
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Waits on the display of `window` from now on, on this thread; and no
  // longer, before SDL goes.
  void Attach(SDL_Window* window);
  void Detach();
  // Sleeps until there is an event on SDL's queue, or for `millis` (for ever
  // when negative). The events stay on the queue.
  void Await(int millis);
  // Has SDL read the display now, whatever came.
  void Look() { SDL_PumpEvents(); }

 private:
  using EventsQueuedCall = int (*)(void* display, int mode);
  static int SDLCALL NoteEvent(void* self, SDL_Event* event);
  void ReadWakes();

  void* display_ = nullptr;  // X11's Display
  int connection_ = -1;
  int wakes_ = -1;  // an eventfd: events put on the queue by other threads
  EventsQueuedCall eventsQueued_ = nullptr;
  SDL_threadID thread_ = 0;
  bool watching_ = false;
  // An event from another thread is noted before SDL puts it on its queue:
  // after such a wake, the next wait is short if the queue is still empty.
  bool pushExpected_ = false;
};

}  // namespace snake
