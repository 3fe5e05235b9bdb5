#include "hall/hall_server.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hall/hall_routes.h"
#include "hall/handler_pool.h"
#include "hall/http_connection.h"
#include "pc/stop_signals.h"

namespace snake {

namespace {

namespace net = boost::asio;
using tcp = net::ip::tcp;
using boost::system::error_code;

std::string UrlOf(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

RouteSettings RouteSettingsOf(const ServeSettings& settings) {
  return {settings.origin, settings.maxBodyBytes, settings.page};
}

// The client's address as the limits count it: an IPv4 client of an IPv6
// socket is its IPv4 address.
std::string AddressOf(const tcp::socket& socket) {
  error_code error;
  const net::ip::address address = socket.remote_endpoint(error).address();
  if (error) return "-";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

// The connections open, in all and from each address. Accepting pauses
// while all are open, and goes on when one of them ends.
class ConnectionCounts {
 public:
  ConnectionCounts(int perAddress, int inAll) : perAddress_(perAddress), inAll_(inAll) {}

  // False when the address has its share open already.
  bool Admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& open = open_[address];
    if (open >= perAddress_) {
      if (open == 0) open_.erase(address);
      return false;
    }
    ++open;
    ++total_;
    return true;
  }
  // True when another may be accepted; else accepting is paused.
  bool RoomOrPause() {
    std::lock_guard lock(mutex_);
    paused_ = total_ >= inAll_;
    return !paused_;
  }
  // True when accepting was paused and may go on.
  bool Leave(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (--open_[address] == 0) open_.erase(address);
    --total_;
    const bool resume = paused_;
    paused_ = false;
    return resume;
  }

 private:
  const int perAddress_;
  const int inAll_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> open_;
  int total_ = 0;
  bool paused_ = false;
};

// The threads that read and write the connections: a few, since none of
// them ever waits for anything but its sockets.
int IoThreads() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 4);
}

}  // namespace

// The hall's answers carried by Boost.Beast over Asio.
struct HallServer::Http {
  Http(HallService& hall, const ServeSettings& serveSettings)
      : settings(serveSettings),
        routes(hall, RouteSettingsOf(serveSettings)),
        counts(serveSettings.connectionsPerAddress, serveSettings.connections),
        serving{settings, routes, handlers, [this](const std::string& address) { Left(address); }},
        handlers(serveSettings.threads) {}

  void Accept();
  void Left(const std::string& address);

  const ServeSettings settings;
  HallRoutes routes;
  ConnectionCounts counts;
  HttpServing serving;
  std::atomic<bool> ran{false};
  std::string listenFailure;
  // Gone before the routes and the counts: the io_context's pending work
  // holds connections, and the handlers' jobs post to the io_context.
  net::io_context io;
  tcp::acceptor acceptor{net::make_strand(io)};
  net::steady_timer retry{acceptor.get_executor()};
  HandlerPool handlers;
};

void HallServer::Http::Accept() {
  if (!counts.RoomOrPause()) return;
  acceptor.async_accept(net::make_strand(io), [this](const error_code& error, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (error) {
      // Out of descriptors, say: try again shortly rather than spin.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](const error_code& stopped) {
        if (!stopped) Accept();
      });
      return;
    }
    std::string address = AddressOf(socket);
    if (counts.Admit(address)) {
      ServeConnection(std::move(socket), std::move(address), serving);
    } else {
      error_code ignored;
      socket.close(ignored);
    }
    Accept();
  });
}

void HallServer::Http::Left(const std::string& address) {
  if (counts.Leave(address) && !ran) net::post(acceptor.get_executor(), [this] { Accept(); });
}

HallServer::HallServer(HallService& service, const ServeSettings& settings)
    : http_(std::make_unique<Http>(service, settings)) {}

HallServer::~HallServer() = default;

namespace {

// The address to listen on: a number, or a name resolved.
std::optional<tcp::endpoint> EndpointOf(net::io_context& io, const ServeSettings& settings,
                                        error_code& error) {
  const net::ip::address address = net::ip::make_address(settings.host, error);
  if (!error) return tcp::endpoint(address, static_cast<unsigned short>(settings.port));
  tcp::resolver resolver(io);
  const tcp::resolver::results_type found =
      resolver.resolve(settings.host, std::to_string(settings.port), tcp::resolver::passive, error);
  if (error || found.empty()) return std::nullopt;
  return found.begin()->endpoint();
}

}  // namespace

// An address that another server listens on is refused, not shared: the
// socket takes SO_REUSEADDR (a port left in TIME_WAIT by a server that
// stopped is taken again) and never SO_REUSEPORT.
std::optional<int> HallServer::Listen() {
  tcp::acceptor& acceptor = http_->acceptor;
  error_code error;
  const std::optional<tcp::endpoint> endpoint = EndpointOf(http_->io, http_->settings, error);
  if (endpoint) acceptor.open(endpoint->protocol(), error);
  if (endpoint && !error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (endpoint && !error) acceptor.bind(*endpoint, error);
  // As long a queue of connections waiting to be taken as the system
  // allows, so that many clients that connect at once are all taken.
  if (endpoint && !error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (!endpoint || error) {
    http_->listenFailure = error ? error.message() : "the address cannot be found";
    error_code ignored;
    acceptor.close(ignored);
    return std::nullopt;
  }
  return acceptor.local_endpoint().port();
}

const std::string& HallServer::ListenFailure() const {
  return http_->listenFailure;
}

bool HallServer::Run() {
  Http& http = *http_;
  if (!http.acceptor.is_open()) return false;
  const auto working = net::make_work_guard(http.io);
  net::post(http.acceptor.get_executor(), [&http] { http.Accept(); });
  std::vector<std::thread> threads;
  for (int k = 1; k < IoThreads(); ++k) threads.emplace_back([&http] { http.io.run(); });
  http.io.run();
  for (std::thread& thread : threads) thread.join();
  http.ran = true;
  error_code ignored;
  http.acceptor.close(ignored);
  return true;
}

void HallServer::Stop() {
  http_->io.stop();
}

namespace {

// Every connection is a descriptor: the soft limit, often 1024, is raised
// towards the hard one so that the connections in all can be open beside
// the databases and the replays.
void RaiseDescriptorLimit(int connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = std::min(limit.rlim_max, static_cast<rlim_t>(connections) + 256);
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

bool Serve(HallService& service, const ServeSettings& settings) {
  // A client that goes before its answer is written must not end the server.
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit(settings.connections);
  HallServer server(service, settings);
  const std::optional<int> port = server.Listen();
  if (!port) {
    std::fprintf(stderr, "snake-hall: cannot listen on %s:%d: %s\n", settings.host.c_str(),
                 settings.port, server.ListenFailure().c_str());
    return false;
  }
  const std::string page = settings.page.empty()
                               ? "no page at /play/ (none is installed; --page DIR serves one)"
                               : "the page at /play/ from " + settings.page;
  std::fprintf(stderr, "snake-hall: %s; serving on %s\n", page.c_str(),
               UrlOf(settings.host, *port).c_str());
  // The stop signals stop the server; a stop before it runs is kept for it.
  const StopSignalWatcher watcher([&server] { server.Stop(); });
  return server.Run();
}

}  // namespace snake
