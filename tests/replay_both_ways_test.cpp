// A replay that nothing looks at draws nothing, as the hall's proofs and the
// replay benchmark run: it must end exactly as the same replay drawn does.
// Scenario::Run replays every script of the tests both ways; here are the
// project's own scripts and recordings, a few hundred random sessions, and
// snake-replay's choice of the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "pc/canvas.h"
#include "support/both_ways.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake {
namespace {

namespace fs = std::filesystem;
using testing::CanRunApart;
using testing::Scenario;

// Replays the script both ways (Scenario::Run compares them) in a folder of
// its own, from the records table it carries or else `records`.
void ReplayBothWays(const std::string& text, const std::vector<uint8_t>& records,
                    TimeOfDay clock = {0, 0, 0, 0}) {
  Scenario scenario(false);
  std::istringstream in(text);
  Script script;
  std::string error;
  ASSERT_TRUE(ParseScript(in, "script", scenario.Dir(), script, error)) << error;
  scenario.WriteFile("records.txt", script.records ? std::vector<uint8_t>(script.records->begin(),
                                                                          script.records->end())
                                                   : records);
  ASSERT_TRUE(CanRunApart(scenario.Dir()));
  scenario.Run(text, script.clock.value_or(clock));
}

std::string TextOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ReplayBothWays, TheProjectsScriptsAndRecordingsEndTheSameUndrawn) {
  const fs::path source(SNAKE_SOURCE_DIR);
  std::vector<fs::path> scripts{source / "tests" / "hall" / "record-game.txt"};
  for (const char* folder : {"docs/screens", "docs/movies"})
    for (const fs::directory_entry& entry : fs::directory_iterator(source / folder))
      if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  ASSERT_GE(scripts.size(), 10u);
  for (const fs::path& path : scripts) {
    SCOPED_TRACE(path.string());
    ReplayBothWays(TextOf(path), testing::EmptyRecords());
  }
}

// A session of random keys at random times: the start-up's intro, then
// things to do from the main menu (which has its first item lit each time
// it is entered afresh), each with random variations and now and then a
// stray key: games that end in a bite (and in a record, on a table that any
// score beats), the options, the animation, the about screen, the clearing
// of the records, names typed, the local menu, and once in a while a break
// or the way out.
std::string RandomSession(std::mt19937& random) {
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text;
  uint64_t units = 0;
  const auto wait = [&](int least, int spread) {
    const int pause = least + below(spread);
    units += static_cast<uint64_t>(pause);
    text += "wait " + std::to_string(pause) + "\n";
  };
  const auto key = [&](const std::string& name) { text += "key " + name + "\n"; };
  const auto menuItem = [&](int item) {
    for (int k = 1; k < item; ++k) key("Down");
    key("Enter");
  };
  static const char* const kStrays[] = {"Space", "Up", "Down", "Left", "Right", "Enter",    "Tab",
                                        "F1",    "H",  "P",    "Y",    "N",     "byte 0x8D"};
  wait(0, 2000000);
  key("Space");
  while (units < 4000000) {
    wait(0, below(2) ? 3000 : 200000);
    switch (below(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4: {  // a game, steered, then a bite
        menuItem(1);
        wait(10000, 60000);
        key(below(4) ? "Right" : "Down");
        for (int turn = below(6); turn > 0; --turn) {
          wait(1000, 40000);
          key(kStrays[1 + below(4)]);
        }
        if (below(4) == 0) {  // the local menu: continue, options or leave
          key("Esc");
          wait(0, 5000);
          for (int move = below(3); move > 0; --move) key("Down");
          key(below(3) ? "Enter" : "Ctrl+U");
          wait(0, 60000);
          key("Right");
        }
        for (const char* turn : {"Down", "Left", "Up"}) {
          wait(1000, 3000);
          key(turn);
        }
        wait(100000, 200000);
        if (below(2)) {
          text += below(2) ? "text Ann\n" : "text Bo b\n";
          if (below(2)) key(below(2) ? "Backspace" : "Ctrl+A");
          if (below(3) == 0) key(below(2) ? "Ctrl+D" : "Ctrl+F");
          key("Enter");
        }
        wait(0, 100000);
        key("Space");
        break;
      }
      case 5:
      case 6:
      case 7: {  // the options: a level or the walls, then Ok (up past the first)
        menuItem(2);
        wait(50000, 100000);
        const int item = 1 + below(6);
        for (int move = 1; move < item; ++move) key("Down");
        key("Enter");
        wait(0, 20000);
        if (below(5) == 0) {
          key("Ctrl+U");
          break;
        }
        for (int move = 0; move < item; ++move) key("Up");
        key("Enter");
        break;
      }
      case 8:
      case 9:
        menuItem(3);
        wait(0, 2000000);
        key("Space");
        break;
      case 10:
      case 11:
        menuItem(5);
        wait(0, 1000000);
        key("Space");
        break;
      case 12:
        menuItem(4);
        wait(0, 100000);
        key(below(3) ? "Y" : "N");
        break;
      case 13:
        if (below(10) == 0) key(below(2) ? "Esc" : "Break");
        break;
      default:
        key(kStrays[below(static_cast<int>(std::size(kStrays)))]);
        break;
    }
  }
  return text;
}

// The table a random session begins from: empty, full of high scores, with
// scores below nothing (so that any game is a record), or noise.
std::vector<uint8_t> RandomTable(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return testing::EmptyRecords();
    case 1:
      return testing::TableOfPoints({900, 800, 700, 600, 500, 400, 300, 200, 100, 50});
    case 2:
      return testing::TableOfPoints({40, 30, 20, -1, -2, -3, -4, -5, -6, -7});
    default:
      return testing::RandomBlock(random);
  }
}

