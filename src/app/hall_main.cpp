// snake-hall: the hall of fame. `serve` runs the server that proves each
// submitted recording by replaying it; `submit` sends a recording to one.
#include <sysexits.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hall/hall_server.h"
#include "hall/hall_service.h"
#include "hall/hall_store.h"
#include "hall/hall_submit.h"
#include "hall/replay_child.h"
#include "hall/replay_queue.h"
#include "pc/stop_signals.h"

namespace {

const char kUsage[] =
    "usage: snake-hall serve [--listen ADDR:PORT] [--database URL] [--origin URL]\n"
    "                        [--replay PROGRAM] [--workers N] [--queue N] [--threads N]\n"
    "                        [--max-hours H] [--max-body BYTES] [--rate N] [--timeout S]\n"
    "                        [--replay-cpu S] [--replay-memory MIB] [--replay-file MIB]\n"
    "                        [--replay-time S] [--replay-user NAME] [--temporary DIR]\n"
    "       snake-hall submit URL FILE\n"
    "       snake-hall --help | --version\n";

const char kHelp[] =
    "\n"
    "The hall of fame of Snake: a records table for everyone that credits a game\n"
    "only with what its replay gives.\n"
    "\n"
    "serve     answers on ADDR:PORT (default 127.0.0.1:8023; port 0 takes a free one):\n"
    "          POST /api/games takes a recording (snake --record or --user, the\n"
    "          page), replays it with snake-replay and credits the entries the replay\n"
    "          added to the table it began from; GET / is the top 100, /top10.png the\n"
    "          first ten drawn by the game, /api/records?offset=K&limit=N the table as\n"
    "          JSON, /games/ID.txt and /games/ID.gif a game and its animation,\n"
    "          /healthz the server's health.\n"
    "  --database URL   hall.db in the working folder (SQLite, the default), sqlite:PATH,\n"
    "                   or postgresql://... for servers that share one table\n"
    "  --origin URL     the origin of the page that may submit (CORS)\n"
    "  --replay PROGRAM snake-replay (default: the one beside snake-hall, else the\n"
    "                   installed one)\n"
    "  --workers N      replays at once (default: the cores; at most 1024)\n"
    "  --queue N        replays waiting at most (default 64); beyond, 503\n"
    "  --threads N      connections served at once (default 64)\n"
    "  --max-hours H    a game's length on its own clock (default 6)\n"
    "  --max-body BYTES a recording's size (default 1048576); beyond, 413\n"
    "  --rate N         submissions a minute from one address (default 20); beyond, 429\n"
    "  --timeout S      a read or write of a connection that stalls this long ends it\n"
    "                   (default 10)\n"
    "  --replay-cpu S, --replay-memory MIB, --replay-file MIB, --replay-time S\n"
    "                   a replay's limits: CPU seconds (60), address space (1024; 0 for\n"
    "                   none), file size (256), seconds of wall-clock time (300)\n"
    "  --replay-user NAME  the user a server started as root runs its replays as\n"
    "                   (default nobody); never root\n"
    "  --temporary DIR  where the replays' folders are made (default $TMPDIR or /tmp),\n"
    "                   in memory of their own (at most a quarter of it) where the\n"
    "                   kernel allows\n"
    "\n"
    "submit    sends the recording FILE (- for standard input) to the hall at URL and\n"
    "          prints its answer; exit 0 when the hall took the game, 1 when it\n"
    "          refused, 66 when FILE cannot be read, 69 when the hall cannot be reached.\n";

int Usage(const std::string& message) {
  std::fprintf(stderr, "snake-hall: %s\n%s", message.c_str(), kUsage);
  return EX_USAGE;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && value >= 0;
}

bool ParseListen(const std::string& text, snake::ServeSettings& settings) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host.empty()) return false;
  settings.host = host;
  return ParseNumber(text.substr(colon + 1), settings.port) && settings.port <= 65535;
}

// The snake-replay of the same build: beside snake-hall, or where the
// programs were installed (a server's program lies in sbin, the game's in
// bin or games).
std::string DefaultReplay() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::string beside = (self.parent_path() / "snake-replay").string();
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return SNAKE_INSTALLED_REPLAY;
}

std::string DefaultTemporary() {
  const char* dir = std::getenv("TMPDIR");
  return dir && dir[0] == '/' ? dir : "/tmp";
}

