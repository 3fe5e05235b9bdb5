// snake-replay: the program on the script device, driven by a script.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "script/script_device.h"

namespace snake {

struct ReplayOutcome {
  bool stopped = false;  // the program stopped (else the script ended)
  int exitCode = 0;      // the program's exit code when it stopped
  uint64_t endUnit = 0;  // the clock when it ended
  std::vector<Snapshot> snapshots;
  uintptr_t deepestKeyWait = 0;  // see ScriptDevice::DeepestKeyWait
  uint64_t keyWaitUnits = 0;     // of endUnit, spent waiting for a key
  uint64_t keyWaits = 0;         // times the program waited for a key
  // A picture of the script's that could not be written: the run ended there.
  std::optional<PictureNotWritten> unwritten;
  // The run's pictures (`frames`) could not be written: the run ended there.
  bool framesFailed = false;
};

// The largest animation --gif writes unless --gif-limit says otherwise.
constexpr uint64_t kGifLimitBytes = uint64_t{SNAKE_GIF_LIMIT_MB} * 1000 * 1000;

// Runs the program in the current directory until it stops or the script
// ends. The canvas keeps the final picture, unless it is not needed.
// The pictures the window would have shown go to `frames`, when given.
ReplayOutcome RunReplay(const Script& script, TimeOfDay start, std::ostream* soundLog,
                        FrameSink* frames = nullptr,
                        FinalPicture finalPicture = FinalPicture::Kept);

// The whole command: options, script, the run, the end line. Returns the
// process's exit code: 64 for a usage error (an output file that cannot be
// written included), 74 when a file could not be written during the run;
// 0 for --help and --version.
int RunReplayCommand(const std::vector<std::string>& arguments);

// What --help prints.
std::string ReplayHelp();

}  // namespace snake
