// The hall's routes apart from any transport: a request in the hall's own
// terms in, an Answer out. The routes are a table (a method and a path
// pattern to a handler), so that a route is one entry, and what no entry
// takes follows from the table: 404 for a path that none has, 405 with
// `Allow` for a method that the path's entries do not take.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hall/hall_service.h"

namespace snake {

// A request as the routes see it, read whole by the transport.
struct HallRequest {
  std::string method;  // as sent: "GET", "HEAD", "POST", ...
  std::string path;    // the target without its query, as sent (percent-encoded)
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in the order sent
  std::vector<std::pair<std::string, std::string>> headers;  // the fields, in the order sent
  std::string body;
  std::string address;  // the client's, for the limits that count per address

  // The first value of the query's parameter `name`.
  std::optional<std::string> Parameter(std::string_view name) const;
  // The first value of the header field `name`, whatever its case.
  std::optional<std::string> Header(std::string_view name) const;
};

// The parameters of a target's query (what follows its `?`), decoded, in
// the order sent; a part that cannot be decoded is kept as sent.
std::vector<std::pair<std::string, std::string>> QueryParameters(std::string_view query);

struct RouteSettings {
  std::string origin;             // the page's origin that may submit, when not empty
  size_t maxBodyBytes = 1 << 20;  // a recording's size, for the 413's words
  std::string page;               // the page's folder, served at /play/, or empty for none
};

class HallRoutes {
 public:
  // What a route's handler works with.
  struct Context {
    HallService& service;
    const RouteSettings& settings;
  };

  HallRoutes(HallService& service, RouteSettings settings);
  HallRoutes(const HallRoutes&) = delete;
  HallRoutes& operator=(const HallRoutes&) = delete;

  // The route's answer, or 404, or 405 with `Allow`, with the headers that
  // every answer carries. A HEAD is answered as its GET; the transport sends
  // no body. A failure inside a route is its answer too (500, or 503 when
  // the database cannot be reached).
  Answer Respond(const HallRequest& request);
  // The answer to a request that the transport would not take or could not
  // read (400, 408, 413, 414, 431, ...), with the headers of every answer.
  Answer Refusal(int status) const;
  // Whether the request's route may wait for a replay, which can take
  // minutes: the transport keeps such requests from holding every thread.
  bool MayWaitForReplay(const HallRequest& request) const;

 private:
  Answer Routed(const HallRequest& request);
  Answer Dressed(Answer answer) const;

  RouteSettings settings_;
  Context context_;
};

}  // namespace snake
