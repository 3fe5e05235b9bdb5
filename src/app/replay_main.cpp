#include <signal.h>

#include <string>
#include <vector>

#include "app/replay_command.h"
#include "files/temporaries.h"
#include "pc/stop_signals.h"

namespace {

// SIGINT and SIGTERM stop a run at once, as they always did, but without
// leaving behind the temporaries of the outputs it had not finished (a GIF
// grows for as long as the run lasts). The signal then ends the process as
// it would have.
void StopRun(int signal) {
  snake::RemoveTemporariesNow();
  raise(signal);
}

void StopRunsCleanly() {
  struct sigaction action = {};
  action.sa_handler = StopRun;
  sigemptyset(&action.sa_mask);
  // Back to the default at once, so that the raise ends the process.
  action.sa_flags = static_cast<int>(SA_RESETHAND);
  for (const int signal : snake::kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  StopRunsCleanly();
  return snake::RunReplayCommand(std::vector<std::string>(argv + 1, argv + argc));
}
