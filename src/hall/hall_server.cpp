#include "hall/hall_server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <thread>
#include <utility>

#include "hall/rate_limit.h"
#include "pc/stop_signals.h"

namespace snake {

namespace {

// The library listens with a backlog of 5; fifty clients that connect at once
// would see their connections dropped and retried a second later.
class HallHttpServer : public httplib::Server {
 public:
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

void Send(const Answer& answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  response.set_content(answer.body, answer.contentType);
}

std::optional<int64_t> Number(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value < 0) return std::nullopt;
  return value;
}

std::optional<int64_t> GameIn(const httplib::Request& request) {
  return Number(request.matches[1]);
}

Answer Missing() {
  return {404, "application/json", "{\"error\":\"no such game\"}\n", {}};
}

std::string UrlOf(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

}  // namespace

bool Serve(HallService& service, const ServeSettings& settings) {
  // A client that goes before its answer is written must not end the server.
  signal(SIGPIPE, SIG_IGN);

  HallHttpServer server;
  RateLimit rateLimit(settings.submissionsPerMinute);
  const int threads = settings.threads;
  // The library's stop does nothing before the server listens: a stop signal
  // that came earlier stops it here, on the listening thread, which makes its
  // task queue once it listens.
  std::atomic<bool> stopAsked{false};
  server.new_task_queue = [threads, &server, &stopAsked] {
    if (stopAsked) server.stop();
    return new httplib::ThreadPool(static_cast<size_t>(threads));
  };
  server.set_read_timeout(settings.ioTimeoutSeconds, 0);
  server.set_write_timeout(settings.ioTimeoutSeconds, 0);
  server.set_keep_alive_timeout(settings.ioTimeoutSeconds);
  server.set_payload_max_length(settings.maxBodyBytes);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

  const std::string origin = settings.origin;
  server.set_post_routing_handler([origin](const httplib::Request&, httplib::Response& response) {
    if (origin.empty()) return;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr failure) {
        std::string what = "unknown failure";
        bool store = false;
        try {
          std::rethrow_exception(std::move(failure));
        } catch (const StoreError& error) {
          what = error.what();
          store = true;
        } catch (const std::exception& error) {
          what = error.what();
        }
        std::fprintf(stderr, "snake-hall: %s\n", what.c_str());
        Answer answer{store ? 503 : 500,
                      "application/json",
                      store ? "{\"error\":\"the hall's database cannot be reached\"}\n"
                            : "{\"error\":\"the hall failed\"}\n",
                      {}};
        if (store) answer.headers.push_back({"Retry-After", "10"});
        Send(answer, response);
      });

  server.Post("/api/games", [&](const httplib::Request& request, httplib::Response& response) {
    if (const int wait = rateLimit.Take(request.remote_addr, std::chrono::steady_clock::now())) {
      Send({429,
            "application/json",
            "{\"error\":\"too many submissions from this address; try again later\"}\n",
            {{"Retry-After", std::to_string(wait)}}},
           response);
      return;
    }
    Send(service.Submit(request.body), response);
  });
  server.Options("/api/games", [](const httplib::Request&, httplib::Response& response) {
    response.status = 204;
    response.set_header("Access-Control-Allow-Methods", "POST, GET");
    response.set_header("Access-Control-Allow-Headers", "Content-Type");
    response.set_header("Access-Control-Max-Age", "86400");
  });
  server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
    Send(service.Page(), response);
  });
  server.Get("/top10.png", [&](const httplib::Request&, httplib::Response& response) {
    Send(service.TopTenPicture(), response);
  });
  server.Get("/api/records", [&](const httplib::Request& request, httplib::Response& response) {
    const std::optional<int64_t> offset =
        request.has_param("offset") ? Number(request.get_param_value("offset")) : 0;
    const std::optional<int64_t> limit =
        request.has_param("limit") ? Number(request.get_param_value("limit")) : kPageEntries;
    if (!offset || !limit || *limit > 1000) {
      Send({400,
            "application/json",
            "{\"error\":\"offset and limit are whole numbers, limit at most 1000\"}\n",
            {}},
           response);
      return;
    }
    Send(service.Records(*offset, *limit), response);
  });
  server.Get(R"(/games/(\d+)\.txt)",
             [&](const httplib::Request& request, httplib::Response& response) {
               const std::optional<int64_t> game = GameIn(request);
               Send(game ? service.RecordingText(*game) : Missing(), response);
             });
  server.Get(R"(/games/(\d+)\.gif)",
             [&](const httplib::Request& request, httplib::Response& response) {
               const std::optional<int64_t> game = GameIn(request);
               Send(game ? service.Animation(*game) : Missing(), response);
             });
  server.Get("/healthz", [&](const httplib::Request&, httplib::Response& response) {
    Send(service.Health(), response);
  });

  int port = settings.port;
  if (port == 0) {
    port = server.bind_to_any_port(settings.host);
  } else if (!server.bind_to_port(settings.host, port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "snake-hall: cannot listen on %s:%d\n", settings.host.c_str(),
                 settings.port);
    return false;
  }
  server.WidenBacklog();

  // The stop signals stop the server.
  const StopSignalWatcher watcher([&server, &stopAsked] {
    stopAsked = true;
    server.stop();
  });
  std::fprintf(stderr, "snake-hall: serving on %s\n", UrlOf(settings.host, port).c_str());
  return server.listen_after_bind();
}

}  // namespace snake
