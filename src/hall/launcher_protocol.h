// What the server and its replays' launcher say to each other. The launcher
// is a small process of its own, made from the server before the server
// starts its threads, so that starting a replay forks a process of a few
// megabytes and one thread rather than the whole server. They talk over a
// socket of packets: each message arrives whole, whichever thread sent it.
//
// - At its start the launcher sends a LauncherHello, with the replays'
//   folder open as the launcher sees it: the server makes each replay's
//   folder in it, reads what the replay left and removes it through it.
// - The server sends a LaunchRequest, the replay's folder and its arguments
//   after it, and three file descriptors: the replay's standard input, its
//   standard error, and the launcher's end of a control socket of the
//   replay's own. The folder goes by its path, which the launcher reads in
//   its own view of the files.
// - On that control socket the launcher answers Started (with a process file
//   descriptor of the replay) or Failed, and then Ended with the replay's
//   wait status once it has reaped it. When the server closes its end, the
//   launcher kills the replay.
#pragma once

#include <cstddef>
#include <cstdint>

namespace snake {

// How far the replays are kept from the network.
enum class NetworkIsolation { None, Namespace, UserAndNetworkNamespace };

// What stopped the launcher from starting; None when it started.
enum class LauncherFailure : int32_t {
  None,
  CannotBecomeUser,     // `error` says why
  CannotEnterFolder,    // the replays' user cannot enter the replays' folder
  CannotRunProgram,     // the replays' user cannot run snake-replay
  CannotConfineWrites,  // the files were half made read-only: replays could not write
};

struct LauncherHello {
  NetworkIsolation network = NetworkIsolation::None;
  int32_t writesConfined = 0;  // every file but the replay's folder is read-only to it
  int32_t folderInMemory = 0;  // the replays' folder is a file system in memory of its own
  LauncherFailure failure = LauncherFailure::None;
  int32_t error = 0;
};

struct LaunchRequest {
  // The folder, then the arguments after the program, each ended by a NUL.
  uint32_t argumentBytes = 0;
};

enum class LaunchFd { Input, Errors, Control, Count };
inline constexpr int kLaunchFds = static_cast<int>(LaunchFd::Count);

struct LaunchReply {
  enum class Kind : int32_t { Started, Failed, Ended };
  Kind kind = Kind::Failed;
  int32_t value = 0;  // Started: the process id; Failed: an errno; Ended: the wait status
};

// The most a request's arguments take, and the most replays one launcher
// runs at once.
inline constexpr size_t kLaunchArgumentBytes = 4096;
inline constexpr int kLaunchArguments = 32;
inline constexpr int kReplaysAtOnce = 1024;

}  // namespace snake
