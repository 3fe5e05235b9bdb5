// The stop signals' one watcher, in a child process of its own each time, so
// that the signals sent to it reach no other test.
#include "pc/stop_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

namespace snake {
namespace {

// Runs `body` in a child and returns its exit code; -1 when a signal ended it
// (the alarm, when the child hangs).
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kStopped = 7;

TEST(StopSignals, EachStopSignalSentToTheProcessCallsTheWatchersStopOnItsThread) {
  for (const int signal : kStopSignals) {
    EXPECT_EQ(InChild([signal] {
                BlockStopSignals();
                const std::thread::id main = std::this_thread::get_id();
                const StopSignalWatcher watcher(
                    [main] { _exit(std::this_thread::get_id() != main ? kStopped : 1); });
                kill(getpid(), signal);
                // The stop ends the child; a lost one ends this wait instead.
                sleep(10);
                return 2;
              }),
              kStopped)
        << strsignal(signal);
  }
}

TEST(StopSignals, ASignalThatCameBeforeTheWatcherWaitsForIt) {
  EXPECT_EQ(InChild([] {
              BlockStopSignals();
              kill(getpid(), SIGINT);
              const StopSignalWatcher watcher([] { _exit(kStopped); });
              sleep(10);
              return 2;
            }),
            kStopped);
}

TEST(StopSignals, AWatcherEndedWithoutASignalCallsNothingAndLeavesThemBlocked) {
  EXPECT_EQ(InChild([] {
              BlockStopSignals();
              std::atomic<int> stops{0};
              {
                const StopSignalWatcher watcher([&] { ++stops; });
              }
              // Held back for good: it neither stops the process nor calls the
              // watcher that was.
              kill(getpid(), SIGTERM);
              return stops == 0 ? 0 : 3;
            }),
            0);
}

}  // namespace
}  // namespace snake
