// Submissions per second and their latency at 50 concurrent clients: the
// hall (snake-hall serve on SQLite, started as it is run) beside a minimal
// server of the same HTTP library that answers every POST with a fixed body
// and shares no code with the hall. New games, each verified by a replay;
// then the same games again, each found by its hash.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kClients = 50;
constexpr int kSubmissions = 500;

// The same connection handling as the hall's: as many threads, and a listen
// backlog that fifty clients connecting at once do not overflow (the
// library's own is 5).
class MinimalServer : public httplib::Server {
 public:
  MinimalServer() {
    new_task_queue = [] { return new httplib::ThreadPool(64); };
  }
  void WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

struct Figures {
  double perSecond, p50, p99;
  int statuses[6] = {};  // by hundreds
};

Figures Load(const std::string& host, int port, const std::vector<std::string>& bodies) {
  std::vector<double> latencies(bodies.size());
  std::atomic<size_t> next{0};
  Figures figures{};
  std::atomic<int> statuses[6] = {};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      httplib::Client client(host, port);
      client.set_read_timeout(600, 0);
      for (size_t k; (k = next++) < bodies.size();) {
        const auto sent = std::chrono::steady_clock::now();
        const httplib::Result result = client.Post("/api/games", bodies[k], "text/plain");
        latencies[k] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ++statuses[result ? std::min(result->status / 100, 5) : 0];
      }
    });
  for (std::thread& client : clients) client.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::sort(latencies.begin(), latencies.end());
  figures.perSecond = static_cast<double>(bodies.size()) / wall;
  figures.p50 = latencies[latencies.size() / 2];
  figures.p99 = latencies[latencies.size() * 99 / 100];
  for (int k = 0; k < 6; ++k) figures.statuses[k] = statuses[k];
  return figures;
}

void Print(const char* what, const Figures& figures) {
  std::printf("%-44s %8.0f/s %9.2f ms %9.2f ms   2xx %d, 4xx %d, 5xx %d, failed %d\n", what,
              figures.perSecond, figures.p50 * 1e3, figures.p99 * 1e3, figures.statuses[2],
              figures.statuses[4], figures.statuses[5], figures.statuses[0]);
}

std::string RecordGame() {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/tests/hall/record-game.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorded game with another four-letter name typed at the record.
std::string WithName(const std::string& game, int k) {
  const std::string typed = "key A\nkey n\nkey n\n";
  const std::string name = {static_cast<char>('A' + k / 676 % 26),
                            static_cast<char>('a' + k / 26 % 26), static_cast<char>('a' + k % 26),
                            'z'};
  std::string keys;
  for (char c : name) keys += std::string("key ") + c + "\n";
  std::string text = game;
  text.replace(text.find(typed), typed.size(), keys);
  return text;
}

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  const std::string game = RecordGame();
  std::vector<std::string> bodies;
  for (int k = 0; k < kSubmissions; ++k) bodies.push_back(WithName(game, k));

  MinimalServer minimal;
  const std::string fixed = "{\"game\":1,\"entries\":[]}\n";
  minimal.Post("/api/games", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(fixed, "application/json");
  });
  const int minimalPort = minimal.bind_to_any_port("127.0.0.1");
  minimal.WidenBacklog();
  std::thread serving([&] { minimal.listen_after_bind(); });

  const std::string dir =
      std::filesystem::temp_directory_path() / ("hall-http-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  int channel[2];
  if (pipe(channel) != 0) return 1;
  const pid_t hall = fork();
  if (hall == 0) {
    dup2(channel[1], STDERR_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(SNAKE_HALL_BINARY, SNAKE_HALL_BINARY, "serve", "--listen", "127.0.0.1:0", "--rate",
          "1000000", "--queue", "1000", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  std::string said;
  char c;
  while (said.find("serving on") == std::string::npos || said.back() != '\n') {
    if (read(channel[0], &c, 1) != 1) {
      std::fprintf(stderr, "snake-hall did not start: %s\n", said.c_str());
      return 1;
    }
    said.push_back(c);
  }
  const int hallPort = std::stoi(said.substr(said.rfind(':') + 1));

  std::printf("%d submissions from %d clients at once, on loopback (%u cores)\n", kSubmissions,
              kClients, std::thread::hardware_concurrency());
  std::printf("%-44s %10s %12s %12s\n", "", "throughput", "p50", "p99");
  const Figures fixedBody = Load("127.0.0.1", minimalPort, bodies);
  Print("minimal server, a fixed body", fixedBody);
  const Figures verified = Load("127.0.0.1", hallPort, bodies);
  Print("the hall, new games (a replay each, 201)", verified);
  const Figures known = Load("127.0.0.1", hallPort, bodies);
  Print("the hall, the same games again (200)", known);
  std::printf("p99 against the minimal server's: new games %.1fx, known games %.1fx\n",
              verified.p99 / fixedBody.p99, known.p99 / fixedBody.p99);

  kill(hall, SIGTERM);
  waitpid(hall, nullptr, 0);
  minimal.stop();
  serving.join();
  std::filesystem::remove_all(dir);
  return 0;
}
