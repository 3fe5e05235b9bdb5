// Long scripted sessions on the script device: how many Delay units the
// program simulates per second of CPU, how much of that time is the clock
// jumping while the program waits for a key, and the peak memory it needs.
//
// Two sessions: the long one sends its keys after generous waits, so most of
// its time is such jumps; the busy one sends every key at the moment the
// program starts to wait for it (found by replaying the session so far), so
// the program is drawing or pacing itself all the time: the intro, the menus
// and their wipes, the options, the animation, the about chase and a game at
// Very Hard that ends in a bite.
//
//   replay_bench [ROUNDS [BUSY-ROUNDS]]   (200 and 20 by default)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "script/script_device.h"

namespace {

using snake::KeyPress;
using snake::ReplayOutcome;
using snake::Script;
using snake::ScriptEvent;

constexpr snake::TimeOfDay kNoon{12, 0, 0, 0};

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

constexpr KeyPress kEnter{13, 0}, kSpace{32, 0};
constexpr KeyPress kUp{0, 72}, kDown{0, 80}, kLeft{0, 75}, kRight{0, 77};

// A key of the busy session: at the moment the program waits for one, or
// `after` units after the key before it (to steer a moving snake).
struct Step {
  KeyPress press;
  uint64_t after = 0;  // 0: when the program waits
};

std::vector<Step> BusyRound(bool first) {
  std::vector<Step> steps;
  auto waiting = [&](KeyPress press) { steps.push_back({press, 0}); };
  // The intro in full (the start-up one, then the menu's SEE ANIMATION).
  if (first) waiting(kSpace);
  // Options: Very Hard, then Ok (one up from the first item).
  for (KeyPress press : {kDown, kEnter, kEnter, kUp, kEnter}) waiting(press);
  // SEE ANIMATION.
  for (KeyPress press : {kDown, kDown, kEnter, kSpace}) waiting(press);
  // ABOUT and its chase.
  for (KeyPress press : {kDown, kDown, kDown, kDown, kEnter, kSpace}) waiting(press);
  // NEW GAME (the menu is back at its first item) at Very Hard (a step is 1200 units): on for a
  // while, down, then left and up one step apart, which bites; then the game-over key.
  for (KeyPress press : {kEnter, kRight}) waiting(press);
  steps.push_back({kDown, 7 * 1200});
  steps.push_back({kLeft, 1000});
  steps.push_back({kUp, 1000});
  waiting(kSpace);
  return steps;
}

const char* KeyName(KeyPress press) {
  switch (press.character ? press.character : press.scan + 256) {
    case 13:
      return "Enter";
    case 32:
      return "Space";
    case 256 + 72:
      return "Up";
    case 256 + 80:
      return "Down";
    case 256 + 75:
      return "Left";
    default:
      return "Right";
  }
}

ScriptEvent PressAt(KeyPress press, uint64_t unit) {
  ScriptEvent event;
  event.unit = unit;
  event.kind = ScriptEvent::Kind::Press;
  event.press = press;
  return event;
}

// Each key that waits for the program is placed where a replay of the session
// so far ends: the moment the program waits with nothing left to read.
bool BuildBusySession(int rounds, Script& script) {
  for (int round = 0; round < rounds; ++round) {
    for (const Step& step : BusyRound(round == 0)) {
      uint64_t unit;
      if (step.after) {
        unit = script.events.back().unit + step.after;
      } else {
        script.end = script.events.empty() ? 0 : script.events.back().unit;
        const ReplayOutcome outcome = snake::RunReplay(script, kNoon, nullptr);
        if (outcome.stopped) {
          std::fprintf(stderr, "the busy session stopped the program at unit %llu\n",
                       static_cast<unsigned long long>(outcome.endUnit));
          return false;
        }
        unit = outcome.endUnit;
      }
      script.events.push_back(PressAt(step.press, unit));
    }
  }
  script.end = script.events.back().unit;
  return true;
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Replays the script `repeats` times; the figures are of them all together.
void Report(const char* name, const Script& script, int repeats) {
  const double start = CpuSeconds();
  ReplayOutcome outcome;
  for (int k = 0; k < repeats; ++k) outcome = snake::RunReplay(script, kNoon, nullptr);
  const double cpu = (CpuSeconds() - start) / repeats;
  const auto units = static_cast<double>(outcome.endUnit);
  const double seconds = units * static_cast<double>(snake::kMicrosecondsPerUnit) * 1e-6;
  std::printf("%s: %llu units (%.0f s of play), %.1f%% of them waiting for a key\n", name,
              static_cast<unsigned long long>(outcome.endUnit), seconds,
              100.0 * static_cast<double>(outcome.keyWaitUnits) / units);
  std::printf("%s: cpu %.3f s, %.3g units per cpu second (%.0fx real time)%s\n", name, cpu,
              units / cpu, seconds / cpu, outcome.stopped ? " [the program stopped]" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  const int busyRounds = argc > 2 ? std::atoi(argv[2]) : 20;
  auto dir = std::filesystem::temp_directory_path() / ("snake-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream records(dir / "records.txt", std::ios::binary);
    std::vector<char> zeros(650, 0);
    records.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  std::filesystem::current_path(dir);

  std::string text = LongSession(rounds);
  std::istringstream in(text);
  Script script;
  std::string error;
  if (!snake::ParseScript(in, "session", "", script, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("long session: %d rounds of animation, game and about screen\n", rounds);
  Report("long", script, 1);

  Script busy;
  if (!BuildBusySession(busyRounds, busy)) return 1;
  std::printf(
      "busy session: %d rounds of menus, options, animation, about and a game (replayed 20 "
      "times)\n",
      busyRounds);
  Report("busy", busy, 20);
  if (const char* path = std::getenv("BUSY_SCRIPT")) {
    // The busy session as a script for snake-replay, to look at.
    std::ofstream out(path);
    uint64_t at = 0;
    for (const ScriptEvent& event : busy.events) {
      if (event.unit > at) out << "wait " << event.unit - at << "\n";
      at = event.unit;
      out << "key " << KeyName(event.press) << "\n";
    }
  }

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  std::printf("peak memory: %ld KiB resident\n", usage.ru_maxrss);
  return 0;
}
