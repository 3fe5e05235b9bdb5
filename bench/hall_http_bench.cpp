// The hall under 50 clients at once, on loopback: snake-hall serve on SQLite,
// started as it is run, beside a minimal server of the same HTTP library that
// answers every POST with a fixed body and shares no code with the hall.
//
// - New games, each verified by a replay (201), with 1, 2, 4, 8 and 15
//   workers: games a second, latency, and the CPU each game costs the hall's
//   whole process tree (the server, every thread that came and went, the
//   replays and whatever starts them), the server's own threads' part of
//   it, the share in the kernel, and the cores the machine left idle
//   meanwhile (a machine shared with other work can leave the hall few).
// - The same games again, each found already verified (200), in rounds that
//   take turns with the minimal server's, so that the machine's load moves
//   both alike: latency and CPU a request.
//
//   hall_http_bench [ROUNDS [NEW_GAMES_PER_WORKER [KNOWN_REQUESTS]]]
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tools/tree_cpu.h"

namespace {

using snake::bench::Cpu;
using snake::bench::IdleSeconds;
using snake::bench::OwnCpu;
using snake::bench::TreeCpu;

constexpr int kClients = 50;
constexpr int kWorkerCounts[] = {1, 2, 4, 8, 15};
constexpr int kKnownRounds = 3;

// --- The servers -------------------------------------------------------------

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

// A server in a process of its own, so that its CPU is its own.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;

