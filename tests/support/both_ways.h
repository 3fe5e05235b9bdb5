// A replay that no one looks at draws nothing, and must end as the same
// replay drawn does. These run a script both ways and compare what each
// ended with.
#pragma once

#include <optional>
#include <string>

#include "app/replay_command.h"

namespace snake::testing {

// What a replay ended with that cannot depend on whether it drew.
struct ReplayEnding {
  bool stopped = false;
  int exitCode = 0;
  uint64_t endUnit = 0;
  uint64_t keyWaitUnits = 0, keyWaits = 0;
  std::string output;    // standard output: the stops' messages
  std::string soundLog;  // every tone, at its unit
  // The two files the program writes, or nullopt where there is none.
  std::optional<std::string> records, recordsLast;
};

// The ending of a run that gave `outcome`, with what it wrote to standard
// output and its sound log, and the files in `dir`.
ReplayEnding EndingOf(const ReplayOutcome& outcome, const std::string& output,
                      const std::string& soundLog, const std::string& dir);

// The first thing in which two endings differ, or "" when they are the same.
std::string Difference(const ReplayEnding& drawn, const ReplayEnding& undrawn);

// Whether a replay in `dir` can be run apart, in a copy of the folder:
// when it holds plain files only (no links, no folders, no mounts), so that
// the copy is the same to the program.
bool CanRunApart(const std::string& dir);

// Runs `script` (its shots taking no pictures) with nothing to look at its
// canvas, in a scratch copy of `dir`, and gives what it ended with.
ReplayEnding RunUndrawnApart(const Script& script, TimeOfDay clock, const std::string& dir);

}  // namespace snake::testing
