// The CPU of a process and everything below it, from /proc: each live
// process's own time (every thread that came and went included) and that of
// the children it has reaped (which includes theirs), so that a replay that
// came and went counts in its launcher's figure, and the launcher's in the
// server's once it has ended.
#pragma once

#include <sys/types.h>

namespace snake::bench {

struct Cpu {
  double user = 0, system = 0;  // seconds
  double Total() const { return user + system; }
  Cpu operator-(const Cpu& other) const { return {user - other.user, system - other.system}; }
  Cpu& operator+=(const Cpu& other) {
    user += other.user;
    system += other.system;
    return *this;
  }
};

// Read while no process of the tree is being reaped, so that none is counted
// twice or not at all: between two loads, say.
Cpu TreeCpu(pid_t root);
// The process's own threads only, without its children.
Cpu OwnCpu(pid_t pid);

// The machine's idle CPU so far, in seconds of one core (idle and waiting
// for the disk), from /proc/stat.
double IdleSeconds();

}  // namespace snake::bench
