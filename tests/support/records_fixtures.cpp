/*
 * Builds score entries and whole tables as raw bytes, runs code in a forked child or in this
 * process against a scripted device, and writes key scripts for short games. A script writer first
 * runs the game to learn where the food lies, then turns runs of steps into timed keys, so its
 * script holds just as long as the game puts the food in the same places each time. Direct runs
 * change state the whole process shares: the game's globals, the current folder and standard
 * output.
 */
#include "support/records_fixtures.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/stop.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/handover.h"
#include "program/program_state.h"
#include "program/settings.h"
#include "script/script_device.h"
#include "shell/program.h"
#include "support/stdout_capture.h"

namespace snake::testing {

namespace {

// The field is zeroed first so that equal texts give equal bytes, whatever was there before. Text
// over 19 characters is cut: 25 letters leave a length of 19.
void SetText(ShortText& field, const std::string& text) {
  std::memset(&field, 0, sizeof field);
  field.length = static_cast<uint8_t>(std::min<size_t>(text.size(), 19));
  std::memcpy(field.characters.data(), text.data(), field.length);
}

}  // namespace

RecordEntry MakeEntry(const std::string& nickname, int16_t points, int16_t length,
                      const std::string& level, const std::string& walls, uint8_t used) {
  RecordEntry entry;
  std::memset(&entry, 0, sizeof entry);
  SetText(entry.Nickname, nickname);
  SetText(entry.Walls, walls);
  SetText(entry.Level, level);
  entry.Points = points;
  entry.Length = length;
  entry.Used = used;
  return entry;
}

std::vector<uint8_t> BytesOf(const RecordEntry& entry) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&entry);
  return {bytes, bytes + sizeof entry};
}

// Entry k goes to byte 65 * k, so the third starts at 130. Entries past the tenth are dropped;
// missing ones stay zero, their used byte too.
std::vector<uint8_t> BlockOf(const std::vector<RecordEntry>& entries) {
  std::vector<uint8_t> block(650, 0);
  for (size_t k = 0; k < entries.size() && k < 10; ++k)
    std::memcpy(block.data() + 65 * k, &entries[k], 65);
  return block;
}

std::vector<uint8_t> TableOfPoints(const std::vector<int16_t>& points) {
  std::vector<RecordEntry> entries;
  for (size_t k = 0; k < points.size(); ++k)
    entries.push_back(MakeEntry("Player " + std::to_string(k + 1), points[k]));
  return BlockOf(entries);
}

// Ranks count from 1 and are not checked: rank must be 1 to 10 and the block a full 650 bytes.
RecordEntry EntryOf(const std::vector<uint8_t>& block, int rank) {
  RecordEntry entry;
  std::memcpy(&entry, block.data() + 65 * (rank - 1), 65);
  return entry;
}

std::vector<uint8_t> RandomBlock(std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> block(650);
  for (uint8_t& b : block) b = static_cast<uint8_t>(byte(random));
  // Mostly used entries, so that the walk down the ranks goes far.
  static constexpr uint8_t kUsedBytes[] = {1, 1, 1, 1, 1, 1, 0, 2, 255};
  std::uniform_int_distribution<int> used(0, std::size(kUsedBytes) - 1);
  for (size_t k = 0; k < 10; ++k) block[65 * k + 64] = kUsedBytes[used(random)];
  return block;
}

uint64_t InodeOf(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir))
    names.push_back(item.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ChildResult InChild(const std::function<int()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return {-1, "no pipe"};
  // Text still buffered at the fork would be copied into the child and turn up in its output as
  // well.
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    dup2(channel[1], STDOUT_FILENO);
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    std::fflush(stdout);
    // Leaves without running the exit handlers and static destructors copied from the test
    // program. _exit does not flush stdio, hence the fflush before it.
    _exit(code);
  }
  // While the parent held a writing end, read would not come to the end of the output. Reading
  // goes before waitpid because a child that fills the pipe waits for a reader.
  close(channel[1]);
  std::string output;
  char buffer[256];
  ssize_t n;
  while ((n = read(channel[0], buffer, sizeof buffer)) > 0)
    output.append(buffer, static_cast<size_t>(n));

  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), output};
}

bool OrdinaryUserExists() {
  return geteuid() != 0 || getpwnam("nobody") != nullptr;
}

