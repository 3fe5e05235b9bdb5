// A replay in a worker process: snake-replay itself, run in a fresh empty
// folder, where it writes the table the recording began from, with limits on
// its CPU time, memory, file sizes and processes, never as root, without the
// network and unable to write anywhere but its folder where the kernel
// allows, and ended when it runs too long. Whatever the recording does to
// it, the server goes on.
//
// The replays are started by a launcher (hall/replay_launcher.h), a small
// process forked when the ReplayChild is made: make it before the server
// starts its threads.
#pragma once

#include <optional>
#include <string>

#include "hall/launcher_protocol.h"
#include "hall/replay_folder.h"
#include "hall/replay_launcher.h"
#include "hall/replay_limits.h"
#include "hall/replay_user.h"
#include "hall/replays.h"

namespace snake {

// The user asked for the replays is refused (hall/replay_user.h says why).
class ReplayUserRefused : public ReplayStartError {
 public:
  using ReplayStartError::ReplayStartError;
};

class ReplayChild {
 public:
  // `replayProgram` is the path of snake-replay; the folders are made in
  // `temporaryRoot`. A server that runs as root runs its replays as
  // `replayUser` (empty: nobody; see hall/replay_user.h). Throws
  // ReplayUserRefused when that user is refused, and ReplayStartError when
  // the replays cannot be had, each with the reason; says on standard error what the kernel
  // withholds of the sandbox.
  // `replaysAtOnce` (the workers) sizes the launchers.
  ReplayChild(std::string replayProgram, ReplayLimits limits, const std::string& temporaryRoot,
              const std::string& replayUser = "", int replaysAtOnce = 1);

  // Safe to call from any number of threads at once.
  ReplayResult Run(const ReplayRequest& request) const;

  NetworkIsolation Isolation() const { return launcher_.Hello().network; }
  bool WritesConfined() const { return launcher_.Hello().writesConfined != 0; }
  bool FolderInMemory() const { return launcher_.Hello().folderInMemory != 0; }
  // The user the replays run as; nothing when it is the server's own.
  const std::optional<ReplayUser>& User() const { return user_; }

 private:
  // One run; nothing when the launcher went while it ran, `launcher` then
  // being the one that went.
  std::optional<ReplayResult> RunOnce(const ReplayRequest& request, uint64_t& launcher) const;

  std::string program_;
  ReplayLimits limits_;
  std::optional<ReplayUser> user_;
  ReplaysFolder folder_;
  // Its requests and its replacement are safe from any thread.
  mutable ReplayLauncher launcher_;
};

}  // namespace snake
