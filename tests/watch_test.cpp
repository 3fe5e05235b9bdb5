// Watching a recording in the window (on SDL's offscreen driver, so without
// a display): wherever the watch stands paused, whether it began there or
// went forward or back to it, the canvas is the one that snake-replay's
// `shot` at that unit takes; at the end it is snake-replay's last picture.
// The watch runs on the recording's own table, and leaves the folder it was
// started in, its records file and the home folder as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/watch_run.h"
#include "files/base64.h"
#include "files/recording_reader.h"
#include "pc/canvas.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"
#include "window/sdl_device.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

// A game on a table that has Ann in it: the intro, NEW GAME, the snake
// steered onto its food and round into its own body, a record typed as
// "Tester", the main menu a long while, Esc. Each line at its unit.
struct Line {
  uint64_t unit;
  std::string text;
};
const std::vector<Line> kGame = {
    {400000, "key Enter"},  {800000, "key Enter"}, {1200000, "key Right"}, {1201650, "key Down"},
    {1861650, "key Right"}, {1864950, "key Up"},   {1868250, "key Left"},  {2268250, "text Tester"},
    {2368250, "key Enter"}, {3168250, "key Esc"},
};
// Its clock line, which places the food.
constexpr TimeOfDay kClock{10, 0, 0, 0};
constexpr uint64_t kInTheGame = 1530000;
constexpr uint64_t kAtTheNameEntry = 2300000;
constexpr uint64_t kOnTheMenu = 2700000;
constexpr uint64_t kLateOnTheMenu = 3100000;

std::vector<uint8_t> AnnsTable() {
  return BlockOf({MakeEntry("Ann", 4)});
}

// The recording, with a `shot` at each of the units in `shots`.
std::string ScriptOf(const std::set<uint64_t>& shots) {
  const std::vector<uint8_t> table = AnnsTable();
  std::string text =
      "clock 10:00:00.00\nrecords " + EncodeBase64(std::string(table.begin(), table.end())) + "\n";
  std::vector<Line> lines = kGame;
  for (uint64_t unit : shots) lines.push_back({unit, "shot at-" + std::to_string(unit) + ".png"});
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.unit < b.unit; });
  uint64_t unit = 0;
  for (const Line& line : lines) {
    if (line.unit > unit) text += "wait " + std::to_string(line.unit - unit) + "\n";
    unit = line.unit;
    text += line.text + "\n";
  }
  return text;
}

Script Parsed(const std::string& text) {
  std::istringstream in(text);
  Script script;
  std::string error;
  EXPECT_TRUE(ParseScript(in, "game.txt", "", script, error)) << error;
  return script;
}

SDL_Event KeyDown(SDL_Keycode key, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = scancode;
  return event;
}

const SDL_Event kRight = KeyDown(SDLK_RIGHT, SDL_SCANCODE_RIGHT);
const SDL_Event kLeft = KeyDown(SDLK_LEFT, SDL_SCANCODE_LEFT);
const SDL_Event kPageDown = KeyDown(SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN);
const SDL_Event kHome = KeyDown(SDLK_HOME, SDL_SCANCODE_HOME);
const SDL_Event kEnd = KeyDown(SDLK_END, SDL_SCANCODE_END);
const SDL_Event kEscape = KeyDown(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);