// For root there is no way back, since the real, effective and saved ids all change; call it in a
// child such as InChild's.
bool BecomeOrdinaryUser() {
  if (geteuid() != 0) return true;
  const passwd* nobody = getpwnam("nobody");
  if (!nobody) return false;
  // Groups go first: once the user id has changed, the process may no longer change them.
  return setgroups(0, nullptr) == 0 &&
         setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0 &&
         setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0 && geteuid() != 0;
}

DirectOutcome RunDirect(const Scenario& scenario, const std::string& scriptText,
                        const std::function<void()>& prepare, const std::function<void()>& body) {
  std::istringstream in(scriptText);
  Script script;
  std::string error;
  if (!ParseScript(in, "direct", scenario.Dir(), script, error)) throw std::runtime_error(error);
  std::ostringstream sounds;
  ScriptDevice device(script, TimeOfDay{0, 0, 0, 0}, &sounds);
  UseDevice(device);
  ResetProgramState();
  ResetCanvas();
  OpenCanvas(true);
  BuildCellOrigins();
  ApplyStartUpSettings();
  Game.SnakeLength = 5;

  std::string previous = std::filesystem::current_path().string();
  std::filesystem::current_path(scenario.Dir());
  DirectOutcome outcome;
  StdoutCapture capture;
  // The three endings caught by type become fields of the outcome. Anything else is passed on to
  // the test, but standard output and the current folder are put back first.
  try {
    prepare();
    body();
  } catch (const ProgramStop& stop) {
    outcome.stopped = true;
    outcome.exitCode = stop.code;
  } catch (const ScriptEnded&) {
    outcome.scriptEnded = true;
  } catch (const MainMenuHandOver&) {
    outcome.handedOver = true;
  } catch (...) {
    capture.Finish();
    std::filesystem::current_path(previous);
    throw;
  }
  outcome.output = capture.Finish();
  std::filesystem::current_path(previous);
  outcome.soundLog = sounds.str();
  outcome.snapshots = device.Snapshots();
  return outcome;
}

namespace {

// Steering: a key, and how many steps the snake takes before the next one.
struct Run {
  Direction direction;
  int steps;
};

struct Vector {
  int column, row;
};

Vector VectorOf(Direction d) {
  switch (d) {
    case Direction::Right:
      return {1, 0};
    case Direction::Up:
      return {0, -1};
    case Direction::Down:
      return {0, 1};
    case Direction::Left:
      return {-1, 0};
  }
  return {0, 0};
}

const char* KeyOf(Direction d) {
  switch (d) {
    case Direction::Right:
      return "Right";
    case Direction::Up:
      return "Up";
    case Direction::Down:
      return "Down";
    case Direction::Left:
      return "Left";
  }
  return "";
}

Direction Opposite(Direction d) {
  switch (d) {
    case Direction::Right:
      return Direction::Left;
    case Direction::Up:
      return Direction::Down;
    case Direction::Down:
      return Direction::Up;
    case Direction::Left:
      return Direction::Right;
  }
  return d;
}

// The board wraps with the walls off.
Cell Moved(Cell cell, Vector v) {
  // Cells count from 1. Adding the board's size before the remainder keeps it from going negative:
  // left from column 1 gives (0 - 1 + BoardCols) % BoardCols + 1, the last column.
  return {static_cast<int16_t>((cell.column - 1 + v.column + BoardCols) % BoardCols + 1),
          static_cast<int16_t>((cell.row - 1 + v.row + BoardRows) % BoardRows + 1)};
}

constexpr int kStep = 3 * 1100;

// The script from the program's start to the first key of the game.
std::string ToGameStart() {
  return std::string(kToMainMenu) + "key Enter\nwait 1000000\n";
}

// The keys of the runs: the first one at once, each next one in the middle of
// the pause of the last step of the run before, so that every run takes
// exactly its steps. `after` comes in the middle of the last run's last pause.
std::string Steer(const std::vector<Run>& runs, const std::string& after = "") {
  // Runs of 3 and 2 steps, with something after, wait 3300 * 3 - 1650 = 8250 and then 6600: the
  // half step taken off once keeps every later key in mid-pause. With nothing after, no wait
  // follows the last key.
  std::string script;
  for (size_t k = 0; k < runs.size(); ++k) {
    script += std::string("key ") + KeyOf(runs[k].direction) + "\n";
    if (k + 1 < runs.size() || !after.empty())
      script += "wait " + std::to_string(kStep * runs[k].steps - (k == 0 ? kStep / 2 : 0)) + "\n";
  }
  return script + after;
}

Cell FoodOnTheBoard(Scenario& scenario) {
  scenario.Run(ToGameStart());
  return {Game.FoodCol, Game.FoodRow};
}

// The brown cell of a snapshot.
Cell FoodIn(const Snapshot& shot) {
  for (int row = 1; row <= BoardRows; ++row)
    for (int column = 1; column <= BoardCols; ++column)
      if (PixelAt(shot, 126 + 15 * column + 7, 86 + 15 * row + 7) == 6)
        return {static_cast<int16_t>(column), static_cast<int16_t>(row)};
  throw std::runtime_error("no food on the board");
}

}  // namespace

