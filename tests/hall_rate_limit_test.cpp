// The submissions an address may send: a burst of the rate, refilled evenly
// over a minute, each address on its own however many there are.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "hall/rate_limit.h"

namespace snake {
namespace {

using Clock = std::chrono::steady_clock;

// Drives the rate limit with made-up times instead of the real clock, so minutes pass without any
// waiting. Each test makes one RateLimit and gives Check a table of submissions; every row acts on
// what the rows before it left, so their order is part of the test. At turns a row's seconds into
// a time point, with a cast because fractions of a second do not convert to the clock's whole
// ticks by themselves.
Clock::time_point At(double seconds) {
  return Clock::time_point{} + std::chrono::hours(1) +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One submission and the answer expected. The rows for one limit are in order of time.
struct Take {
  const char* what;
  std::string address;
  double seconds;  // since the first submission
  int wait;        // 0: taken; else the seconds the address is told to wait
};

// The limit is passed by reference and keeps its state, so a second Check goes on where the first
// ended.
void Check(RateLimit& limit, const std::vector<Take>& takes) {
  for (const Take& take : takes) {
    SCOPED_TRACE(std::string(take.what) + " (" + take.address + " at " +
                 std::to_string(take.seconds) + " s)");
    EXPECT_EQ(limit.Take(take.address, At(take.seconds)), take.wait);
  }
}

TEST(HallRoutesRateLimit, EachAddressHasABurstOfItsRateRefilledEvenlyOverAMinute) {
  RateLimit limit(3);  // one submission back every 20 seconds
  // Waits are rounded up to whole seconds. At 10.2 s, 0.51 of a submission is back and the missing
  // 0.49 takes 9.8 s, so the answer is 10. At 20.1 s one is taken and 0.005 is left, which gives
  // 19.9 s, told as 20.
  Check(limit, {
                   {"a burst of the rate", "10.0.0.1", 0, 0},
                   {"a burst of the rate", "10.0.0.1", 0, 0},
                   {"a burst of the rate", "10.0.0.1", 0, 0},
                   {"the next waits for one to come back", "10.0.0.1", 0, 20},
                   {"a refusal takes nothing", "10.0.0.1", 0.5, 20},
                   {"half of one back", "10.0.0.1", 10.2, 10},
                   {"a part of a second counts as a second", "10.0.0.1", 19.5, 1},
                   {"one back", "10.0.0.1", 20.1, 0},
                   {"and only one", "10.0.0.1", 20.1, 20},
                   {"another address has its own burst", "10.0.0.2", 20.1, 0},
                   {"another address has its own burst", "10.0.0.2", 20.1, 0},
                   {"another address has its own burst", "10.0.0.2", 20.1, 0},
                   {"another address has its own burst", "10.0.0.2", 20.1, 20},
                   {"the first address still waits", "10.0.0.1", 30.1, 10},
                   {"after a long while, a burst again", "10.0.0.1", 1000, 0},
                   {"after a long while, a burst again", "10.0.0.1", 1000, 0},
                   {"after a long while, a burst again", "10.0.0.1", 1000, 0},
                   {"but no more than the rate", "10.0.0.1", 1000, 20},
                   {"addresses are told apart as written", "::ffff:10.0.0.1", 1000, 0},
               });
}

TEST(HallRoutesRateLimit, ARateBelowOneAMinuteStillLetsOneThrough) {
  // The burst is never smaller than one submission: a burst of 0.5 could never fill up to a whole
  // one, and the address would wait for ever.
  RateLimit limit(0.5);  // one every two minutes
  Check(limit, {
                   {"the first", "10.0.0.1", 0, 0},
                   {"the second waits two minutes", "10.0.0.1", 0, 120},
                   {"a minute on, one more minute", "10.0.0.1", 60, 60},
                   {"two minutes on", "10.0.0.1", 120.5, 0},
                   {"and no more at once", "10.0.0.1", 600, 0},
                   {"and no more at once", "10.0.0.1", 600, 120},
               });
}

TEST(HallRoutesRateLimit, AnAddressStaysLimitedAmongManyOthers) {
  RateLimit limit(2);
  Check(limit, {{"", "10.0.0.1", 0, 0}, {"", "10.0.0.1", 0, 0}, {"limited", "10.0.0.1", 0, 30}});
  // Beyond the addresses it keeps, it forgets those it may: never one that
  // is waiting.
  for (int k = 0; k < 10100; ++k) {
    const std::string address = "10.1." + std::to_string(k / 256) + "." + std::to_string(k % 256);
    ASSERT_EQ(limit.Take(address, At(1)), 0) << address << ": a new address is not limited";
  }
  Check(limit, {
                   {"still limited", "10.0.0.1", 2.5, 28},
                   {"one of the many, with its one left", "10.1.0.7", 2.5, 0},
                   {"one of the many, with none left", "10.1.0.7", 2.5, 29},
                   {"the first, refilled", "10.0.0.1", 61, 0},
                   {"the first, refilled", "10.0.0.1", 61, 0},
                   {"the first, refilled", "10.0.0.1", 61, 30},
               });
}

}  // namespace
}  // namespace snake
