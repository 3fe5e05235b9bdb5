// What verification costs: a one-minute game replayed by the hall (its
// launcher, a fresh folder in memory, limits, the namespaces, the user of a
// server run as root, snake-replay) beside the same snake-replay started
// directly in an empty folder in memory too (/dev/shm, where there is one),
// which shares no code with the hall. Wall time and CPU of the whole process
// tree, the launcher's and the replays' included; verified one-minute games
// per core-second.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/base64.h"
#include "hall/replay_child.h"
#include "tools/tree_cpu.h"

extern char** environ;

namespace {

constexpr uint64_t kStepUnits = 3 * 1100;  // a step at Normal
constexpr uint64_t kUnitsPerSecond = 1000000 / 30;

// Laps of a rectangle for a minute of play, then Esc and the way out.
std::string OneMinuteGame() {
  std::string script = "# snake 1.0, recorded\nclock 12:00:00.00\nrecords " +
                       snake::EncodeBase64(std::string(650, '\0')) +
                       "\nwait 300000\nkey Space\nwait 100000\nkey Enter\nwait 100000\n";
  const struct {
    const char* key;
    uint64_t steps;
  } legs[] = {{"Right", 18}, {"Down", 6}, {"Left", 18}, {"Up", 6}};
  uint64_t played = 0;
  for (size_t leg = 0; played < 60 * kUnitsPerSecond; leg = (leg + 1) % 4) {
    const uint64_t units = legs[leg].steps * kStepUnits;
    script += std::string("key ") + legs[leg].key + "\nwait " + std::to_string(units) + "\n";
    played += units;
  }
  return script + "key Esc\nwait 200000\nkey Down\nkey Down\nkey Enter\nwait 100000\n";
}

// CPU of this process and of everything below it: the replays' launcher and
// the replays it has reaped, and the children that have ended.
double CpuSoFar() {
  return snake::bench::TreeCpu(getpid()).Total();
}

// snake-replay as a player starts it: in an empty folder of its own.
void RunDirectly(const std::string& script) {
  const bool memory = std::filesystem::is_directory("/dev/shm");
  std::string pattern =
      ((memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
       "direct-XXXXXX")
          .string();
  const std::string dir = mkdtemp(pattern.data());
  std::ofstream(dir + "/game.txt") << script;
  std::string program = SNAKE_REPLAY_BINARY, dirOption = "--dir", game = dir + "/game.txt";
  char* argv[] = {program.data(), dirOption.data(), pattern.data(), game.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) == 0)
    waitpid(child, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(dir);
}

struct Figures {
  double medianWall;
  double cpuPerRun;
};

template <typename Run>
Figures Measure(int runs, Run run) {
  std::vector<double> walls;
  const double cpuBefore = CpuSoFar();
  for (int k = 0; k < runs; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    walls.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(walls.begin(), walls.end());
  return {walls[walls.size() / 2], (CpuSoFar() - cpuBefore) / runs};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string script = OneMinuteGame();
  snake::ReplayLimits limits;
  const snake::ReplayChild child(SNAKE_REPLAY_BINARY, limits,
                                 std::filesystem::temp_directory_path().string());
  bool finished = true;
  RunDirectly(script);
  const Figures direct = Measure(runs, [&] { RunDirectly(script); });
  const Figures hall = Measure(runs, [&] {
    finished = finished && child.Run({script, snake::ReplayRequest::Picture::None}).end ==
                               snake::ReplayResult::End::Finished;
  });
  std::printf("a one-minute game (%d runs each; the replays: %s, %s, %s, in a folder %s)%s\n", runs,
              child.User() ? ("as " + child.User()->name).c_str() : "as this user",
              child.Isolation() == snake::NetworkIsolation::None ? "with the network"
              : child.Isolation() == snake::NetworkIsolation::Namespace
                  ? "network namespace"
                  : "user + network namespace",
              child.WritesConfined() ? "the files read-only" : "the files as they are",
              child.FolderInMemory() ? "in memory" : "on the disk",
              finished ? "" : " -- A REPLAY DID NOT FINISH");
  std::printf("%-36s %12s %14s\n", "", "median wall", "CPU per game");
  std::printf("%-36s %10.1f ms %12.1f ms\n", "snake-replay directly", direct.medianWall * 1e3,
              direct.cpuPerRun * 1e3);
  std::printf("%-36s %10.1f ms %12.1f ms\n", "the hall's verification", hall.medianWall * 1e3,
              hall.cpuPerRun * 1e3);
  std::printf("overhead: %.2fx wall, %.2fx CPU\n", hall.medianWall / direct.medianWall,
              hall.cpuPerRun / direct.cpuPerRun);
  std::printf("verified one-minute games per core-second: %.1f\n", 1.0 / hall.cpuPerRun);
  return 0;
}
