// The game's random numbers worked out apart from the console, so that a test
// can tell which pixels a burst colours or where a food goes: a 32-bit seed
// that becomes seed * 134775813 + 1 (mod 2^32) per number, and a number below
// n that is seed * n / 2^32, rounded down.
#pragma once

#include <cstdint>

namespace snake::testing {

class GameRandom {
 public:
  explicit GameRandom(uint32_t seed = 0) : seed_(seed) {}

  // The next number below n (0 for n = 0), as Random(n) gives it.
  int Below(uint32_t n) {
    seed_ = seed_ * 134775813u + 1u;
    return static_cast<int>((static_cast<uint64_t>(seed_) * n) >> 32);
  }
  // Passes over numbers that something else drew.
  void Skip(int count) {
    for (int k = 0; k < count; ++k) Below(1);
  }
  uint32_t Seed() const { return seed_; }

 private:
  uint32_t seed_;
};

}  // namespace snake::testing
