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
#include <optional>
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

// Usage prints this to standard error after its message, and --help prints it to standard output
// ahead of kHelp.
const char kUsage[] =
    "usage: snake-hall serve [--listen ADDR:PORT] [--database URL] [--origin URL]\n"
    "                        [--replay PROGRAM] [--workers N] [--queue N] [--threads N]\n"
    "                        [--max-hours H] [--max-body BYTES] [--rate N] [--timeout S]\n"
    "                        [--request-time S] [--keep-alive S] [--per-address N]\n"
    "                        [--connections N]\n"
    "                        [--replay-cpu S] [--replay-memory MIB] [--replay-file MIB]\n"
    "                        [--replay-time S] [--replay-user NAME] [--temporary DIR]\n"
    "                        [--page DIR] [--read-rate N] [--animation-minutes M]\n"
    "                        [--animation-size MIB] [--database-timeout S]\n"
    "       snake-hall submit URL FILE\n"
    "       snake-hall --help | --version\n";

// The defaults are written out by hand here, so a change to one in the code, such as the queue's
// 64 in ServeOptions, has to be made here too. SNAKE_INSTALLED_PAGE is joined in by the compiler
// and must therefore be a string literal.
const char kHelp[] =
    "\n"
    "The hall of fame of Snake: a records table for everyone that credits a game\n"
    "only with what its replay gives.\n"
    "\n"
    "serve     answers on ADDR:PORT (default 127.0.0.1:8023; port 0 takes a free one):\n"
    "          POST /api/games takes a recording (snake --record or --user, the\n"
    "          page), replays it with snake-replay and credits the entries the replay\n"
    "          added to the table it began from; the same game in other bytes is the\n"
    "          same game (200). GET / is the table of players, each name once at its\n"
    "          best with its number of games, 100 a page (?page=N); /players/NAME all\n"
    "          of a name's entries; /top10.png the first ten drawn by the game;\n"
    "          /api/records?offset=K&limit=N every entry as JSON (&names=best: the\n"
    "          front page's view); /games/ID.txt and /games/ID.gif a game and its\n"
    "          animation, made once in the background; /healthz the server's health;\n"
    "          /play/ the game's page, which sends its games to this hall.\n"
    "  --database URL   hall.db in the working folder (SQLite, the default), sqlite:PATH,\n"
    "                   or postgresql://... for servers that share one table\n"
    "  --origin URL     the origin of the page that may submit (CORS)\n"
    "  --replay PROGRAM snake-replay (default: the one beside snake-hall, else the\n"
    "                   installed one)\n"
    "  --workers N      replays at once (default: the cores; at most 1024)\n"
    "  --queue N        replays waiting at most (default 64); beyond, 503\n"
    "  --threads N      threads that make the answers (default 64); requests that wait\n"
    "                   for a replay take at most three quarters of them\n"
    "  --max-hours H    a game's length on its own clock (default 6)\n"
    "  --max-body BYTES a request's body, a recording, chunked or not (default 1048576);\n"
    "                   beyond, 413\n"
    "  --rate N         submissions a minute from one address (default 20); beyond, 429\n"
    "  --read-rate N    other requests a minute from one address (default 600); beyond,\n"
    "                   429. With PostgreSQL both are counted in the database, shared by\n"
    "                   every server on it\n"
    "  --request-time S a request's header and body must arrive within S seconds of its\n"
    "                   first byte (default 10); beyond, 408\n"
    "  --keep-alive S   a connection waits S seconds for a request to begin (default 5)\n"
    "  --timeout S      a write of an answer that stalls S seconds ends the connection\n"
    "                   (default 10)\n"
    "  --per-address N  connections open from one address (default 64); beyond, a new\n"
    "                   one is closed at once\n"
    "  --connections N  connections open in all (default 1024); beyond, new ones wait\n"
    "                   to be accepted\n"
    "  --replay-cpu S, --replay-memory MIB, --replay-file MIB, --replay-time S\n"
    "                   a replay's limits: CPU seconds (60), address space (1024; 0 for\n"
    "                   none), file size (256), seconds of wall-clock time (300)\n"
    "  --replay-user NAME  the user a server started as root runs its replays as\n"
    "                   (default nobody); never root\n"
    "  --temporary DIR  where the replays' folders are made (default $TMPDIR or /tmp),\n"
    "                   in memory of their own (at most a quarter of it) where the\n"
    "                   kernel allows\n"
    "  --page DIR       the game's page (scripts/web.sh builds it), served at /play/\n"
    "                   (default: the installed one, when there is one, else none:\n"
    "                   " SNAKE_INSTALLED_PAGE
    ")\n"
    "  --animation-minutes M, --animation-size MIB\n"
    "                   an animation shows its game's last M minutes (5) at the game's\n"
    "                   pace, and is at most MIB (8); a larger one is never made (404)\n"
    "  --database-timeout S\n"
    "                   the longest any call on the database may take, the wait for a\n"
    "                   connection included (default 4); beyond, 503\n"
    "\n"
    "submit    sends the recording FILE (- for standard input) to the hall at URL and\n"
    "          prints its answer; exit 0 when the hall took the game, 1 when it\n"
    "          refused, 66 when FILE cannot be read, 69 when the hall cannot be reached.\n";

