#include <errno.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/game_files.h"
#include "app/game_icon.h"
#include "app/player_folders.h"
#include "app/snake_command.h"
#include "app/watch_run.h"
#include "files/file_kind.h"
#include "files/key_recorder.h"
#include "files/path_parts.h"
#include "files/recording.h"
#include "files/recording_reader.h"
#include "files/records_format.h"
#include "pc/console.h"
#include "shell/program.h"
#include "window/sdl_device.h"
#include "window/sdl_video_drivers.h"

namespace {

int CannotWrite(const std::string& why) {
  std::fprintf(stderr, "snake: %s\n", why.c_str());
  return EX_IOERR;
}

// The game is written into `path` as it is played, beginning from the table
// in the current folder; a non-zero exit code when it cannot be.
int StartRecording(snake::KeyRecorder& recorder, const std::string& path, snake::TimeOfDay start,
                   bool replace) {
  if (recorder.Start(path, SNAKE_VERSION, start, snake::TableToRecord(snake::kRecordsFile),
                     replace))
    return 0;
  const int error = errno;
  return CannotWrite("cannot record to " + path + ": " + snake::WhyNotMade(path, error));
}

// The player's own folders: the game runs in the records folder, which gets
// an empty table on the first run, and records into a new file in the games
// folder, of which the newest are kept once it is whole. A non-zero exit
// code when it cannot.
int StartPlayersGame(const snake::PlayerFolders& folders, snake::KeyRecorder& recorder,
                     snake::TimeOfDay start) {
  std::string why;
  if (!snake::MakeFolder(folders.records, why) || !snake::MakeFolder(folders.games, why))
    return CannotWrite(why);
  if (chdir(folders.records.c_str()) != 0)
    return CannotWrite("cannot enter " + folders.records + ": " + std::strerror(errno));
  if (!snake::GiveEmptyTable(snake::kRecordsFile, why)) return CannotWrite(why);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string game = snake::NextGameFile(folders.games, local, static_cast<long>(getpid()));
  recorder.AfterWhole([games = folders.games, name = snake::NameOf(game)] {
    snake::RemoveOldGames(games, snake::kGamesKept, name);
  });
  // A game file is new: it never takes the place of another.
  return StartRecording(recorder, game, start, false);
}

// What `--user --watch` watches: the newest game in the player's games
// folder, found without making anything. Empty, with a message, when there
// is none.
std::string NewestGameKept() {
  std::string why;
  const std::optional<snake::PlayerFolders> folders =
      snake::FindPlayerFolders([](const char* name) { return std::getenv(name); }, why);
  if (!folders) {
    std::fprintf(stderr, "snake: --user: %s\n", why.c_str());
    return "";
  }
  const std::optional<std::string> newest = snake::NewestGameIn(folders->games);
  if (!newest) {
    std::fprintf(stderr, "snake: --user --watch: no game is kept in %s\n", folders->games.c_str());
    return "";
  }
  return *newest;
}

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) ? buffer.data() : ".";
}

// `snake --watch`: the recording is read whole before the window opens, and
// refused as snake-replay refuses it.
int Watch(const snake::SnakeCommand& command) {
  const std::string path = command.user ? NewestGameKept() : command.watch;
  if (path.empty()) return EX_USAGE;
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "snake: %s: cannot be read\n", path.c_str());
    return EX_USAGE;
  }
  snake::Script script;
  std::string error;
  if (!snake::ParseScript(file, path, "", script, error)) {
    std::fprintf(stderr, "snake: %s\n", error.c_str());
    return EX_USAGE;
  }
  snake::UnsetEmptyVideoDriver();
  snake::SdlDevice device;
  const std::string name = snake::NameOf(path);
  const std::string program = "Snake " SNAKE_VERSION;
  snake::IconPicture icon = snake::DrawGameIcon(snake::kWindowIconSide);
  device.SetWindowLook(name + " - " + program, std::move(icon.pixels), icon.side);
  // The game runs in a folder of its own, which goes: F12 saves here.
  device.SetPicturesFallback(CurrentFolder());
  const snake::WatchStart start{command.from, command.speed, command.paused};
  return snake::WatchRecording(script, device, start, [&](const snake::WatchState& state) {
    device.SetTitle(snake::WatchTitle(name, state) + " - " + program);
  });
}

}  // namespace

// `snake` plays; `snake --record FILE` also writes the session as a script
// that snake-replay plays back exactly; `snake --user` plays in the player's
// own folders and keeps every game; `snake --watch FILE` plays a recording
// back in the window.
int main(int argc, char** argv) {
  snake::SnakeCommand command;
  std::string error;
  if (!snake::ParseSnakeCommand(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
    std::fprintf(stderr, "snake: %s\n%s", error.c_str(), snake::kSnakeUsage);
    return EX_USAGE;
  }
  if (command.action == snake::SnakeCommand::Action::Help) {
    std::fputs(snake::SnakeHelp().c_str(), stdout);
    return 0;
  }
  if (command.action == snake::SnakeCommand::Action::Version) {
    std::printf("snake %s\n", SNAKE_VERSION);
    return 0;
  }
  if (command.action == snake::SnakeCommand::Action::Watch) return Watch(command);

  std::optional<snake::PlayerFolders> folders;
  if (command.user) {
    folders = snake::FindPlayerFolders([](const char* name) { return std::getenv(name); }, error);
    if (!folders) {
      std::fprintf(stderr, "snake: --user: %s\n", error.c_str());
      return EX_USAGE;
    }
  } else if (!command.record.empty()) {
    if (const std::optional<std::string> clash = snake::RecordingClash(command.record)) {
      std::fprintf(stderr, "snake: %s\n", clash->c_str());
      return EX_USAGE;
    }
    // What is not a file there is refused before a window opens for nothing.
    if (const std::optional<std::string> wrong =
            snake::WrongKind(command.record, snake::Wanted::File))
      return CannotWrite("cannot record to " + command.record + ": it is " + *wrong);
  }

  snake::UnsetEmptyVideoDriver();
  const bool recorded = command.user || !command.record.empty();
  snake::KeyRecorder recorder;
  snake::SdlDevice device(recorded ? &recorder : nullptr);
  snake::IconPicture icon = snake::DrawGameIcon(snake::kWindowIconSide);
  device.SetWindowLook("Snake " SNAKE_VERSION, std::move(icon.pixels), icon.side);
  // Nothing is made, renamed or removed before there is a game: without a
  // display the program stops at its first drawing, and every folder stays
  // as it was.
  if (recorded && device.OpenDisplay()) {
    const int refused =
        folders ? StartPlayersGame(*folders, recorder, device.StartTimeOfDay())
                : StartRecording(recorder, command.record, device.StartTimeOfDay(), true);
    if (refused) return refused;
  }
  snake::UseDevice(device);
  const int code = snake::RunProgram();
  if (!recorder.Finish()) return EX_IOERR;
  return code;
}