// Where the watch stood each time it stood still, and what it showed.
struct Stand {
  WatchState state;
  std::vector<uint8_t> pixels;
};

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const char* name : {"HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // The watch from `start`, paused: each time it stands still the view
  // takes its picture and types the next key (the last one leaves).
  std::vector<Stand> Watch(const std::string& recording, WatchStart start,
                           const std::vector<SDL_Event>& keys) {
    start.paused = true;
    SdlDevice device;
    std::vector<Stand> stands;
    const Script script = Parsed(recording);
    const int code = WatchRecording(script, device, start, [&](const WatchState& state) {
      stands.push_back({state, {TheCanvas.pixels.begin(), TheCanvas.pixels.end()}});
      SDL_Event key = stands.size() <= keys.size() ? keys[stands.size() - 1] : kEscape;
      SDL_PushEvent(&key);
    });
    EXPECT_EQ(code, 0);
    return stands;
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(WatchTest, WhereverItStandsItShowsTheReplaysPicture) {
  constexpr uint64_t k10s = 333334, k60s = 2000000;
  struct Case {
    const char* what;
    uint64_t from;
    std::vector<SDL_Event> keys;
    std::vector<uint64_t> stands;  // kWatchEnd: the end
  };
  const Case cases[] = {
      {"begun in a game", kInTheGame, {}, {kInTheGame}},
      {"begun at the name entry", kAtTheNameEntry, {}, {kAtTheNameEntry}},
      {"begun on the menu after the record", kOnTheMenu, {}, {kOnTheMenu}},
      {"forward 10 s from where it stands", kInTheGame, {kRight}, {kInTheGame, kInTheGame + k10s}},
      {"forward 60 s from the main menu into the name entry",
       kAtTheNameEntry - k60s,
       {kPageDown},
       {kAtTheNameEntry - k60s, kAtTheNameEntry}},
      {"forward 60 s past the end is the end",
       kAtTheNameEntry,
       {kPageDown},
       {kAtTheNameEntry, kWatchEnd}},
      {"back 10 s into the name entry, run again from the start",
       kOnTheMenu,
       {kLeft},
       {kOnTheMenu, kOnTheMenu - k10s}},
      {"back 10 s within the menu's wait for a key",
       kLateOnTheMenu,
       {kLeft},
       {kLateOnTheMenu, kLateOnTheMenu - k10s}},
      {"to the start and to the end",
       kAtTheNameEntry,
       {kHome, kEnd},
       {kAtTheNameEntry, 0, kWatchEnd}},
      {"begun past the end", UINT64_MAX - 1, {}, {kWatchEnd}},
  };
  std::set<uint64_t> units;
  for (const Case& c : cases)
    for (uint64_t unit : c.stands)
      if (unit != kWatchEnd) units.insert(unit);

  Scenario replay;
  replay.WriteFile("records.txt", AnnsTable());
  const ReplayOutcome outcome = replay.Run(ScriptOf(units), kClock);
  ASSERT_TRUE(outcome.stopped) << "the game leaves with Esc";
  const std::vector<uint8_t> last(TheCanvas.pixels.begin(), TheCanvas.pixels.end());
  std::map<uint64_t, std::vector<uint8_t>> shots;
  for (const Snapshot& shot : outcome.snapshots) shots[shot.unit] = shot.pixels;
  ASSERT_EQ(shots.size(), units.size());

  // The folder the watch starts in has a table of its own, the home and the
  // temporary files' folder are empty.
  Scenario here;
  const std::vector<uint8_t> ours = TableOfPoints({90, 80, 70, 60, 50, 40, 30, 20, 10, 5});
  here.WriteFile("records.txt", ours);
  fs::create_directory(here.PathOf("home"));
  fs::create_directory(here.PathOf("tmp"));
  setenv("HOME", here.PathOf("home").c_str(), 1);
  setenv("TMPDIR", here.PathOf("tmp").c_str(), 1);
  fs::current_path(here.Dir());

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Stand> stands = Watch(ScriptOf({}), {c.from}, c.keys);
    ASSERT_EQ(stands.size(), c.stands.size());
    for (size_t i = 0; i < stands.size(); ++i) {
      SCOPED_TRACE("stand " + std::to_string(i));
      const bool end = c.stands[i] == kWatchEnd;
      EXPECT_EQ(stands[i].state.ended, end);
      EXPECT_TRUE(stands[i].state.paused || end);
      EXPECT_EQ(stands[i].state.length, outcome.endUnit);
      EXPECT_EQ(stands[i].state.position, end ? outcome.endUnit : c.stands[i]);
      EXPECT_TRUE(stands[i].pixels == (end ? last : shots[c.stands[i]]));
    }
    EXPECT_EQ(fs::current_path(), fs::path(here.Dir()));
    EXPECT_EQ(here.ReadFile("records.txt"), ours);
    EXPECT_EQ(NamesIn(here.Dir()), (std::vector<std::string>{"home", "records.txt", "tmp"}));
    EXPECT_TRUE(fs::is_empty(here.PathOf("home")));
    EXPECT_TRUE(fs::is_empty(here.PathOf("tmp"))) << "the scratch folder is gone";
  }
}

}  // namespace
}  // namespace snake::testing
