/*
 * Passes the arguments, minus the program's name, to RunReplayCommand.
 */
#include <string>
#include <vector>

#include "app/replay_command.h"

int main(int argc, char** argv) {
  return snake::RunReplayCommand(std::vector<std::string>(argv + 1, argv + argc));
}
