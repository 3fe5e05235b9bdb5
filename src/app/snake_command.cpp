#include "app/snake_command.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/path_parts.h"
#include "files/records_format.h"

namespace snake {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  if (stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
      first.st_dev == second.st_dev && first.st_ino == second.st_ino)
    return true;
  return WherePathGoes(a) == WherePathGoes(b);
}

}  // namespace

const char kSnakeUsage[] =
    "usage: snake [--record FILE | --user]\n"
    "       snake --help | --version\n";

std::string SnakeHelp() {
  return std::string() +
         "usage: snake [--record FILE | --user]\n"
         "       snake --help | --version\n"
         "\n"
         "Snake in a window, with the records table " +
         kRecordsFile + " (and its backup\n" + kBackupFile +
         ") in the current folder.\n"
         "\n"
         "  --record FILE  also write the game into FILE as it is played, a script that\n"
         "                 snake-replay plays back exactly\n"
         "  --user         play in the player's own folders, as the desktop entry does:\n"
         "                 the records in $XDG_DATA_HOME/snake (~/.local/share/snake),\n"
         "                 made with an empty table on the first run, and every game\n"
         "                 recorded into a new file in $XDG_STATE_HOME/snake/games\n"
         "                 (~/.local/state/snake/games), of which the newest " +
         std::to_string(kGamesKept) +
         " are kept\n"
         "  --help         print this and stop\n"
         "  --version      print the version and stop\n"
         "\n"
         "Exit codes: 0 the game was left, 1 no display, 2-5 and 100-101 a records file\n"
         "could not be read or written, 64 a usage error, 74 a recording or a player's\n"
         "folder could not be written, 255 Ctrl+Break, the window closed or a signal.\n";
}

bool ParseSnakeCommand(const std::vector<std::string>& arguments, SnakeCommand& command,
                       std::string& error) {
  command = SnakeCommand();
  bool recordGiven = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "--version") {
      command = SnakeCommand();
      command.action =
          argument == "--help" ? SnakeCommand::Action::Help : SnakeCommand::Action::Version;
      return true;
    }
    if (argument == "--record") {
      if (recordGiven) {
        error = "one --record only";
        return false;
      }
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = "--record needs a file name";
        return false;
      }
      command.record = arguments[++i];
      recordGiven = true;
    } else if (argument == "--user") {
      command.user = true;
    } else if (!argument.empty() && argument[0] == '-') {
      error = "unknown option " + argument;
      return false;
    } else {
      error = "no argument is taken but the options' own: " + argument;
      return false;
    }
  }
  if (recordGiven && command.user) {
    error = "--user records every game itself; --record goes without it";
    return false;
  }
  return true;
}

std::string WherePathGoes(const std::string& path) {
  std::string target = path;
  char link[PATH_MAX];
  // As far as links lead, as the safe write follows them.
  for (int hop = 0; hop < 40; ++hop) {
    const ssize_t length = readlink(target.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof link) break;
    const std::string next(link, static_cast<size_t>(length));
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  char* folder = realpath(FolderOf(target).c_str(), nullptr);
  if (folder == nullptr) return target;
  std::string where = std::string(folder) + (folder[1] ? "/" : "") + NameOf(target);
  free(folder);
  return where;
}

std::optional<std::string> RecordingClash(const std::string& recording) {
  for (const char* records : {kRecordsFile, kBackupFile})
    if (SameFile(recording, records))
      return "--record " + recording + " would write over " + records +
             ": a recording never takes the place of the records";
  return std::nullopt;
}

}  // namespace snake