// The replays, their launcher forked now, while this is the only thread: 0,
// or the exit code of why they cannot be had.
int StartReplays(const std::string& replay, const snake::ReplayLimits& limits,
                 const std::string& temporary, const std::string& user, int workers,
                 std::unique_ptr<const snake::ReplayChild>& child) {
  if (access(replay.c_str(), X_OK) != 0)
    return Usage("the replay program " + replay + " cannot be run (--replay PROGRAM)");
  try {
    child = std::make_unique<const snake::ReplayChild>(replay, limits, temporary, user, workers);
  } catch (const snake::ReplayUserRefused& refused) {
    return Usage(refused.what());
  } catch (const snake::ReplayStartError& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    return EX_UNAVAILABLE;
  }
  return 0;
}

int Serve(const std::vector<std::string>& arguments) {
  snake::ServeSettings serve;
  snake::HallLimits limits;
  snake::ReplayLimits replayLimits;
  std::string database = "hall.db", replay = DefaultReplay(), temporary = DefaultTemporary();
  std::string replayUser;
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int queue = 64;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    if (i + 1 >= arguments.size()) return Usage(option + " needs a value");
    const std::string& value = arguments[++i];
    uint64_t number = 0;
    double hours = 0;
    bool ok = true;
    if (option == "--listen") {
      ok = ParseListen(value, serve);
    } else if (option == "--database") {
      database = value;
    } else if (option == "--origin") {
      serve.origin = value;
    } else if (option == "--replay") {
      replay = value;
    } else if (option == "--temporary") {
      temporary = value;
    } else if (option == "--replay-user") {
      replayUser = value;
    } else if (option == "--max-hours") {
      ok = ParseNumber(value, hours) && hours > 0;
      limits.maxUnits = static_cast<uint64_t>(hours * static_cast<double>(snake::kUnitsPerHour));
    } else if (option == "--rate") {
      ok = ParseNumber(value, serve.submissionsPerMinute) && serve.submissionsPerMinute > 0;
    } else if (ParseNumber(value, number) && number <= (uint64_t{1} << 40)) {
      const int small = static_cast<int>(std::min<uint64_t>(number, 1 << 30));
      if (option == "--workers")
        workers = small;
      else if (option == "--queue")
        queue = small;
      else if (option == "--threads")
        serve.threads = small;
      else if (option == "--max-body")
        serve.maxBodyBytes = static_cast<size_t>(number);
      else if (option == "--timeout")
        serve.ioTimeoutSeconds = small;
      else if (option == "--replay-cpu")
        replayLimits.cpuSeconds = small;
      else if (option == "--replay-memory")
        replayLimits.memoryBytes = number << 20;
      else if (option == "--replay-file")
        replayLimits.fileBytes = number << 20;
      else if (option == "--replay-time")
        replayLimits.wallSeconds = small;
      else
        return Usage("unknown option " + option);
      ok = option == "--queue" || option == "--replay-memory" || number > 0;
    } else {
      ok = false;
    }
    if (!ok) return Usage(option + ": " + value + " is not a value it takes");
  }
  if (workers > snake::kReplaysAtOnce)
    return Usage("--workers: at most " + std::to_string(snake::kReplaysAtOnce) +
                 " replays at once");
  // Blocked before the replays' threads start, for Serve to take.
  snake::BlockStopSignals();
  std::unique_ptr<const snake::ReplayChild> child;
  if (const int failed = StartReplays(replay, replayLimits, temporary, replayUser, workers, child))
    return failed;
  std::unique_ptr<snake::HallStore> store;
  try {
    store = snake::OpenHallStore(database);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    return EX_UNAVAILABLE;
  }
  snake::ReplayQueue replays(*child, workers, queue);
  snake::HallService service(*store, replays, limits);
  return snake::Serve(service, serve) ? 0 : EX_UNAVAILABLE;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) return Usage("serve or submit?");
  if (arguments[0] == "--help") {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (arguments[0] == "--version") {
    std::printf("snake-hall %s\n", SNAKE_VERSION);
    return 0;
  }
  if (arguments[0] == "serve") return Serve({arguments.begin() + 1, arguments.end()});
  if (arguments[0] == "submit") {
    if (arguments.size() != 3) return Usage("submit takes a URL and a FILE");
    return snake::SubmitRecording(arguments[1], arguments[2]);
  }
  return Usage("unknown command " + arguments[0]);
}
