/*
 * Turns the arguments of snake into one SnakeCommand, and tells whether a recording would land on
 * the records. ParseSnakeCommand reads from left to right, leaves the options that only watching
 * takes to ParseWatchOption, and lets CheckCombination judge the whole at the end, since options
 * may come in any order. A false result comes with its reason in `error`. RecordingClash stands
 * apart from the parsing: it asks the file system, through SameFile and WherePathGoes, and its
 * answer holds for the current folder.
 */
#include "app/snake_command.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/path_parts.h"
#include "files/records_format.h"

namespace snake {

namespace {

// Device and inode numbers find one file under two names, hard links included, but only when both
// exist. Otherwise the places the paths lead to are compared, which catches a link to a records
// file that is yet to be made.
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
    "       snake --watch FILE [--from TIME] [--speed X] [--paused]\n"
    "       snake --user --watch [--from TIME] [--speed X] [--paused]\n"
    "       snake --help | --version\n";

// File names and the number of games kept come from their constants. The speeds, time forms and
// exit codes are written out and must be changed by hand along with the code.
std::string SnakeHelp() {
  return std::string(kSnakeUsage) +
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
         "  --watch FILE   watch the recording FILE in the window at the game's own pace,\n"
         "                 on its own table in a folder of its own; with --user and no\n"
         "                 FILE, the newest game kept\n"
         "  --from TIME    begin at TIME on the recording's clock: seconds (95.5), MM:SS\n"
         "                 or HH:MM:SS\n"
         "  --speed X      0.25, 0.5, 1 (the game's own, with its tones), 2, 4, 8 or 16\n"
         "  --paused       begin paused\n"
         "  --help         print this and stop\n"
         "  --version      print the version and stop\n"
         "\n"
         "Watching: Space pauses and plays, Left and Right go back and forward 10 s,\n"
         "Page Up and Page Down 60 s, Up and Down change the speed, Home goes to the\n"
         "start, End to the end, Esc or closing the window leaves.\n"
         "\n"
         "Exit codes: 0 the game (or the watching) was left, 1 no display, 2-5 and\n"
         "100-101 a records file could not be read or written, 64 a usage error (a\n"
         "recording to watch that cannot be read among them), 74 a recording or a\n"
         "player's folder could not be written, 255 Ctrl+Break, the window closed or a\n"
         "signal.\n";
}

namespace {

// The options that only watching takes. Nothing when `arguments[i]` is
// none of them; else whether its value is understood (`error` says why not),
// with `i` moved past it.
std::optional<bool> ParseWatchOption(const std::vector<std::string>& arguments, size_t& i,
                                     SnakeCommand& command, std::string& error) {
  // The reference is bound to the element and not to `i`, so after ++i below it still names the
  // option, which the test for --from relies on.
  const std::string& argument = arguments[i];
  if (argument == "--paused") {
    command.paused = true;
    return true;
  }
  if (argument != "--from" && argument != "--speed") return std::nullopt;
  const std::string value = i + 1 < arguments.size() ? arguments[++i] : "";
  if (argument == "--from") {
    const std::optional<uint64_t> from = ParseWatchTime(value);
    if (!from) error = "--from needs a time: seconds (95.5), MM:SS or HH:MM:SS";
    command.from = from.value_or(0);
    return from.has_value();
  }
  const std::optional<int> speed = ParseWatchSpeed(value);
  if (!speed) error = "--speed takes 0.25, 0.5, 1, 2, 4, 8 or 16";
  command.speed = speed.value_or(kGameSpeed);
  return speed.has_value();
}

// What goes together and what does not, once every argument is read.
bool CheckCombination(const SnakeCommand& command, bool recordGiven, bool watchGiven,
                      bool watchOptions, std::string& error) {
  if (recordGiven && command.user) {
    error = "--user records every game itself; --record goes without it";
    return false;
  }
  if (!watchGiven) {
    if (watchOptions) error = "--from, --speed and --paused go with --watch";
    return !watchOptions;
  }
  // A later message replaces an earlier one: --watch --record F without --user ends with the
  // complaint about the missing recording.
  if (recordGiven) error = "--watch records nothing; --record goes without it";
  if (command.watch.empty() && !command.user)
    error = "--watch needs a recording (or --user, for the newest game kept)";
  if (!command.watch.empty() && command.user)
    error = "--user --watch watches the newest game kept; a FILE goes without --user";
  // An empty `error` is the verdict here, so the caller must pass it in empty.
  return error.empty();
}

}  // namespace

bool ParseSnakeCommand(const std::vector<std::string>& arguments, SnakeCommand& command,
                       std::string& error) {
  command = SnakeCommand();
  // These keep what was typed where the command cannot: an empty `watch` may still mean that
  // --watch was given, and --from 0 leaves the same value as no --from.
  bool recordGiven = false, watchGiven = false, watchOptions = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "--version") {
      // Drops what was read so far and ignores the rest, so no combination is checked. An error
      // further left still wins: --bad --help is an unknown option.
      command = SnakeCommand();
      command.action =
          argument == "--help" ? SnakeCommand::Action::Help : SnakeCommand::Action::Version;
      return true;
    }
    // The condition asks whether the argument was a watch option at all; the bool inside says
    // whether its value was understood.
    if (const std::optional<bool> understood = ParseWatchOption(arguments, i, command, error)) {
      if (!*understood) return false;
      watchOptions = true;
      continue;
    }
    if (argument == "--record") {
      if (recordGiven) {
        error = "one --record only";
        return false;
      }
      // Any name that is not empty will do, even one with a leading dash: --record --help records
      // into a file named --help.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        error = "--record needs a file name";
        return false;
      }
      command.record = arguments[++i];
      recordGiven = true;
    } else if (argument == "--watch") {
      // The FILE is optional, so `watch` may stay empty, as in --user --watch --paused. A
      // recording whose name begins with a dash has to be given as ./-name.
      if (watchGiven) {
        error = "one --watch only";
        return false;
      }
      // Its FILE is the next argument unless that is an option.
      if (i + 1 < arguments.size() && !arguments[i + 1].empty() && arguments[i + 1][0] != '-')
        command.watch = arguments[++i];
      watchGiven = true;
      command.action = SnakeCommand::Action::Watch;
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
  return CheckCombination(command, recordGiven, watchGiven, watchOptions, error);
}

std::string WherePathGoes(const std::string& path) {
  std::string target = path;
  char link[PATH_MAX];
  // As far as links lead, as the safe write follows them.
  for (int hop = 0; hop < 40; ++hop) {
    // readlink writes no closing zero, so the length makes the string. It fails on what is no link
    // or does not exist, which ends the walk; a result that fills the buffer may be cut short and
    // ends it too.
    const ssize_t length = readlink(target.c_str(), link, sizeof link);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof link) break;
    const std::string next(link, static_cast<size_t>(length));
    // A relative link counts from the folder it lies in: a/link holding ../b/f leads to a/../b/f.
    target = next[0] == '/' ? next : FolderOf(target) + "/" + next;
  }
  // Only the folder is resolved, because the file itself may not exist yet. Without a folder to
  // resolve, the path is returned as far as the links led.
  char* folder = realpath(FolderOf(target).c_str(), nullptr);
  if (folder == nullptr) return target;
  // The root already ends in a slash, so none is added: / and f give /f, while /home and f give
  // /home/f.
  std::string where = std::string(folder) + (folder[1] ? "/" : "") + NameOf(target);
  free(folder);
  return where;
}

std::optional<std::string> RecordingClash(const std::string& recording) {
  // The backup is guarded like the table itself.
  for (const char* records : {kRecordsFile, kBackupFile})
    if (SameFile(recording, records))
      return "--record " + recording + " would write over " + records +
             ": a recording never takes the place of the records";
  return std::nullopt;
}

}  // namespace snake
