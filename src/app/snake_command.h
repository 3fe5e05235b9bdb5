// snake's command line: play, play recorded, play in the player's own
// folders, watch a recording, or say how.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/watch_controls.h"

namespace snake {

struct SnakeCommand {
  enum class Action { Play, Watch, Help, Version };
  Action action = Action::Play;
  std::string record;  // --record FILE
  bool user = false;   // --user
  // --watch FILE: empty with --user, for the newest game kept.
  std::string watch;
  uint64_t from = 0;       // --from TIME, in units
  int speed = kGameSpeed;  // --speed X
  bool paused = false;     // --paused
};

// How many games `--user` keeps in the games folder, the newest.
constexpr size_t kGamesKept = SNAKE_GAMES_KEPT;

// The usage, for a usage error; and the whole help, which --help prints.
extern const char kSnakeUsage[];
std::string SnakeHelp();

// False, with the message, on a usage error.
bool ParseSnakeCommand(const std::vector<std::string>& arguments, SnakeCommand& command,
                       std::string& error);

// The path a file would be written at: links followed (also one that
// dangles), the folder resolved, so that two names of one place are equal.
std::string WherePathGoes(const std::string& path);

// Why the recording must not be made at `recording`: when it would take the
// place of the records file or its backup in the current folder, by name or
// as the same file (device and inode). Nothing when it may be made.
std::optional<std::string> RecordingClash(const std::string& recording);

}  // namespace snake
