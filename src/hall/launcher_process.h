// The replays' launcher as a process: what it is given when it is forked,
// and its life, from setting up the sandbox every replay shares (the
// namespaces, the read-only files) to starting each replay it is asked for
// and reporting its end.
//
// It may be forked from a server whose other threads hold locks, so from the
// fork on it makes system calls only: no allocation, no C library buffers.
// Everything it needs is made before the fork.
#pragma once

#include <sys/types.h>

#include "hall/replay_limits.h"

namespace snake {

struct LauncherSetup {
  int socket = -1;                      // the launcher's end of the server's socket
  pid_t server = 0;                     // the process that forks it
  const char* program = nullptr;        // snake-replay
  const char* folder = nullptr;         // the replays' folders are made in this one
  const char* memoryOptions = nullptr;  // of the file system in memory mounted there
  ReplayLimits limits;
  bool switchUser = false;  // root's replays become `uid` and `gid`
  uid_t uid = 0;
  gid_t gid = 0;
  char* const* environment = nullptr;  // the replays' own, ended by a null
  // An ordinary user's namespace maps its one user to itself: "ID ID 1".
  const char* uidMap = nullptr;
  const char* gidMap = nullptr;
};

// The launcher's whole life, in the child of a fork. It ends with the
// server: when the server's end of the socket closes, or the server dies.
[[noreturn]] void RunLauncher(const LauncherSetup& setup);

}  // namespace snake