  // Ends it and waits for it.
  void Stop() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

// Started before any thread of the bench's: the server's process answers
// until SIGTERM.
ServerProcess StartMinimalServer() {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    MinimalServer server;
    const std::string fixed = "{\"game\":1,\"entries\":[]}\n";
    server.Post("/api/games", [&](const httplib::Request&, httplib::Response& response) {
      response.set_content(fixed, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    server.WidenBacklog();
    std::thread serving([&] { server.listen_after_bind(); });
    if (write(channel[1], &port, sizeof port) != sizeof port) _exit(1);
    int signal = 0;
    sigwait(&stop, &signal);
    server.stop();
    serving.join();
    _exit(0);
  }
  close(channel[1]);
  ServerProcess server{pid, 0};
  if (read(channel[0], &server.port, sizeof server.port) != sizeof server.port) server.port = 0;
  close(channel[0]);
  return server;
}

// snake-hall serve in a fresh folder, with its snake-replay (the one beside
// it), SQLite, and limits that fifty clients of one address do not reach.
ServerProcess StartHall(const std::string& dir, int workers) {
  std::filesystem::create_directories(dir);
  int channel[2];
  if (pipe(channel) != 0) return {};
  const std::string workerCount = std::to_string(workers);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(channel[1], STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(SNAKE_HALL_BINARY, SNAKE_HALL_BINARY, "serve", "--listen", "127.0.0.1:0", "--rate",
          "100000000", "--queue", "1000", "--workers", workerCount.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(channel[1]);
  ServerProcess hall{pid, 0};
  std::string said;
  char c;
  while (said.find("serving on") == std::string::npos || said.back() != '\n') {
    if (read(channel[0], &c, 1) != 1) {
      std::fprintf(stderr, "snake-hall did not start: %s\n", said.c_str());
      hall.Stop();
      return hall;
    }
    said.push_back(c);
  }
  // What it says from now on is read and dropped, so that it never waits on
  // a full pipe.
  std::thread([fd = channel[0]] {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  }).detach();
  hall.port = std::stoi(said.substr(said.rfind(':') + 1));
  return hall;
}

// --- The load ----------------------------------------------------------------

struct Figures {
  size_t requests = 0;
  double wall = 0;
  std::vector<double> latencies;  // seconds, sorted
  Cpu cpu;                        // of the server's whole tree
  Cpu server;                     // of the server's own threads
  double idle = 0;                // the machine's idle CPU meanwhile, in core-seconds
  int statuses[6] = {};           // by hundreds; 0 for no answer

  double PerSecond() const { return static_cast<double>(requests) / wall; }
  double Percentile(size_t p) const { return latencies[latencies.size() * p / 100]; }
  double CpuPerRequest() const { return cpu.Total() / static_cast<double>(requests); }
  double KernelShare() const { return cpu.system / cpu.Total(); }
  double ServerPerRequest() const { return server.Total() / static_cast<double>(requests); }
  double IdleCores() const { return idle / wall; }
  void Add(const Figures& more) {
    requests += more.requests;
    wall += more.wall;
    latencies.insert(latencies.end(), more.latencies.begin(), more.latencies.end());
    std::sort(latencies.begin(), latencies.end());
    cpu += more.cpu;
    server += more.server;
    idle += more.idle;
    for (int k = 0; k < 6; ++k) statuses[k] += more.statuses[k];
  }
};

// Every body sent once, by fifty clients that each send the next as soon as
// they have their answer.
Figures Load(const ServerProcess& server, const std::vector<std::string>& bodies) {
  Figures figures;
  figures.requests = bodies.size();
  figures.latencies.resize(bodies.size());
  std::atomic<size_t> next{0};
  std::atomic<int> statuses[6] = {};
  const Cpu before = TreeCpu(server.pid), ownBefore = OwnCpu(server.pid);
  const double idleBefore = IdleSeconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port);
      client.set_read_timeout(600, 0);
      for (size_t k; (k = next++) < bodies.size();) {
        const auto sent = std::chrono::steady_clock::now();
        const httplib::Result result = client.Post("/api/games", bodies[k], "text/plain");
        figures.latencies[k] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ++statuses[result ? std::min(result->status / 100, 5) : 0];
      }
    });
  for (std::thread& client : clients) client.join();
  figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  figures.cpu = TreeCpu(server.pid) - before;
  figures.server = OwnCpu(server.pid) - ownBefore;
  figures.idle = IdleSeconds() - idleBefore;
  std::sort(figures.latencies.begin(), figures.latencies.end());
  for (int k = 0; k < 6; ++k) figures.statuses[k] = statuses[k];
  return figures;
}

std::string Answers(const Figures& figures) {
  return "2xx " + std::to_string(figures.statuses[2]) + ", 4xx " +
         std::to_string(figures.statuses[4]) + ", 5xx " + std::to_string(figures.statuses[5]) +
         ", none " + std::to_string(figures.statuses[0]);
}

// --- The games -----------------------------------------------------------------

std::string RecordGame() {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/tests/hall/record-game.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorded game with another five-letter name typed at the record: a
// new game for the hall for each k below 26^4.
std::string WithName(const std::string& game, int k) {
  const std::string typed = "key A\nkey n\nkey n\n";
  const std::string name = {
      static_cast<char>('A' + k / 17576 % 26), static_cast<char>('a' + k / 676 % 26),
      static_cast<char>('a' + k / 26 % 26), static_cast<char>('a' + k % 26), 'z'};
  std::string keys;
  for (char c : name) keys += std::string("key ") + c + "\n";
  std::string text = game;
  text.replace(text.find(typed), typed.size(), keys);
  return text;
}

// Games `first` to `first + count - 1`.
std::vector<std::string> NewGames(int first, int count) {
  const std::string game = RecordGame();
  std::vector<std::string> bodies;
  for (int k = first; k < first + count; ++k) bodies.push_back(WithName(game, k));
  return bodies;
}

// `count` bodies taken in turn from those already sent.
std::vector<std::string> Again(const std::vector<std::string>& sent, size_t count) {
  std::vector<std::string> bodies;
  for (size_t k = 0; k < count; ++k) bodies.push_back(sent[k % sent.size()]);
  return bodies;
}

// The rounds pooled, and the slowest and fastest round's games a second.
void PrintNewGames(int workers, const Figures& f, double slowest, double fastest) {
  std::printf("%7d %7.0f/s %5.0f-%-5.0f %7.1f ms %7.1f ms %7.2f ms %7.2f ms %5.0f %% %6.1f   %s\n",
              workers, f.PerSecond(), slowest, fastest, f.Percentile(50) * 1e3,
              f.Percentile(99) * 1e3, f.CpuPerRequest() * 1e3, f.ServerPerRequest() * 1e3,
              f.KernelShare() * 100, f.IdleCores(), Answers(f).c_str());
}

void PrintKnown(const char* what, const Figures& f) {
  std::printf("%-28s %9.0f/s %9.2f ms %9.2f ms %9.3f ms %6.1f   %s\n", what, f.PerSecond(),
              f.Percentile(50) * 1e3, f.Percentile(99) * 1e3, f.CpuPerRequest() * 1e3,
              f.IdleCores(), Answers(f).c_str());
}

// Each count of workers has a hall of its own; they take turns, round after
// round, each round with games new to it, so that the machine's load moves
// them alike. The pooled figures, and each hall's games of the last round.
struct NewGameFigures {
  std::map<int, Figures> pooled;
  std::map<int, std::pair<double, double>> slowestAndFastest;
  std::vector<std::string> lastGames;  // of the hall with the most workers
};

NewGameFigures VerifyNewGames(const std::map<int, ServerProcess>& halls, int rounds,
                              int perWorker) {
  NewGameFigures figures;
  int next = 0;
  for (int round = 0; round < rounds; ++round)
    for (const auto& [workers, hall] : halls) {
      const std::vector<std::string> games = NewGames(next, std::max(300, perWorker * workers));
      next += static_cast<int>(games.size());
      const Figures one = Load(hall, games);
      figures.pooled[workers].Add(one);
      auto& [slowest, fastest] = figures.slowestAndFastest[workers];
      slowest = round == 0 ? one.PerSecond() : std::min(slowest, one.PerSecond());
      fastest = std::max(fastest, one.PerSecond());
      figures.lastGames = games;
    }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
  const int perWorker = argc > 2 ? std::atoi(argv[2]) : 100;
  const size_t knownRequests = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 3000;
  ServerProcess minimal = StartMinimalServer();
  if (minimal.port == 0) {
    std::fprintf(stderr, "the minimal server did not start\n");
    return 1;
  }
  const std::string root =
      std::filesystem::temp_directory_path() / ("hall-http-bench-" + std::to_string(getpid()));
  std::map<int, ServerProcess> halls;
  for (const int workers : kWorkerCounts) {
    halls[workers] = StartHall(root + "/workers-" + std::to_string(workers), workers);
    if (halls[workers].port == 0) return 1;
  }

  std::printf("%d clients at once on loopback, %u cores; snake-replay: the one beside %s\n",
              kClients, std::thread::hardware_concurrency(), SNAKE_HALL_BINARY);
  std::printf(
      "\nnew games, each verified by a replay (201): %d rounds, %d games a worker each "
      "(at least 300)\n",
      rounds, perWorker);
  std::printf("%7s %11s %13s %12s %12s %12s %8s\n", "workers", "games", "each round", "p50", "p99",
              "CPU/game", "kernel");
  const NewGameFigures verified = VerifyNewGames(halls, rounds, perWorker);
  for (const auto& [workers, figures] : verified.pooled)
    PrintNewGames(workers, figures, verified.slowestAndFastest.at(workers).first,
                  verified.slowestAndFastest.at(workers).second);
  const int most = kWorkerCounts[std::size(kWorkerCounts) - 1];
  std::printf("%d workers verify %.1f times the games a second of 1 worker (goal: at least 10)\n",
              most, verified.pooled.at(most).PerSecond() / verified.pooled.at(1).PerSecond());

  // The hall with the most workers holds the games it was sent: each is
  // found by its hash.
  const ServerProcess& hall = halls[most];
  std::printf("\nthe same games again (200), %zu requests each in %d rounds taking turns:\n",
              knownRequests * kKnownRounds, kKnownRounds);
  std::printf("%-28s %11s %12s %12s %12s %6s\n", "", "requests", "p50", "p99", "CPU/request",
              "idle");
  const std::vector<std::string> again = Again(verified.lastGames, knownRequests);
  Figures fixedBody, known;
  for (int round = 0; round < kKnownRounds; ++round) {
    fixedBody.Add(Load(minimal, again));
    known.Add(Load(hall, again));
  }
  PrintKnown("minimal server, a fixed body", fixedBody);
  PrintKnown("the hall, a game it has", known);
  std::printf(
      "p99 of a game already verified: %.2f times the minimal server's (goal: at most "
      "1.5)\n",
      known.Percentile(99) / fixedBody.Percentile(99));

  for (auto& [workers, server] : halls) server.Stop();
  minimal.Stop();
  std::filesystem::remove_all(root);
  return 0;
}
