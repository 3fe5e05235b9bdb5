// What one replay may use. The launcher sets them in each replay's process
// before snake-replay starts; past them the kernel ends it, and past the
// wall-clock time the server does.
#pragma once

#include <cstdint>

namespace snake {

struct ReplayLimits {
  int cpuSeconds = 60;
  uint64_t memoryBytes = uint64_t{1} << 30;  // 0: no limit
  uint64_t fileBytes = uint64_t{256} << 20;
  int wallSeconds = 300;
};

// The exit code of a replay's process that could not become snake-replay;
// what went wrong is on its standard error.
inline constexpr int kReplayCannotStart = 127;

}  // namespace snake
