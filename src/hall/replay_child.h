// A replay in a worker process: snake-replay itself, run in a fresh empty
// folder, where it writes the table the recording began from, with limits on its
// CPU time, memory, file sizes and processes, without the network where the
// kernel allows, and ended when it runs too long. Whatever the recording does
// to it, the server goes on.
#pragma once

#include <cstdint>
#include <string>

#include "hall/replays.h"

namespace snake {

struct ReplayLimits {
  int cpuSeconds = 60;
  uint64_t memoryBytes = uint64_t{1} << 30;  // 0: no limit
  uint64_t fileBytes = uint64_t{256} << 20;
  int wallSeconds = 300;
};

// How a child is kept off the network.
enum class NetworkIsolation { None, Namespace, UserAndNetworkNamespace };

class ReplayChild {
 public:
  // `replayProgram` is the path of snake-replay; the folders are made in
  // `temporaryRoot`. Finds out once how the network can be taken away, and
  // says so on standard error when it cannot.
  ReplayChild(std::string replayProgram, ReplayLimits limits, std::string temporaryRoot);
  ~ReplayChild();
  ReplayChild(const ReplayChild&) = delete;
  ReplayChild& operator=(const ReplayChild&) = delete;

  ReplayResult Run(const ReplayRequest& request) const;
  NetworkIsolation Isolation() const { return isolation_; }

 private:
  std::string program_;
  ReplayLimits limits_;
  std::string root_;
  NetworkIsolation isolation_ = NetworkIsolation::None;
  int userNamespace_ = -1;     // the user namespace the replays join, when it takes one
  int networkNamespace_ = -1;  // the network namespace the replays join
};

}  // namespace snake
