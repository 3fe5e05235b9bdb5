// The hall's server and the stop signals: the operator's SIGTERM (or a
// SIGINT) stops it whenever it comes, also while it is still starting, before
// the library listens. Each case in a child process of its own, so that the
// signal reaches no other test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "hall/hall_server.h"
#include "hall/hall_service.h"
#include "hall/hall_store.h"
#include "hall/replay_child.h"
#include "hall/replay_queue.h"
#include "pc/stop_signals.h"

namespace snake {
namespace {

// Fills the pipe to the brim, so that the next write to it waits until the
// other end reads.
void Fill(int pipe) {
  fcntl(pipe, F_SETFL, O_NONBLOCK);
  const char block[4096] = {};
  while (write(pipe, block, sizeof block) > 0) {
  }
  while (write(pipe, block, 1) > 0) {
  }
  fcntl(pipe, F_SETFL, 0);
}

// The server is held between its start and its listening: its line `serving
// on` goes to a standard error that is full, until the test reads from it. The
// signal comes meanwhile.
TEST(HallServe, AStopSignalThatComesBeforeItListensStopsIt) {
  for (const int signal : kStopSignals) {
    std::string folder = (std::filesystem::temp_directory_path() / "hall-stop-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    // The replays' user passes through it.
    chmod(folder.c_str(), 0755);
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    if (child == 0) {
      // A server that does not stop is ended by the alarm.
      alarm(30);
      BlockStopSignals();
      const std::unique_ptr<HallStore> store = OpenHallStore("sqlite:" + folder + "/hall.db");
      const ReplayChild replay(SNAKE_REPLAY_BINARY, {}, folder);
      ReplayQueue queue(replay, 1, 1);
      HallService service(*store, queue, {});
      ServeSettings settings;
      settings.port = 0;
      settings.threads = 2;
      Fill(errors[1]);
      dup2(errors[1], STDERR_FILENO);
      _exit(Serve(service, settings) ? 0 : 1);
    }
    close(errors[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char said[4096];
    const ssize_t read = ::read(errors[0], said, sizeof said);
    int status = 0;
    waitpid(child, &status, 0);
    close(errors[0]);
    std::filesystem::remove_all(folder);
    EXPECT_GT(read, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << strsignal(signal) << ": "
        << (WIFSIGNALED(status) ? std::string("ended by ") + strsignal(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status)));
  }
}

}  // namespace
}  // namespace snake
