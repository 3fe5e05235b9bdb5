#include "host/monotonic_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace snake {
namespace {

// Microseconds, not milliseconds or ticks: a sleep of 20 ms is at least
// 20000 of them; and each clock counts from its own making.
TEST(MonotonicClock, CountsMicrosecondsFromItsMaking) {
  const MonotonicClock clock;
  const uint64_t before = clock.Micros();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const MonotonicClock later;
  const uint64_t laterMicros = later.Micros();
  const uint64_t after = clock.Micros();
  EXPECT_GE(after - before, 20000u);
  EXPECT_LT(laterMicros, after - before);
}

}  // namespace
}  // namespace snake
