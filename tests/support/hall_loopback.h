// The hall's routes on a free loopback port of the test's own, as
// cpp-httplib's own tests start theirs: answered by a thread of the test
// process until the fixture goes, and asked with an HTTP client.
#pragma once

#include <httplib.h>

#include <thread>

#include "hall/hall_server.h"

namespace snake::testing {

class HallOnLoopback {
 public:
  // Listens on 127.0.0.1 at a free port, whatever the settings' address.
  HallOnLoopback(HallService& service, ServeSettings settings);
  ~HallOnLoopback();  // stops the server and waits for it
  HallOnLoopback(const HallOnLoopback&) = delete;
  HallOnLoopback& operator=(const HallOnLoopback&) = delete;

  // 0 when it could not listen.
  int Port() const { return port_; }
  // A client of this hall.
  httplib::Client Client() const;

 private:
  HallServer server_;
  int port_ = 0;
  std::thread running_;
};

}  // namespace snake::testing
