#include "pc/stop_signals.h"

#include <pthread.h>

#include <utility>

namespace snake {

namespace {

sigset_t StopSignalSet() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  return stops;
}

}  // namespace

void BlockStopSignals() {
  const sigset_t stops = StopSignalSet();
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

StopSignalWatcher::StopSignalWatcher(std::function<void()> onStop)
    : thread_([this, onStop = std::move(onStop)] {
        const sigset_t stops = StopSignalSet();
        int signal = 0;
        sigwait(&stops, &signal);
        if (!ending_) onStop();
      }) {}

// The thread is woken by a stop signal sent to it alone, which it takes for
// the end.
StopSignalWatcher::~StopSignalWatcher() {
  ending_ = true;
  pthread_kill(thread_.native_handle(), SIGINT);
  thread_.join();
}

}  // namespace snake
