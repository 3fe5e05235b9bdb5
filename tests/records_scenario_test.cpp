#include <gtest/gtest.h>

#include "play/game_state.h"
#include "records/records_state.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

TEST(RecordsScenario, Smoke) {
  Scenario scenario;
  std::string script = ScriptOfOneFoodGame(scenario);
  std::printf("%s", script.c_str());
  auto outcome = scenario.Run(script + "wait 1000000\nshot /tmp/rdev/entry.png\ntext Ann\nkey Enter\nwait 1000000\nshot /tmp/rdev/menu.png\n");
  auto block = scenario.ReadFile("records.txt");
  auto e = EntryOf(block, 1);
  std::printf("stopped %d pts %d len %d used %d name %d\n", outcome.stopped, e.Points, e.Length, e.Used, e.Nickname.length);
}

}  // namespace
}  // namespace snake::testing
