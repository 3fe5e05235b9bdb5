/*
 * Pins the number sequence of GameRandom: each draw steps a 32-bit seed, and the number below n is
 * the whole part of seed * n / 2^32, which needs a 64-bit product.
 */
#include "support/game_random.h"

#include <gtest/gtest.h>

namespace snake::testing {
namespace {

// The seeds from 0, worked out by hand from seed * 134775813 + 1 (mod 2^32).
TEST(GameRandom, SeedsFollowTheRunTimesSequenceFromZero) {
  const uint32_t seeds[] = {1u,          134775814u,  3698175007u, 870078620u,
                            1172187917u, 2884733762u, 1368768587u, 694906232u};
  GameRandom random;
  for (uint32_t seed : seeds) {
    // The number is dropped; the call is made for its step of the seed.
    random.Below(7);
    EXPECT_EQ(random.Seed(), seed);
  }
}

TEST(GameRandom, NumbersBelowNAreTheSeedsShareOfN) {
  struct Case {
    uint32_t start;
    uint32_t n;
    int number;
    const char* what;
  };
  const Case cases[] = {
      {0, 100, 0, "seed 1 gives 100/2^32"},
      {1, 100, 3, "seed 134775814 gives 3.14"},
      {134775814u, 100, 86, "seed 3698175007 gives 86.1"},
      {0xFFFFFFFFu, 50, 48, "the seed wraps to 4160191484: 48.4"},
      {0xFFFFFFFFu, 65535, 63478, "the product needs more than 32 bits"},
      {5, 0, 0, "n = 0 gives 0"},
      {5, 1, 0, "n = 1 gives 0"},
  };
  for (const Case& c : cases) {
    GameRandom random(c.start);
    EXPECT_EQ(random.Below(c.n), c.number) << c.what;
  }
}

TEST(GameRandom, SkipPassesOverNumbers) {
  GameRandom random;
  random.Skip(3);
  EXPECT_EQ(random.Seed(), 3698175007u);
  // Three seeds are used up, so this draws with the fourth, 870078620, about 0.2026 of 2^32, which
  // makes 20 of 100.
  EXPECT_EQ(random.Below(100), 20);
}

}  // namespace
}  // namespace snake::testing
