// The window's own clock, for its deadlines and the speaker's time stamps: it
// never jumps with the time of day.
#pragma once

#include <chrono>
#include <cstdint>

namespace snake {

// Microseconds since the clock was made.
class MonotonicClock {
 public:
  uint64_t Micros() const {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace snake