std::string ScriptOfOneFoodGame(Scenario& scenario) {
  const Cell food = FoodOnTheBoard(scenario);
  std::vector<Run> approach;
  // The head starts at column 5, row 5, with its body to the left. Rows are settled first, then
  // columns by going right and round the edge, so that no run turns straight back into the body:
  // food in column 3 takes BoardCols - 2 steps.
  if (food.row < 5) approach.push_back({Direction::Up, 5 - food.row});
  if (food.row > 5) approach.push_back({Direction::Down, food.row - 5});
  if (food.column != 5)
    approach.push_back({Direction::Right, (food.column - 5 + BoardCols) % BoardCols});

  // The snake's cells along the way, head first; the tail stays on the step
  // that eats.
  std::vector<Cell> body;
  for (int16_t column = 5; column >= 1; --column) body.push_back({column, 5});
  for (const Run& run : approach)
    for (int k = 0; k < run.steps; ++k) {
      body.insert(body.begin(), Moved(body.front(), VectorOf(run.direction)));
      if (!(body.front() == food)) body.pop_back();
    }

  // The second food appears once the first is eaten, so a run up to that step has to show where it
  // is.
  const std::string probe = ToGameStart() + Steer(approach, "shot probe.png\n");
  const Cell nextFood = FoodIn(scenario.Shot(scenario.Run(probe), "probe.png"));
  std::remove(scenario.PathOf("probe.png").c_str());

  // Turn aside, back and in again: the head meets the cell it came from,
  // now the fifth of the body. The side is one free of food and body, so that
  // nothing is eaten or bitten before.
  const Direction heading = approach.back().direction;
  const bool horizontal = heading == Direction::Right;
  const std::array<Direction, 2> sides = horizontal ? std::array{Direction::Up, Direction::Down}
                                                    : std::array{Direction::Left, Direction::Right};
  for (Direction side : sides) {
    Cell aside = Moved(food, VectorOf(side));
    Cell back = Moved(aside, VectorOf(Opposite(heading)));
    auto clear = [&](Cell cell) {
      return !(cell == nextFood) && std::find(body.begin(), body.end(), cell) == body.end();
    };
    if (!clear(aside) || !clear(back)) continue;
    // With food at (8, 5) reached going right and the side Up, the head goes to (8, 4), (7, 4) and
    // (7, 5), the cell it left to eat.
    std::vector<Run> runs = approach;
    runs.push_back({side, 1});
    runs.push_back({Opposite(heading), 1});
    runs.push_back({Opposite(side), 1});
    return ToGameStart() + Steer(runs);
  }
  throw std::runtime_error("no room to turn round after the food");
}

std::string ScriptOfEmptyGame(Scenario& scenario) {
  const Cell food = FoodOnTheBoard(scenario);
  // Up, left and down passes (5, 4) and (4, 4) and bites at (4, 5), which is still body at a
  // length of five. Food in either of the first two would be eaten, so the loop then goes below.
  const bool foodAbove = (food == Cell{5, 4}) || (food == Cell{4, 4});
  const Direction side = foodAbove ? Direction::Down : Direction::Up;
  return ToGameStart() + Steer({{side, 1}, {Direction::Left, 1}, {Opposite(side), 1}});
}

}  // namespace snake::testing
