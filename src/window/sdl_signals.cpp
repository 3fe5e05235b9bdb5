#include "window/sdl_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "files/key_recorder.h"
#include "files/safe_write.h"
#include "files/stop_signals.h"

namespace snake {

void BlockStopSignals() {
  const sigset_t stops = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

void WatchStopSignals() {
  std::thread([] {
    const sigset_t stops = StopSignals();
    int signal = 0;
    while (sigwait(&stops, &signal) != 0) {
    }
    // The recording first: it is a file being made for as long as the run
    // lasts, which the hold below would otherwise wait for.
    KeyRecorder::FinishActive();
    const FileWritesHeld noSaveCut;
    std::fflush(stdout);
    std::_Exit(255);
  }).detach();
}

}  // namespace snake