// Returns the exit code so that a caller can report and leave in one statement, as in `return
// Usage(...)`.
int Usage(const std::string& message) {
  std::fprintf(stderr, "snake-hall: %s\n%s", message.c_str(), kUsage);
  return EX_USAGE;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  // The whole text must be the number: from_chars stops at the first character it cannot use, so
  // 12x fails on `at == end`. It skips no spaces and takes no plus sign. The comparison with 0
  // also turns away a NaN when Number is a double. `value` may have been written even when the
  // result is false.
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && value >= 0;
}

bool ParseListen(const std::string& text, snake::ServeSettings& settings) {
  // The last colon divides host from port, because an IPv6 address has colons of its own:
  // [::1]:8023 gives the host ::1 and the port 8023.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  // Tested after the brackets are gone, so that both :8023 and []:8023 are refused.
  if (host.empty()) return false;
  settings.host = host;
  // The host is already stored when the port turns out to be wrong; ParseServeOptions then ends
  // the program, so the half-filled settings are not used.
  return ParseNumber(text.substr(colon + 1), settings.port) && settings.port <= 65535;
}

// The snake-replay of the same build: beside snake-hall, or where the
// programs were installed (a server's program lies in sbin, the game's in
// bin or games).
std::string DefaultReplay() {
  std::error_code error;
  // The link names the running program itself, so the search depends neither on the working folder
  // nor on PATH. If it cannot be read, the installed program is the answer.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    std::string beside = (self.parent_path() / "snake-replay").string();
    if (access(beside.c_str(), X_OK) == 0) return beside;
  }
  return SNAKE_INSTALLED_REPLAY;
}

// The page to serve at /play/: the folder asked for, which must hold the
// page's index, or else the one that the snake-web package installs, when
// it is there.
bool ChoosePage(const std::optional<std::string>& asked, std::string& page) {
  // Taking the error code keeps the checks from throwing; a check that fails counts as no page
  // there.
  std::error_code error;
  if (!asked) {
    const bool installed =
        std::filesystem::is_regular_file(SNAKE_INSTALLED_PAGE "/index.html", error);
    // An empty `page` means there is none to serve. That is no error as long as nobody asked for
    // one.
    page = installed ? SNAKE_INSTALLED_PAGE : "";
    return true;
  }
  if (!std::filesystem::is_regular_file(*asked + "/index.html", error)) return false;
  // Made absolute and tidied, so that it no longer depends on the working folder: ./site asked for
  // in /srv becomes /srv/site.
  page = std::filesystem::absolute(*asked, error).lexically_normal().string();
  return true;
}

std::string DefaultTemporary() {
  const char* dir = std::getenv("TMPDIR");
  // A relative TMPDIR is passed over like one that is not set.
  return dir && dir[0] == '/' ? dir : "/tmp";
}

// The replays, their launcher forked now, while this is the only thread: 0,
// or the exit code of why they cannot be had.
int StartReplays(const std::string& replay, const snake::ReplayLimits& limits,
                 const std::string& temporary, const std::string& user, int workers,
                 std::unique_ptr<const snake::ReplayChild>& child) {
  // Checked first, so that a wrong path is reported as a usage error that names the option, before
  // anything is started.
  if (access(replay.c_str(), X_OK) != 0)
    return Usage("the replay program " + replay + " cannot be run (--replay PROGRAM)");
  try {
    // `child` is set only when the constructor succeeds; on each failure it stays as the caller
    // passed it.
    child = std::make_unique<const snake::ReplayChild>(replay, limits, temporary, user, workers);
  } catch (const snake::ReplayUserRefused& refused) {
    // A refused user is a mistake on the command line, hence the usage exit code, while a failed
    // start below gives EX_UNAVAILABLE.
    return Usage(refused.what());
  } catch (const snake::ReplayStartError& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    return EX_UNAVAILABLE;
  }
  return 0;
}

