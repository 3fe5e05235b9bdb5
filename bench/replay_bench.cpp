// A long scripted session on the script device: how many Delay units the
// program simulates per second of CPU, and the peak memory it needs.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "platform/script_device.h"

namespace {

std::string LongSession(int rounds) {
  std::string script = "wait 1000000\nkey Space\nwait 1000000\n";
  for (int i = 0; i < rounds; ++i) {
    script += "key Down\nkey Down\nkey Enter\nwait 1000000\nkey Space\nwait 1000000\n";
    script +=
        "key Enter\nwait 1000000\nkey Right\nwait 200000\nkey Down\nwait 200000\n"
        "key Esc\nwait 1000000\nkey Down\nkey Down\nkey Enter\nwait 1000000\n";
    script += "key Up\nkey Up\nkey Enter\nwait 300000\nkey Space\nwait 1000000\n";
  }
  return script;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  auto dir = std::filesystem::temp_directory_path() / ("snake-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream records(dir / "records.txt", std::ios::binary);
    std::vector<char> zeros(650, 0);
    records.write(zeros.data(), zeros.size());
  }
  std::filesystem::current_path(dir);

  std::string text = LongSession(rounds);
  std::istringstream in(text);
  snake::Script script;
  std::string error;
  if (!snake::ParseScript(in, "session", "", script, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  double start = CpuSeconds();
  snake::ReplayOutcome outcome = snake::RunReplay(script, {12, 0, 0, 0}, nullptr);
  double cpu = CpuSeconds() - start;

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);

  double seconds = static_cast<double>(outcome.endUnit * snake::kMicrosecondsPerUnit) * 1e-6;
  std::printf("session: %d rounds of animation, game and about screen\n", rounds);
  std::printf("virtual time: %llu units (%.0f s of play)\n",
              static_cast<unsigned long long>(outcome.endUnit), seconds);
  std::printf("cpu: %.3f s, %.3g units per cpu second (%.0fx real time)\n", cpu,
              outcome.endUnit / cpu, seconds / cpu);
  std::printf("peak memory: %ld KiB resident\n", usage.ru_maxrss);
  return 0;
}
