// Scripted sessions on the script device: how fast the program runs them as
// multiples of real time, how much of their time is the clock jumping while
// the program waits for a key, and the peak memory it needs. They run as the
// hall proves a recording, with nothing to look at the canvas, so nothing
// is drawn. It also writes the sessions as scripts, which
// bench/replay_bench.sh replays under callgrind for the instructions that
// each second of game time costs, the figure that does not move with the
// machine's load, both undrawn and drawn.
//
// Three sessions:
//   - long: keys after generous waits, so most of its time is such jumps;
//   - busy: every key at the moment the program starts to wait for it (found
//     by replaying the session so far), so the clock never jumps and the
//     program is drawing or pacing itself all the time: the intro, the menus
//     and their wipes, the options, the animation, the about chase and a game
//     at Very Hard that ends in a bite;
//   - wipes: 500 screen wipes, the options screen and the main menu in turn,
//     each key again as the program waits for it.
//
//   replay_bench [--scripts DIR] [ROUNDS [BUSY-ROUNDS]]
//     (200 and 20 by default; with DIR, the sessions go there as long.keys,
//     busy.keys and wipes.keys for snake-replay)
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A key of a session built as it runs: at the moment the program waits for
// one, or `after` units after the key before it (to steer a moving snake).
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

// Two wipes: the one before the options screen, and the main menu's after Ok
// (one up from the first item) leaves it.
std::vector<Step> WipesRound(bool first) {
  std::vector<Step> steps;
  if (first) steps.push_back({kSpace, 0});
  for (KeyPress press : {kDown, kEnter, kUp, kEnter}) steps.push_back({press, 0});
  return steps;
}

const char* KeyName(KeyPress press) {
  switch (press.character ? press.character : press.scan + 256) {
    case 13:
      return "Enter";
    case 27:
      return "Esc";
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
bool BuildSession(int rounds, std::vector<Step> (*round)(bool), Script& script) {
  for (int r = 0; r < rounds; ++r) {
    for (const Step& step : round(r == 0)) {
      uint64_t unit;
      if (step.after) {
        unit = script.events.back().unit + step.after;
      } else {
        script.end = script.events.empty() ? 0 : script.events.back().unit;
        const ReplayOutcome outcome =
            snake::RunReplay(script, kNoon, nullptr, nullptr, snake::FinalPicture::NotNeeded);
        if (outcome.stopped) {
          std::fprintf(stderr, "the session stopped the program at unit %llu\n",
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

double GameSeconds(uint64_t units) {
  return static_cast<double>(units) * static_cast<double>(snake::kMicrosecondsPerUnit) * 1e-6;
}

// Replays the script `repeats` times; the figures are of them all together.
void Report(const char* name, const Script& script, int repeats) {
  const double start = CpuSeconds();
  ReplayOutcome outcome;
  for (int k = 0; k < repeats; ++k)
    outcome = snake::RunReplay(script, kNoon, nullptr, nullptr, snake::FinalPicture::NotNeeded);
  const double cpu = (CpuSeconds() - start) / repeats;
  const auto units = static_cast<double>(outcome.endUnit);
  const double seconds = GameSeconds(outcome.endUnit);
  std::printf("%s: %llu units (%.0f s of play), %.1f%% of them waiting for a key\n", name,
              static_cast<unsigned long long>(outcome.endUnit), seconds,
              100.0 * static_cast<double>(outcome.keyWaitUnits) / units);
  std::printf("%s: cpu %.4f s a replay (of %d), %.0fx real time%s\n", name, cpu, repeats,
              seconds / cpu, outcome.stopped ? " [the program stopped]" : "");
}

bool Session(const std::string& name, int rounds, int busyRounds, Script& script) {
  if (name == "long") {
    std::istringstream in(LongSession(rounds));
    std::string error;
    if (snake::ParseScript(in, "session", "", script, error)) return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  if (name == "busy") return BuildSession(busyRounds, BusyRound, script);
  if (name == "wipes") return BuildSession(250, WipesRound, script);
  std::fprintf(stderr, "replay_bench: no session %s (long, busy or wipes)\n", name.c_str());
  return false;
}

// The session as a script for snake-replay, to look at.
void WriteScript(const Script& script, const std::filesystem::path& path) {
  std::ofstream out(path);
  uint64_t at = 0;
  for (const ScriptEvent& event : script.events) {
    if (event.unit > at) out << "wait " << event.unit - at << "\n";
    at = event.unit;
    out << "key " << KeyName(event.press) << "\n";
  }
  if (script.end > at) out << "wait " << script.end - at << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path scripts;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--scripts") == 0) {
    scripts = std::filesystem::absolute(argv[2]);
    first = 3;
  }
  const int rounds = argc > first ? std::atoi(argv[first]) : 200;
  const int busyRounds = argc > first + 1 ? std::atoi(argv[first + 1]) : 20;
  auto dir = std::filesystem::temp_directory_path() / ("snake-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream records(dir / "records.txt", std::ios::binary);
    std::vector<char> zeros(650, 0);
    records.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  std::filesystem::current_path(dir);

  Script script;
  if (!Session("long", rounds, busyRounds, script)) return 1;
  std::printf("long session: %d rounds of animation, game and about screen\n", rounds);
  Report("long", script, 1);

  Script busy;
  if (!Session("busy", rounds, busyRounds, busy)) return 1;
  std::printf(
      "busy session: %d rounds of menus, options, animation, about and a game, no jumps "
      "(replayed 20 times)\n",
      busyRounds);
  Report("busy", busy, 20);

  Script wipes;
  if (!Session("wipes", rounds, busyRounds, wipes)) return 1;
  std::printf("wipes session: 500 wipes, the options screen and the main menu in turn\n");
  Report("wipes", wipes, 5);

  if (!scripts.empty()) {
    WriteScript(script, scripts / "long.keys");
    WriteScript(busy, scripts / "busy.keys");
    WriteScript(wipes, scripts / "wipes.keys");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  std::printf("peak memory: %ld KiB resident\n", usage.ru_maxrss);
  return 0;
}