// Everything `serve` is told on its command line.
struct ServeOptions {
  // The members' initial values are the defaults; ParseServeOptions overwrites those that the
  // command line names.
  snake::ServeSettings serve;
  snake::HallLimits limits;
  snake::ReplayLimits replayLimits;
  snake::StoreSettings store;
  std::string database = "hall.db", replay = DefaultReplay(), temporary = DefaultTemporary();
  // Left unset unless asked for, because ChoosePage treats the two cases differently: a missing
  // default page is accepted, a missing requested one is an error.
  std::optional<std::string> page;
  std::string replayUser;
  // hardware_concurrency may return 0 when it cannot tell, so at least one worker is taken.
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  int queue = 64;
};

// An option whose value is a number of its own kind: false when it is none
// of these.
bool TakeWholeNumber(const std::string& option, uint64_t number, ServeOptions& options, bool& ok) {
  // Capped at 2^30 so that the cast to int cannot overflow. Options counted in bytes or MiB use
  // `number` itself: --replay-file 256 becomes 256 << 20, which is 268435456 bytes.
  const int small = static_cast<int>(std::min<uint64_t>(number, 1 << 30));
  if (option == "--workers")
    options.workers = small;
  else if (option == "--queue")
    options.queue = small;
  else if (option == "--threads")
    options.serve.threads = small;
  else if (option == "--max-body")
    options.serve.maxBodyBytes = static_cast<size_t>(number);
  else if (option == "--timeout")
    options.serve.ioTimeoutSeconds = small;
  else if (option == "--request-time")
    options.serve.requestSeconds = small;
  else if (option == "--keep-alive")
    options.serve.keepAliveSeconds = small;
  else if (option == "--per-address")
    options.serve.connectionsPerAddress = small;
  else if (option == "--connections")
    options.serve.connections = small;
  else if (option == "--replay-cpu")
    options.replayLimits.cpuSeconds = small;
  else if (option == "--replay-memory")
    options.replayLimits.memoryBytes = number << 20;
  else if (option == "--replay-file")
    options.replayLimits.fileBytes = number << 20;
  else if (option == "--replay-time")
    options.replayLimits.wallSeconds = small;
  else if (option == "--animation-minutes")
    // A day at most, as snake-replay's --gif-last.
    options.limits.animationSeconds =
        static_cast<int>(std::min<uint64_t>(number, 24 * 60 + 1)) * 60;
  else if (option == "--animation-size")
    options.limits.animationBytes = number << 20;
  else
    return false;
  // Zero is a value only for --queue and --replay-memory. The minutes were cut to 1441 before
  // being multiplied by 60, and here 1440 passes while anything above it is refused. The option
  // has been stored by now either way, so the caller must heed `ok`.
  ok = (option == "--queue" || option == "--replay-memory" || number > 0) &&
       (option != "--animation-minutes" || number <= 24 * 60);
  return true;
}

// An option whose value is a fraction or a word.
bool TakeValue(const std::string& option, const std::string& value, ServeOptions& options,
               bool& ok) {
  // The result says whether the option is known here, and `ok` whether its value is good. `ok` is
  // written only where a value is checked, so the caller has to set it to true first. Words such
  // as the database or the page are taken as they come and tested later in Serve.
  double number = 0;
  if (option == "--listen") {
    ok = ParseListen(value, options.serve);
  } else if (option == "--database") {
    options.database = value;
  } else if (option == "--origin") {
    options.serve.origin = value;
  } else if (option == "--replay") {
    options.replay = value;
  } else if (option == "--temporary") {
    options.temporary = value;
  } else if (option == "--page") {
    options.page = value;
  } else if (option == "--replay-user") {
    options.replayUser = value;
  } else if (option == "--max-hours") {
    // Fractions are allowed: 0.5 is half of kUnitsPerHour.
    ok = ParseNumber(value, number) && number > 0;
    options.limits.maxUnits =
        static_cast<uint64_t>(number * static_cast<double>(snake::kUnitsPerHour));
  } else if (option == "--rate") {
    // Parsed straight into the limits, then checked to be above zero, as a rate of 0 would leave
    // no submissions at all.
    ok = ParseNumber(value, options.limits.submissionsPerMinute) &&
         options.limits.submissionsPerMinute > 0;
  } else if (option == "--read-rate") {
    ok = ParseNumber(value, options.limits.readsPerMinute) && options.limits.readsPerMinute > 0;
  } else if (option == "--database-timeout") {
    // Between a tenth of a second and an hour, kept in milliseconds: 2.5 is stored as 2500.
    ok = ParseNumber(value, number) && number >= 0.1 && number <= 3600;
    options.store.deadlineMilliseconds = static_cast<int>(number * 1000);
  } else {
    // Not a complaint yet: ParseServeOptions goes on to try the option as one with a whole number.
    return false;
  }
  return true;
}

