// Seeking in the longest game there can be: a full board at Very easy.
//
// The recording is made here: the intro, the options (Very easy), NEW GAME,
// then a snake steered round a cycle through every cell of the board (down
// a column of 12, 11 steps, then one to the right; with the walls off the
// board wraps, and 24 columns of 12 close the cycle), which eats every food
// where it lies until the board is full, about 56 minutes of play. The
// game's end is where its tone sounds; the turns stop there, a name and
// Esc follow.
//
// Then the watch itself, in a window on SDL's offscreen driver, is sent
// from the end back to each position and forward to the end again: a seek
// back runs the game from the start to the position, the longest a seek
// can take. The time of each, from the seek asked for to the watch standing
// there, is the best of a few.
//
//   seek_bench [--write FILE]     the figures (and the recording into FILE)
//   seek_bench --end FILE         one watch of FILE, begun at its end: the
//                                 program runs once, to the end, as a seek
//                                 there does (for bench/seek_bench.sh, which
//                                 counts its instructions under callgrind)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "app/watch_run.h"
#include "files/recording.h"
#include "files/recording_reader.h"
#include "files/records_format.h"
#include "window/sdl_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr snake::TimeOfDay kNoon{12, 0, 0, 0};
constexpr snake::KeyPress kEnter{13, 0}, kSpace{32, 0}, kEsc{27, 0};
constexpr snake::KeyPress kDown{0, 80}, kRight{0, 77};
// A step at Very easy: 3 x 1800 units.
constexpr uint64_t kStep = 5400;
constexpr int kColumns = 24, kRows = 12, kStartLength = 5;
// The most steps a full board can take on the cycle: every food as far
// ahead as it can lie.
constexpr uint64_t kMostSteps = uint64_t{kColumns * kRows} * (kColumns * kRows - kStartLength);

// A recording's lines, press by press, as the window writes them.
class Recording {
 public:
  Recording() {
    text_ = snake::RecordingHeader(SNAKE_VERSION, kNoon, std::string(snake::kRecordsBlockSize, 0));
  }
  void Press(uint64_t unit, snake::KeyPress press) {
    text_ += lines_.Press(unit, press);
    last_ = unit;
  }
  // Presses one after another, `gap` units apart, from `gap` after the last.
  void Presses(std::initializer_list<snake::KeyPress> presses, uint64_t gap) {
    for (snake::KeyPress press : presses) Press(last_ + gap, press);
  }
  // Letters typed at once, as a quick typist's reach the window.
  void Text(uint64_t unit, const std::string& text) {
    for (char c : text) Press(unit, {static_cast<uint8_t>(c), 0});
  }
  uint64_t Last() const { return last_; }
  const std::string& TextSoFar() const { return text_; }

 private:
  snake::RecordingLines lines_;
  std::string text_;
  uint64_t last_ = 0;
};

// The menus up to the game, which stands waiting for its first key.
Recording ToTheGame() {
  Recording recording;
  recording.Press(1000000, kSpace);                                 // the intro's prompt
  recording.Presses({kDown, kEnter}, 100000);                       // OPTIONS
  recording.Presses({kDown, kDown, kDown, kDown, kEnter}, 100000);  // Very easy
  recording.Presses({kDown, kDown, kEnter}, 100000);                // Ok
  recording.Presses({kEnter}, 1000000);                             // NEW GAME
  return recording;
}

// The snake starts at (5, 5) heading right; the first key turns it down
// its column. Step n (from 1) ends at start + n steps; a key given during
// step n's wait turns step n + 1. Every 12th step goes right, the others
// down, until `until`.
void SteerRoundTheBoard(Recording& recording, uint64_t start, uint64_t until) {
  recording.Press(start, kDown);
  for (uint64_t n = 11; n < kMostSteps; n += 12) {
    const uint64_t right = start + n * kStep - kStep / 2;
    const uint64_t down = right + kStep;
    if (down >= until) break;
    recording.Press(right, kRight);
    recording.Press(down, kDown);
  }
}

snake::Script Parse(const std::string& text) {
  std::istringstream in(text);
  snake::Script script;
  std::string error;
  if (!snake::ParseScript(in, "full-board", "", script, error)) {
    std::fprintf(stderr, "seek_bench: %s\n", error.c_str());
    std::exit(1);
  }
  return script;
}

// Runs the recording in the current folder on a fresh empty table.
snake::ReplayOutcome Replay(const snake::Script& script, std::ostream* sounds) {
  std::ofstream(snake::kRecordsFile, std::ios::binary) << std::string(snake::kRecordsBlockSize, 0);
  fs::remove(snake::kBackupFile);
  return snake::RunReplay(script, kNoon, sounds);
}

// The unit of the first tone after `after`: the game's end.
std::optional<uint64_t> ToneAfter(const std::string& soundLog, uint64_t after) {
  std::istringstream in(soundLog);
  uint64_t unit;
  std::string what, hz;
  while (in >> unit >> what) {
    if (what == "sound") in >> hz;
    if (what == "sound" && unit > after) return unit;
  }
  return std::nullopt;
}

