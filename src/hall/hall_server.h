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
  int port = 8023;                 // 0: any free port
  std::string origin;              // the page's origin that may submit, when not empty
  size_t maxBodyBytes = 1 << 20;   // a request's body (a recording), chunked or not
  int requestSeconds = 10;         // a request's header and body, from its first byte
  int keepAliveSeconds = 5;        // a connection's wait for a request to begin
  int ioTimeoutSeconds = 10;       // a write of an answer that stalls this long ends it
  int connectionsPerAddress = 64;  // beyond, a new connection is closed at once
  int connections = 1024;          // in all; beyond, new ones wait to be accepted
  int threads = 64;                // the threads that make the answers
  std::string page;                // the page's folder, served at /play/, or empty for none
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
  // Why Listen could not have the address.
  const std::string& ListenFailure() const;
  // Answers until Stop. False when it was not listening or the listening
  // failed. The address is free again once it has returned.
  bool Run();
  void Stop();

 private:
  struct Http;
  std::unique_ptr<Http> http_;
};

// Serves until SIGINT or SIGTERM, which the caller blocks with BlockStopSignals
// (pc/stop_signals.h) before any other thread starts; the line that says
// whether it serves the page at /play/ and ends `serving on URL` goes to
// standard error once the port is bound. False, with the reason on standard error, when it
// cannot listen.
bool Serve(HallService& service, const ServeSettings& settings);

}  // namespace snake