// 0, or the usage error's exit code.
int ParseServeOptions(const std::vector<std::string>& arguments, ServeOptions& options) {
  // Options come in pairs of name and value, so each round moves on by two. When an option is
  // given twice, the later value wins.
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& option = arguments[i];
    // Tested before the name is looked up, so a lone last word gets this message whether or not it
    // is an option.
    if (i + 1 >= arguments.size()) return Usage(option + " needs a value");
    const std::string& value = arguments[++i];
    uint64_t number = 0;
    bool ok = true;
    if (!TakeValue(option, value, options, ok)) {
      // The limit of 2^40 leaves room for the options in MiB: shifted left by 20 the largest
      // becomes 2^60, which still fits in 64 bits.
      if (ParseNumber(value, number) && number <= (uint64_t{1} << 40)) {
        if (!TakeWholeNumber(option, number, options, ok)) return Usage("unknown option " + option);
      } else {
        ok = false;
      }
    }
    // Reached by a bad value from either function as well as by one that is no whole number.
    if (!ok) return Usage(option + ": " + value + " is not a value it takes");
  }
  return 0;
}

// The order of the steps matters. Whatever can be refused from the command line is refused first;
// then the stop signals are blocked, the launchers forked, the database opened, and only then are
// the queue and the background thread set up.
int Serve(const std::vector<std::string>& arguments) {
  ServeOptions options;
  // 0 means go on; anything else is the exit code to leave with.
  if (const int refused = ParseServeOptions(arguments, options)) return refused;
  if (options.workers > snake::kReplaysAtOnce)
    return Usage("--workers: at most " + std::to_string(snake::kReplaysAtOnce) +
                 " replays at once");
  // ChoosePage fails only when a page was asked for, so `options.page` holds a value in this
  // message.
  if (!ChoosePage(options.page, options.serve.page))
    return Usage("the page " + *options.page + " has no index.html (--page DIR)");
  // Blocked before the replays' threads start, for Serve to take.
  snake::BlockStopSignals();
  // The replays' launchers are forked now, while this is the only thread.
  std::unique_ptr<const snake::ReplayChild> child;
  if (const int failed = StartReplays(options.replay, options.replayLimits, options.temporary,
                                      options.replayUser, options.workers, child))
    return failed;

  std::unique_ptr<snake::HallStore> store;
  try {
    // Any standard exception while opening is reported with its own text and ends the program as
    // unavailable; `child` is released on the way out.
    store = snake::OpenHallStore(options.database, options.store);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "snake-hall: %s\n", error.what());
    return EX_UNAVAILABLE;
  }
  // Locals are destroyed in reverse order: service, background, replays, store, child. Each one
  // therefore goes before the objects it was given, and moving a declaration would change that.
  snake::ReplayQueue replays(*child, options.workers, options.queue);
  // Gone before the replays: a picture being made is finished first.
  snake::BackgroundThread background(256);
  snake::HallService service(*store, replays, background, options.limits);
  // This is the server's own Serve in `snake`, not a call back into this function. Its false
  // becomes EX_UNAVAILABLE.
  return snake::Serve(service, options.serve) ? 0 : EX_UNAVAILABLE;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own name is left out, so `arguments[0]` is the command.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) return Usage("serve or submit?");
  // Looked for only in the first place; after `serve` the same word would be read as an option
  // that needs a value.
  if (arguments[0] == "--help") {
    std::printf("%s%s", kUsage, kHelp);
    return 0;
  }
  if (arguments[0] == "--version") {
    std::printf("snake-hall %s\n", SNAKE_VERSION);
    return 0;
  }
  // The command itself is dropped, leaving just the pairs that ParseServeOptions expects.
  if (arguments[0] == "serve") return Serve({arguments.begin() + 1, arguments.end()});
  if (arguments[0] == "submit") {
    // Three counts the word submit too.
    if (arguments.size() != 3) return Usage("submit takes a URL and a FILE");
    // The result is passed on as the exit code, whose meanings kHelp lists.
    return snake::SubmitRecording(arguments[1], arguments[2]);
  }
  return Usage("unknown command " + arguments[0]);
}
