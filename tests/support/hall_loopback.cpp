#include "support/hall_loopback.h"

#include <csignal>

namespace snake::testing {

namespace {

ServeSettings OnLoopback(ServeSettings settings) {
  settings.host = "127.0.0.1";
  settings.port = 0;
  return settings;
}

}  // namespace

HallOnLoopback::HallOnLoopback(HallService& service, ServeSettings settings)
    : server_(service, OnLoopback(std::move(settings))) {
  // A client that goes before its answer is written must not end the test
  // process, as it does not end snake-hall.
  std::signal(SIGPIPE, SIG_IGN);
  if (const std::optional<int> port = server_.Listen()) {
    port_ = *port;
    running_ = std::thread([this] { server_.Run(); });
  }
}

HallOnLoopback::~HallOnLoopback() {
  server_.Stop();
  if (running_.joinable()) running_.join();
}

httplib::Client HallOnLoopback::Client() const {
  httplib::Client client("127.0.0.1", port_);
  client.set_connection_timeout(10, 0);
  client.set_read_timeout(30, 0);
  return client;
}

}  // namespace snake::testing
