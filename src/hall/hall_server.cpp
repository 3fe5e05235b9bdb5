#include "hall/hall_server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "hall/rate_limit.h"
#include "pc/stop_signals.h"

namespace snake {

namespace {

// What the routes answer, in the hall's own terms: the HTTP library only
// carries it.

Answer Refusal(int status, const std::string& reason) {
  return {status, "application/json", nlohmann::json{{"error", reason}}.dump() + "\n", {}};
}

Answer Missing() {
  return Refusal(404, "no such game");
}

std::optional<int64_t> Number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < 0) return std::nullopt;
  return value;
}

// Each address has its share of submissions; beyond it, the client is told
// when to come back.
Answer SubmissionAnswer(HallService& service, RateLimit& rateLimit, const std::string& address,
                        const std::string& body) {
  if (const int wait = rateLimit.Take(address, std::chrono::steady_clock::now())) {
    Answer answer = Refusal(429, "too many submissions from this address; try again later");
    answer.headers.push_back({"Retry-After", std::to_string(wait)});
    return answer;
  }
  return service.Submit(body);
}

// The page that a browser may send recordings from asks first.
Answer SubmissionOptions() {
  return {204,
          "",
          "",
          {{"Access-Control-Allow-Methods", "POST, GET"},
           {"Access-Control-Allow-Headers", "Content-Type"},
           {"Access-Control-Max-Age", "86400"}}};
}

// A part of the table: from `offset`, `limit` entries (the page's hundred
// unless asked otherwise).
Answer RecordsAnswer(HallService& service, const std::optional<std::string>& offsetText,
                     const std::optional<std::string>& limitText) {
  const std::optional<int64_t> offset = offsetText ? Number(*offsetText) : 0;
  const std::optional<int64_t> limit = limitText ? Number(*limitText) : kPageEntries;
  if (!offset || !limit || *limit > 1000)
    return Refusal(400, "offset and limit are whole numbers, limit at most 1000");
  return service.Records(*offset, *limit);
}

// A game's recording or its animation, by the number in its path.
Answer GameFileAnswer(HallService& service, Answer (HallService::*file)(int64_t),
                      const std::string& gameText) {
  const std::optional<int64_t> game = Number(gameText);
  return game ? (service.*file)(*game) : Missing();
}

// A failure inside a route: a database that cannot be reached is a "later",
// anything else the hall's own fault. The operator reads which.
Answer FailureAnswer(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    Answer answer = Refusal(503, "the hall's database cannot be reached");
    answer.headers.push_back({"Retry-After", "10"});
    return answer;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "snake-hall: unknown failure\n");
  }
  return Refusal(500, "the hall failed");
}

// The refusals that the HTTP library makes by itself, with a reason as the
// hall's own have, so that the page can show it.
Answer LibraryRefusal(int status, size_t maxBodyBytes) {
  switch (status) {
    case 404:
      return Refusal(status, "no such page");
    case 413:
      return Refusal(status, "a recording is at most " + std::to_string(maxBodyBytes) + " bytes");
    case 414:
      return Refusal(status, "the address is too long");
    default:
      return Refusal(status, "the request cannot be read");
  }
}

std::string UrlOf(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

void Send(const Answer& answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.contentType.empty()) response.set_content(answer.body, answer.contentType);
}

std::optional<std::string> Parameter(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) return std::nullopt;
  return request.get_param_value(name);
}

}  // namespace

// The hall's answers carried by cpp-httplib.
struct HallServer::Http {
  Http(HallService& hall, const ServeSettings& serveSettings)
      : service(hall), settings(serveSettings), rateLimit(serveSettings.submissionsPerMinute) {}
  ~Http() {
    // The library closes the socket it ran on; one that never ran is ours.
    if (listening >= 0 && !ran) ::close(listening);
  }

  void LimitConnections();
  void AnswerEveryRequest();
  void Route();

  HallService& service;
  const ServeSettings settings;
  RateLimit rateLimit;
  httplib::Server server;
  int listening = -1;  // the socket bound by Listen
  bool ran = false;
  std::mutex mutex;
  bool running = false;  // the library's loop has begun: its stop reaches it
  bool stopping = false;
};

