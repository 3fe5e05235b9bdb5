// What the replay tests share: folders open to the replays' user, the
// limits a sanitized build can live with, the processes below this one, and
// the replays' folders as the launcher and its replays see them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "hall/replay_limits.h"
#include "hall/replays.h"

namespace snake::testing {

// The game of tests/hall/record-game.txt, which ends with Ann's record.
std::string RecordGame();
// That the replay finished with Ann's record at the head of its table.
void ExpectAnnsTable(const ReplayResult& result);

class TemporaryFolder {
 public:
  // Open to everyone, as a temporary folder is: the replays' user passes
  // through it and runs the programs in it.
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }
  bool Empty() const;
  // A program standing in for snake-replay, in Python, since a replay may
  // start no process of its own.
  std::string Program(const std::string& name, const std::string& body) const;

 private:
  std::string path_;
};

// A file that the test holds locked until it lets go: a program standing in
// for snake-replay that takes a shared lock on it waits until then. Let go
// at the latest when it goes, so that a case that stops early does not leave
// a replay waiting.
class Gate {
 public:
  explicit Gate(const TemporaryFolder& folder);
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  const std::string& Path() const { return path_; }
  // Python that waits at the gate.
  std::string Wait() const;
  void LetGo();

 private:
  std::string path_;
  int fd_ = -1;
};

// The address space a sanitizer's own shadow memory takes is beyond any
// limit a replay would be given; sanitized builds leave it unlimited.
ReplayLimits TestLimits();

// The children of a process, from every one of its threads.
std::vector<pid_t> ChildrenOf(pid_t pid);
// Those of its children that run `program` (a launcher's replays, not the
// children it makes for itself).
std::vector<pid_t> ChildrenRunning(pid_t pid, const std::string& program);
bool Exists(const std::string& path);
// Whether the process runs still: there, and not a zombie waiting for its
// parent.
bool Alive(pid_t pid);
// True as soon as `condition` holds, false when it has not within 30 s.
bool WaitUntil(const std::function<bool()>& condition);

// What is in the replays' folders below `runs`, as this process's launcher
// sees them (its files in memory are seen through it where this process may).
std::vector<std::string> ReplayFolders(const TemporaryFolder& runs);

}  // namespace snake::testing