TEST(ReplayBothWays, RandomSessionsEndTheSameUndrawn) {
  for (unsigned seed = 0; seed < 300; ++seed) {
    std::mt19937 random(seed);
    const std::vector<uint8_t> table = RandomTable(random);
    const std::string session = RandomSession(random);
    const TimeOfDay clock{static_cast<int>(random() % 24), static_cast<int>(random() % 60),
                          static_cast<int>(random() % 60), static_cast<int>(random() % 100)};
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + session);
    ReplayBothWays(session, table, clock);
    if (::testing::Test::HasFailure()) return;
  }
}

// snake-replay draws only when something looks at the canvas: a --final,
// a --gif or a shot. The hall proves a recording with none of them.
TEST(ReplayBothWays, SnakeReplayDrawsOnlyWhatIsLookedAt) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool drawn;
  };
  const Case cases[] = {
      {"the hall's proof", {"--dir", ".", "menu.txt"}, false},
      {"a sound log", {"--sound-log", "s.log", "menu.txt"}, false},
      {"the last picture", {"--final", "f.png", "menu.txt"}, true},
      {"an animation", {"--gif", "g.gif", "menu.txt"}, true},
      {"a shot", {"shot.txt"}, true},
  };
  for (const Case& c : cases) {
    Scenario scenario;
    const auto write = [&](const char* name, const std::string& text) {
      scenario.WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
    };
    write("menu.txt", testing::kToMainMenu);
    write("shot.txt", std::string(testing::kToMainMenu) + "shot s.png\n");
    const fs::path previous = fs::current_path();
    fs::current_path(scenario.Dir());
    EXPECT_EQ(RunReplayCommand(c.arguments), 0) << c.what;
    fs::current_path(previous);
    EXPECT_EQ(TheCanvas.painted, c.drawn) << c.what;
    const bool blank = std::all_of(TheCanvas.pixels.begin(), TheCanvas.pixels.end(),
                                   [](uint8_t pixel) { return pixel == 0; });
    EXPECT_EQ(blank, !c.drawn) << c.what;
  }
}

}  // namespace
}  // namespace snake