void HallServer::Http::LimitConnections() {
  // The library asks for its threads once it runs: from then on its stop
  // reaches it, and a Stop that came before is carried out now.
  server.new_task_queue = [this] {
    {
      std::lock_guard lock(mutex);
      running = true;
      if (stopping) server.stop();
    }
    return new httplib::ThreadPool(static_cast<size_t>(settings.threads));
  };
  // An address that another server listens on is refused, not shared: the
  // library's default would let a second server take half the connections.
  server.set_socket_options([this](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening = socket;
  });
  server.set_read_timeout(settings.ioTimeoutSeconds, 0);
  server.set_write_timeout(settings.ioTimeoutSeconds, 0);
  server.set_keep_alive_timeout(settings.ioTimeoutSeconds);
  server.set_payload_max_length(settings.maxBodyBytes);
}

void HallServer::Http::AnswerEveryRequest() {
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  server.set_post_routing_handler([this](const httplib::Request&, httplib::Response& response) {
    if (settings.origin.empty()) return;
    response.set_header("Access-Control-Allow-Origin", settings.origin);
    response.set_header("Vary", "Origin");
  });
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Send(LibraryRefusal(response.status, settings.maxBodyBytes), response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, const std::exception_ptr& failure) {
        Send(FailureAnswer(failure), response);
      });
}

void HallServer::Http::Route() {
  using Request = httplib::Request;
  using Response = httplib::Response;
  server.Post("/api/games", [this](const Request& request, Response& response) {
    Send(SubmissionAnswer(service, rateLimit, request.remote_addr, request.body), response);
  });
  server.Options("/api/games",
                 [](const Request&, Response& response) { Send(SubmissionOptions(), response); });
  server.Get("/", [this](const Request&, Response& response) { Send(service.Page(), response); });
  server.Get("/top10.png", [this](const Request&, Response& response) {
    Send(service.TopTenPicture(), response);
  });
  server.Get("/api/records", [this](const Request& request, Response& response) {
    Send(RecordsAnswer(service, Parameter(request, "offset"), Parameter(request, "limit")),
         response);
  });
  server.Get(R"(/games/(\d+)\.txt)", [this](const Request& request, Response& response) {
    Send(GameFileAnswer(service, &HallService::RecordingText, request.matches[1]), response);
  });
  server.Get(R"(/games/(\d+)\.gif)", [this](const Request& request, Response& response) {
    Send(GameFileAnswer(service, &HallService::Animation, request.matches[1]), response);
  });
  server.Get("/healthz",
             [this](const Request&, Response& response) { Send(service.Health(), response); });
}

HallServer::HallServer(HallService& service, const ServeSettings& settings)
    : http_(std::make_unique<Http>(service, settings)) {
  http_->LimitConnections();
  http_->AnswerEveryRequest();
  http_->Route();
}

HallServer::~HallServer() = default;

std::optional<int> HallServer::Listen() {
  const ServeSettings& settings = http_->settings;
  int port = settings.port;
  if (port == 0) {
    port = http_->server.bind_to_any_port(settings.host);
  } else if (!http_->server.bind_to_port(settings.host, port)) {
    port = -1;
  }
  if (port < 0) {
    http_->listening = -1;
    return std::nullopt;
  }
  // Fifty clients that connect at once would overflow the library's queue of
  // waiting connections and be dropped and retried a second later: it gets
  // as long a queue as the system allows. The library's own setting,
  // CPPHTTPLIB_LISTEN_BACKLOG (5), was fixed when Debian compiled it, and
  // defining it here would change nothing.
  ::listen(http_->listening, SOMAXCONN);
  return port;
}

bool HallServer::Run() {
  if (http_->listening < 0) return false;
  http_->ran = true;
  return http_->server.listen_after_bind();
}

void HallServer::Stop() {
  std::lock_guard lock(http_->mutex);
  if (http_->stopping) return;
  http_->stopping = true;
  if (http_->running) http_->server.stop();
}

bool Serve(HallService& service, const ServeSettings& settings) {
  // A client that goes before its answer is written must not end the server.
  signal(SIGPIPE, SIG_IGN);
  HallServer server(service, settings);
  const std::optional<int> port = server.Listen();
  if (!port) {
    std::fprintf(stderr, "snake-hall: cannot listen on %s:%d\n", settings.host.c_str(),
                 settings.port);
    return false;
  }
  std::fprintf(stderr, "snake-hall: serving on %s\n", UrlOf(settings.host, *port).c_str());
  // The stop signals stop the server; a stop before it runs is kept for it.
  const StopSignalWatcher watcher([&server] { server.Stop(); });
  return server.Run();
}

}  // namespace snake