int16_t LengthOfRecord() {
  std::ifstream in(snake::kRecordsFile, std::ios::binary);
  const std::string block{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (block.size() < snake::kRecordsBlockSize) return 0;
  return static_cast<int16_t>(static_cast<uint8_t>(block[snake::kLengthAt]) |
                              static_cast<uint8_t>(block[snake::kLengthAt + 1]) << 8);
}

// The whole recording: steered until the board is full, then the name.
std::string FullBoard() {
  Recording steered = ToTheGame();
  const uint64_t start = steered.Last() + 1000000;
  SteerRoundTheBoard(steered, start, UINT64_MAX);
  std::ostringstream sounds;
  Replay(Parse(steered.TextSoFar()), &sounds);
  const std::optional<uint64_t> end = ToneAfter(sounds.str(), start);
  if (!end) {
    std::fprintf(stderr, "seek_bench: the game never ended\n");
    std::exit(1);
  }
  Recording recording = ToTheGame();
  SteerRoundTheBoard(recording, start, *end);
  recording.Text(*end + 300000, "Filler");
  recording.Presses({kEnter}, 100000);
  recording.Presses({kEsc}, 300000);
  return recording.TextSoFar();
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

std::string At(uint64_t unit) {
  const uint64_t seconds = unit * snake::kMicrosecondsPerUnit / 1000000;
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

// The watch in an offscreen window, sent to each of `seeks` in turn (a unit,
// or kWatchEnd); the time from each seek asked for to the watch standing
// there. The first is the time from the start to the watch standing at its
// beginning, `from`.
std::vector<double> Watch(const snake::Script& script, uint64_t from,
                          const std::vector<uint64_t>& seeks) {
  snake::SdlDevice screen;
  snake::WatchDevice* device = nullptr;
  std::vector<double> times;
  Clock::time_point asked = Clock::now();
  snake::WatchRecording(
      script, screen, {from, snake::kGameSpeed, true},
      [&](const snake::WatchState&) {
        times.push_back(Milliseconds(Clock::now() - asked));
        asked = Clock::now();
        if (times.size() > seeks.size())
          device->Control(snake::WatchControl::Leave);
        else
          device->SeekTo(seeks[times.size() - 1]);
      },
      [&](snake::WatchDevice& made) { device = &made; });
  return times;
}

void PrintFigures(const snake::Script& script) {
  std::ostringstream sounds;
  const snake::ReplayOutcome outcome = Replay(script, &sounds);
  const uint64_t length = outcome.endUnit;
  std::printf("the full board: %s of play, %zu presses, the record's length %d cells%s\n",
              At(length).c_str(), script.events.size(), LengthOfRecord(),
              outcome.stopped && outcome.exitCode == 0 ? "" : " [the game did not end with Esc]");

  // From the end back to each position, then forward to the end again.
  const std::vector<int> percents = {1, 10, 25, 50, 75, 90, 99};
  std::vector<uint64_t> seeks;
  for (int percent : percents) {
    seeks.push_back(length / 100 * static_cast<uint64_t>(percent));
    seeks.push_back(snake::kWatchEnd);
  }
  constexpr int kRounds = 3;
  std::vector<double> best(seeks.size() + 1, 1e9);
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<double> times = Watch(script, snake::kWatchEnd, seeks);
    for (size_t i = 0; i < times.size() && i < best.size(); ++i)
      best[i] = std::min(best[i], times[i]);
  }
  std::printf("\nin the window (SDL offscreen), the best of %d, in ms; goal: within 150 ms\n",
              kRounds);
  std::printf("| seek | to | ms |\n|---|---|---:|\n");
  std::printf("| the start of the watch: the length found, the end shown | %s | %.1f |\n",
              At(length).c_str(), best[0]);
  for (size_t i = 0; i < percents.size(); ++i) {
    std::printf("| back from the end: the game again from the start | %s (%d %%) | %.1f |\n",
                At(seeks[2 * i]).c_str(), percents[i], best[2 * i + 1]);
    std::printf("| forward from there to the end | %s | %.1f |\n", At(length).c_str(),
                best[2 * i + 2]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const fs::path here = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("snake-seek-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  fs::current_path(dir);
  int status = 0;
  if (argc == 3 && std::strcmp(argv[1], "--end") == 0) {
    std::ifstream in(here / argv[2]);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Watch(Parse(text), snake::kWatchEnd, {});
  } else if (argc == 1 || (argc == 3 && std::strcmp(argv[1], "--write") == 0)) {
    const std::string text = FullBoard();
    if (argc == 3) std::ofstream(here / argv[2]) << text;
    PrintFigures(Parse(text));
  } else {
    std::fprintf(stderr, "usage: seek_bench [--write FILE] | --end FILE\n");
    status = 64;
  }
  fs::current_path(here);
  fs::remove_all(dir);
  return status;
}
