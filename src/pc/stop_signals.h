// The signals that ask a program to stop, SIGINT and SIGTERM. A program that
// must finish what it is doing first (a records file being saved, a
// recording, the hall's open requests) takes them over: they are blocked in
// every thread and taken by one thread of their own, which can wait, flush,
// exit or stop a server without the limits of a signal handler.
#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace snake {

inline constexpr std::array<int, 2> kStopSignals{SIGINT, SIGTERM};

// Blocks them in this thread, so that every thread made later inherits the
// block and a signal that comes early waits for the watcher. Call it before
// any other thread exists.
void BlockStopSignals();

// The one thread that takes them, from its making to its end: the first that
// comes calls `onStop` on that thread. Ended before one comes, it calls
// nothing.
class StopSignalWatcher {
 public:
  explicit StopSignalWatcher(std::function<void()> onStop);
  ~StopSignalWatcher();
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace snake
