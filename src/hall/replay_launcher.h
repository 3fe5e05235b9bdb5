// The server's side of the replays' launcher (hall/launcher_protocol.h): it
// forks the launcher, asks it for replays from any thread, and starts a new
// one when it finds the old one gone.
//
// Make it before the server starts its threads: the launcher is then a fork
// of a process of one thread and a few megabytes, and lives as long as the
// thread that made it. A launcher started again later is forked by the
// thread that found the old one gone.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hall/launcher_protocol.h"
#include "hall/replay_limits.h"
#include "hall/replay_user.h"

namespace snake {

// The replays cannot be had at all: the reason is for the operator.
class ReplayStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The replays' folders are in memory where the kernel allows, and hold at
// most this share of it, all launchers together.
inline constexpr int kReplaysMemoryPercent = 25;

// A launcher waits for each replay it starts until the replay becomes
// snake-replay, about 0.2 ms: it keeps up with some 4,000 replays a second,
// the work of a dozen cores. One for every few workers, so that replays
// never wait in line for it.
inline constexpr int kWorkersPerLauncher = 4;

struct LauncherSettings {
  std::string program;  // snake-replay
  std::string folder;   // where the replays' folders are made
  ReplayLimits limits;
  std::optional<ReplayUser> user;  // whom root's replays become
  int launchers = 1;               // that take the replays in turn
};

// A replay that the launcher started, as the server holds it: its process,
// and the control socket on which its end is told.
class LaunchedReplay {
 public:
  LaunchedReplay() = default;
  LaunchedReplay(int pidfd, int control);
  ~LaunchedReplay();
  LaunchedReplay(LaunchedReplay&& other) noexcept;
  LaunchedReplay& operator=(LaunchedReplay&& other) noexcept;

  int PidFd() const { return pidfd_; }
  int Control() const { return control_; }

 private:
  int pidfd_ = -1;
  int control_ = -1;
};

// One launcher, as the replays it starts see it: shared by them, so that the
// one that finds it gone does not take it from under the others.
class LauncherProcess {
 public:
  LauncherProcess(pid_t pid, int socket, int folder, uint64_t number);
  ~LauncherProcess();
  LauncherProcess(const LauncherProcess&) = delete;
  LauncherProcess& operator=(const LauncherProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int Socket() const { return socket_; }
  // The replays' folder as the launcher and its replays see it, open.
  int Folder() const { return folder_; }
  // Which launcher it is: they are numbered from 1 as they start.
  uint64_t Number() const { return number_; }

 private:
  pid_t pid_;
  int socket_;
  int folder_;
  uint64_t number_;
};

// The launchers of one server, which take the replays in turn.
class ReplayLauncher {
 public:
  // Starts the launchers, or throws ReplayStartError.
  explicit ReplayLauncher(LauncherSettings settings);
  // Ends the launchers, which kill the replays still running, and waits for
  // them.
  ~ReplayLauncher();
  ReplayLauncher(const ReplayLauncher&) = delete;
  ReplayLauncher& operator=(const ReplayLauncher&) = delete;

  const LauncherHello& Hello() const { return hello_; }

  // The launcher whose turn it is, started anew when the last one in its
  // place could not be replaced; nothing, with the reason, when none can be
  // had.
  std::shared_ptr<const LauncherProcess> Current(std::string& failure);

  enum class Outcome { Started, Failed, LauncherGone };
  // snake-replay with these arguments after its name, started by
  // `launcher` in `folder` (a path as the launcher sees it), given its
  // standard input and standard error, which stay the caller's to close.
  // Failed gives the reason in `failure`; LauncherGone means that the
  // launcher is gone or does not answer.
  static Outcome Launch(const LauncherProcess& launcher, const std::string& folder,
                        const std::vector<std::string>& arguments, int input, int errors,
                        LaunchedReplay& replay, std::string& failure);
  // The launcher numbered `launcher` is gone: ended for certain, reaped,
  // told of on standard error, and replaced, unless that was done already.
  void ReplaceAfter(uint64_t launcher);

 private:
  // A place for a launcher: the one that runs there now, if any.
  struct Place {
    std::mutex mutex;
    std::shared_ptr<const LauncherProcess> process;
  };
  // A new launcher, and what it said at its start; throws ReplayStartError.
  std::shared_ptr<const LauncherProcess> Start(LauncherHello& hello);
  // Place's launcher, started when there is none; nothing, with the reason,
  // when none can be had. Its mutex held.
  std::shared_ptr<const LauncherProcess> RunningIn(Place& place, std::string& failure);

  LauncherSettings settings_;
  std::string uidMap_, gidMap_, memoryOptions_;
  std::vector<std::string> environment_;
  std::vector<char*> environmentPointers_;
  LauncherHello hello_;
  std::vector<std::unique_ptr<Place>> places_;
  std::atomic<uint64_t> turn_{0};
  std::atomic<uint64_t> started_{0};  // the launchers started so far, which number them
};

}  // namespace snake
