// `snake-hall serve`: the hall's answers over HTTP.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "hall/hall_service.h"

namespace snake {

struct ServeSettings {
  std::string host = "127.0.0.1";
  int port = 8023;                // 0: any free port
  std::string origin;             // the page's origin that may submit, when not empty
  size_t maxBodyBytes = 1 << 20;  // a recording's size
  int ioTimeoutSeconds = 10;      // a read or a write that stalls this long ends the connection
  int threads = 64;               // connections served at once
};

// The hall's routes on one address. Listen takes the address, Run answers on
// it until Stop, which any thread may call at any time, before Run too. It
// must have returned from Run before it is destroyed.
class HallServer {
 public:
  HallServer(HallService& service, const ServeSettings& settings);
  ~HallServer();
  HallServer(const HallServer&) = delete;
  HallServer& operator=(const HallServer&) = delete;

  // The port it listens on (the free one it took when the settings ask for
  // port 0), or nothing when the address cannot be had: one that another
  // server listens on included.
  std::optional<int> Listen();
  // Answers until Stop. False when it was not listening or the listening
  // failed.
  bool Run();
  void Stop();

 private:
  struct Http;
  std::unique_ptr<Http> http_;
};

// Serves until SIGINT or SIGTERM, which the caller blocks with BlockStopSignals
// (pc/stop_signals.h) before any other thread starts; the line `snake-hall: serving on URL`
// goes to standard error once the port is bound. False, with the reason on standard error, when it
// cannot listen.
bool Serve(HallService& service, const ServeSettings& settings);

}  // namespace snake
