// One connection of `snake-hall serve`, over Boost.Beast: its requests read
// whole under a deadline of their own, handed to the handler threads, their
// answers written and logged. Such a connection holds no thread while it
// waits for its client, so that slow and silent clients cost a socket each
// and nothing more.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <functional>
#include <string>

#include "hall/hall_routes.h"
#include "hall/hall_server.h"
#include "hall/handler_pool.h"

namespace snake {

// What the connections of one server share. `left` is called once for each
// connection when it has ended, from whichever thread ends it.
struct HttpServing {
  const ServeSettings& settings;
  HallRoutes& routes;
  HandlerPool& handlers;
  std::function<void(const std::string& address)> left;
};

// Serves the socket, accepted from the address, until it closes.
void ServeConnection(boost::asio::ip::tcp::socket socket, std::string address,
                     HttpServing& serving);

}  // namespace snake
