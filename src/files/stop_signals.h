// The signals that ask a program to stop, SIGINT and SIGTERM: each program
// takes them over so that what it was writing is not lost (the temporaries
// of files/temporaries.h, a recording, the hall's open requests).
#pragma once

#include <signal.h>

#include <array>

namespace snake {

inline constexpr std::array<int, 2> kStopSignals{SIGINT, SIGTERM};

// The stop signals as a set, to block them or wait for them.
inline sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : kStopSignals) sigaddset(&stops, signal);
  return stops;
}

}  // namespace snake
