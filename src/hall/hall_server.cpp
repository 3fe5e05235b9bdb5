#include "hall/hall_server.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstdio>
#include <mutex>
#include <utility>

#include "hall/hall_routes.h"
#include "pc/stop_signals.h"

namespace snake {

namespace {

std::string UrlOf(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

void Send(const Answer& answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.contentType.empty()) response.set_content(answer.body, answer.contentType);
}

// The request in the routes' terms: the path as sent, the query as the
// library decoded it.
HallRequest RequestOf(const httplib::Request& request) {
  HallRequest hall{request.method,
                   request.target.substr(0, request.target.find('?')),
                   {},
                   request.body,
                   request.remote_addr};
  for (const auto& [name, value] : request.params) hall.query.emplace_back(name, value);
  return hall;
}

RouteSettings RouteSettingsOf(const ServeSettings& settings) {
  return {settings.origin, settings.maxBodyBytes};
}

}  // namespace

// The hall's answers carried by cpp-httplib.
struct HallServer::Http {
  Http(HallService& hall, const ServeSettings& serveSettings)
      : settings(serveSettings), routes(hall, RouteSettingsOf(serveSettings)) {}
  ~Http() {
    // The library closes the socket it ran on; one that never ran is ours.
    if (listening >= 0 && !ran) ::close(listening);
  }

  void LimitConnections();
  void AnswerEveryRequest();
  void Route();

  const ServeSettings settings;
  HallRoutes routes;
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
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        Send(routes.Refusal(response.status), response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler(
      [this](const httplib::Request&, httplib::Response& response, const std::exception_ptr&) {
        Send(routes.Refusal(500), response);
      });
}

// Every request goes to the routes, whose table says what is answered.
void HallServer::Http::Route() {
  const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
    Send(routes.Respond(RequestOf(request)), response);
  };
  const std::string every = ".*";
  server.Get(every, answer);
  server.Post(every, answer);
  server.Put(every, answer);
  server.Patch(every, answer);
  server.Delete(every, answer);
  server.Options(every, answer);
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
