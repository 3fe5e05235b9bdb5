// The folders replays run in. The server makes one folder for all its
// replays, which anyone may pass through but no one else list; the launcher
// puts a file system in memory of its own there where the kernel allows.
// In it each replay has a fresh folder, which only the replay's user may
// enter. Whatever a replay leaves there is read as a file of its own and
// nothing else: a link it planted is never followed, and the folder is
// removed without leaving it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "hall/replay_user.h"

namespace snake {

// The replays' folder of one server, in `root`; removed when it goes.
class ReplaysFolder {
 public:
  // Throws ReplayStartError (hall/replay_launcher.h) when it cannot be made.
  explicit ReplaysFolder(const std::string& root);
  ~ReplaysFolder();
  ReplaysFolder(const ReplaysFolder&) = delete;
  ReplaysFolder& operator=(const ReplaysFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One replay's folder, with `run` in it for the game, both owned by the
// replay's user (the server's own when there is none), made in the replays'
// folder (`replays`, open, at the path `replaysPath`); removed with
// everything in it when it goes.
class RunFolder {
 public:
  RunFolder(int replays, const std::string& replaysPath, const std::optional<ReplayUser>& user);
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Empty when it was made; else why it was not.
  const std::string& Failure() const { return failure_; }
  // Its path: its name in the replays' folder, which no replay may change.
  const std::string& Path() const { return path_; }
  // The file at `relative` (names joined by '/', below the folder), up to
  // `limit` bytes: nothing when it is not there, or is anything but a
  // regular file with one name, or a name on the way is a link.
  std::optional<std::string> Kept(const std::string& relative, size_t limit) const;

 private:
  int replays_;
  std::string name_, path_;
  int fd_ = -1;
  std::string failure_;
};

}  // namespace snake
