// `snake-hall serve`: the hall's answers over HTTP, through cpp-httplib.
#pragma once

#include <cstddef>
#include <string>

#include "hall/hall_service.h"

namespace snake {

struct ServeSettings {
  std::string host = "127.0.0.1";
  int port = 8023;                   // 0: any free port
  std::string origin;                // the page's origin that may submit, when not empty
  size_t maxBodyBytes = 1 << 20;     // a recording's size
  int ioTimeoutSeconds = 10;         // a read or a write that stalls this long ends the connection
  int threads = 64;                  // connections served at once
  double submissionsPerMinute = 20;  // per client address
};

// Serves until SIGINT or SIGTERM, which the caller blocks with BlockStopSignals
// (pc/stop_signals.h) before any other thread starts; the line `snake-hall: serving on URL`
// goes to standard error once the port is bound. False, with the reason on standard error, when it
// cannot listen.
bool Serve(HallService& service, const ServeSettings& settings);

}  // namespace snake
