// The longest seek alone: a recording run from the start to its end on the
// script device, as the watch runs it while it seeks (every wait at once,
// the same rule of when each press reaches the console, and the drawing),
// in a fresh folder on the recording's table. Prints the milliseconds of
// the run alone, from the program's start to its end, the best of ROUNDS,
// and the unit it ended at.
// Built natively, and for node in the page's configuration (as
// seek-replay-node, with the page's exceptions and Asyncify), so that
// bench/seek_bench.sh sets the page's seek beside the window's.
//
//   seek_replay RECORDING [ROUNDS]
//   seek_replay --text TEXT [ROUNDS]   the recording's text itself: under node
//                                      the program's files are in memory, as
//                                      the page's are, and the host's are not
//                                      at hand
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "files/recording_reader.h"
#include "files/records_format.h"
#include "script/script_device.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: seek_replay RECORDING | --text TEXT [ROUNDS]\n");
    return 64;
  }
  const bool given = std::string(argv[1]) == "--text";
  if (given && argc < 3) return 64;
  std::ifstream file;
  std::istringstream text(given ? argv[2] : "");
  if (!given) file.open(argv[1]);
  std::istream& in = given ? static_cast<std::istream&>(text) : file;
  snake::Script script;
  std::string error;
  if (!in || !snake::ParseScript(in, given ? "text" : argv[1], "", script, error)) {
    std::fprintf(stderr, "seek_replay: %s\n", in ? error.c_str() : "cannot read the recording");
    return 64;
  }
  const int roundsAt = given ? 3 : 2;
  const int rounds = argc > roundsAt ? std::max(1, std::atoi(argv[roundsAt])) : 3;
  char folder[] = "/tmp/snake-seek-replay-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 74;
  const std::string table = script.records.value_or(std::string(snake::kRecordsBlockSize, 0));
  double best = 1e9;
  uint64_t end = 0;
  for (int round = 0; round < rounds; ++round) {
    std::ofstream(snake::kRecordsFile, std::ios::binary | std::ios::trunc) << table;
    std::remove(snake::kBackupFile);
    snake::ScriptDevice device(script, script.clock.value_or(snake::TimeOfDay{0, 0, 0, 0}),
                               nullptr);
    snake::UseDevice(device);
    const auto start = std::chrono::steady_clock::now();
    try {
      snake::RunProgram();
    } catch (const snake::ScriptEnded&) {
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    end = device.Now();
  }
  std::remove(snake::kRecordsFile);
  std::remove(snake::kBackupFile);
  if (chdir("/") == 0) rmdir(folder);
  std::printf("%.1f ms, to unit %llu\n", best, static_cast<unsigned long long>(end));
  return 0;
}
