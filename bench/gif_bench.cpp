// The animated picture of a one-minute game: its size in bytes, its frames,
// and the CPU that snake-replay spends on it beside a run without a picture.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>

#include "app/replay_command.h"
#include "files/gif_movie.h"
#include "pc/canvas.h"
#include "pc/console.h"

namespace {

// Whole units in a second; integer division drops any remainder.
constexpr uint64_t kUnitsPerSecond = 1000000 / snake::kMicrosecondsPerUnit;
constexpr uint64_t kStepUnits = 3 * 1100;  // a step at Normal

// Past the intro into a game, then laps of a rectangle on the board (18 steps
// right, 6 down, 18 left, 6 up) for `seconds` of play, which the snake can
// run round for ever without meeting itself.
std::string LappingGame(uint64_t seconds) {
  std::string script = "wait 300000\nkey Space\nwait 100000\nkey Enter\nwait 100000\n";
  const struct {
    const char* key;
    uint64_t steps;
  } legs[] = {{"Right", 18}, {"Down", 6}, {"Left", 18}, {"Up", 6}};
  // Counted in script units, the same that the waits use. The check comes before a leg, so the
  // last leg is written in full: play can run past the asked time by almost 18 steps, and 0
  // seconds gives no legs at all.
  uint64_t played = 0;
  for (size_t leg = 0; played < seconds * kUnitsPerSecond; leg = (leg + 1) % 4) {
    // A leg is one key and one wait as long as its steps: 18 steps right are 18 * 3300 = 59400
    // units.
    const uint64_t units = legs[leg].steps * kStepUnits;
    script += std::string("key ") + legs[leg].key + "\nwait " + std::to_string(units) + "\n";
    played += units;
  }
  return script + "key Esc\nwait 200000\n";
}

// The CPU time of the whole process so far, all its threads together; only the difference of two
// calls means anything.
double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What one replay cost and made; bytes stays 0 without a picture.
struct Figures {
  double cpu;
  uint64_t units;
  int frames;
  long bytes;
};

// Replays the script once. An empty `gif` means no picture: the replay then gets a null movie, and
// nothing is opened or finished.
Figures Run(const std::string& text, const std::string& gif) {
  std::istringstream in(text);
  snake::Script script;
  std::string error;
  if (!snake::ParseScript(in, "game", "", script, error))
    std::fprintf(stderr, "%s\n", error.c_str());
  snake::GifMovie movie;
  if (!gif.empty() && !movie.Open(gif)) std::perror(gif.c_str());
  // Read after the parsing and the opening, so that neither counts towards the replay's CPU.
  const double before = CpuSeconds();
  snake::ReplayOutcome outcome =
      snake::RunReplay(script, {12, 0, 0, 0}, nullptr, gif.empty() ? nullptr : &movie);
  // Inside the measured span, so the picture's ending is part of its cost.
  if (!gif.empty()) movie.Finish(outcome.endUnit, snake::TheCanvas.pixels.data());
  Figures figures{CpuSeconds() - before, outcome.endUnit, movie.FramesWritten(), 0};
  struct stat status;
  if (!gif.empty() && stat(gif.c_str(), &status) == 0) figures.bytes = status.st_size;
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t seconds = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 60;
  // The process number keeps two runs at once out of each other's folder.
  const std::string dir =
      std::filesystem::temp_directory_path() / ("gif-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The relative records.txt below lands in this folder, and goes with it at the end.
  std::filesystem::current_path(dir);
  std::FILE* records = std::fopen("records.txt", "wb");
  for (int i = 0; i < 650; ++i) std::fputc(0, records);
  std::fclose(records);

  const std::string game = LappingGame(seconds);
  const Figures plain = Run(game, "");
  const Figures withGif = Run(game, dir + "/game.gif");
  // Taken from the replay's end, so the rates below also spread over the intro and menus, not just
  // the seconds played.
  const double runSeconds = static_cast<double>(withGif.units) / kUnitsPerSecond;
  std::printf("a game of %llu s played, %.1f s with the intro and menus\n",
              static_cast<unsigned long long>(seconds), runSeconds);
  std::printf("%-28s %12s\n", "", "figure");
  std::printf("%-28s %12ld\n", "GIF bytes", withGif.bytes);
  std::printf("%-28s %12.1f\n", "GIF kilobytes per minute",
              static_cast<double>(withGif.bytes) / 1024.0 / runSeconds * 60);
  std::printf("%-28s %12d\n", "frames", withGif.frames);
  std::printf("%-28s %12.1f\n", "frames per second", withGif.frames / runSeconds);
  std::printf("%-28s %12.1f\n", "bytes per frame",
              static_cast<double>(withGif.bytes) / withGif.frames);
  std::printf("%-28s %12.3f\n", "CPU s, replay alone", plain.cpu);
  std::printf("%-28s %12.3f\n", "CPU s, replay with GIF", withGif.cpu);
  // Steps out of the folder before it is removed.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return 0;
}
