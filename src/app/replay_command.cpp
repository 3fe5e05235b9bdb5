#include "app/replay_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/canvas.h"
#include "platform/gif_movie.h"
#include "platform/png.h"
#include "shell/program.h"

namespace snake {

namespace {

constexpr int kUsageError = 64;
constexpr int kCannotWrite = 74;

const char kUsage[] =
    "usage: snake-replay [--dir DIR] [--clock HH:MM:SS.hh] [--sound-log FILE] "
    "[--final FILE.png] [--gif FILE.gif] SCRIPT\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "snake-replay: %s\n%s", message.c_str(), kUsage);
  return kUsageError;
}

std::string StartDirectory() {
  std::vector<char> buffer(4096);
  if (!getcwd(buffer.data(), buffer.size())) return ".";
  return buffer.data();
}

std::string FromStart(const std::string& start, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return start + "/" + path;
}

}  // namespace

ReplayOutcome RunReplay(const Script& script, TimeOfDay start, std::ostream* soundLog,
                        FrameSink* frames) {
  ScriptDevice device(script, start, soundLog, frames);
  UseDevice(device);
  ReplayOutcome outcome;
  try {
    outcome.exitCode = RunProgram();
    outcome.stopped = true;
  } catch (const ScriptEnded& ended) {
    outcome.endUnit = ended.unit;
  }
  if (outcome.stopped) outcome.endUnit = device.Now();
  outcome.snapshots = device.Snapshots();
  outcome.deepestKeyWait = device.DeepestKeyWait();
  return outcome;
}

int RunReplayCommand(const std::vector<std::string>& arguments) {
  std::string dir, soundLogPath, finalPath, gifPath, scriptPath;
  std::optional<TimeOfDay> clock;
  bool haveScript = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= arguments.size()) return false;
      into = arguments[++i];
      return true;
    };
    if (argument == "--dir") {
      if (!value(dir)) return UsageError("--dir needs a directory");
    } else if (argument == "--clock") {
      std::string text;
      TimeOfDay time;
      if (!value(text) || !ParseTimeOfDay(text, time))
        return UsageError("--clock needs a time of day HH:MM:SS.hh");
      clock = time;
    } else if (argument == "--sound-log") {
      if (!value(soundLogPath)) return UsageError("--sound-log needs a file");
    } else if (argument == "--final") {
      if (!value(finalPath)) return UsageError("--final needs a file");
    } else if (argument == "--gif") {
      if (!value(gifPath)) return UsageError("--gif needs a file");
    } else if (argument.size() > 1 && argument[0] == '-' && argument != "-") {
      return UsageError("unknown option " + argument);
    } else if (!haveScript) {
      scriptPath = argument;
      haveScript = true;
    } else {
      return UsageError("one script only");
    }
  }
  if (!haveScript) return UsageError("no script");

  std::string start = StartDirectory();
  Script script;
  std::string error;
  if (scriptPath == "-") {
    if (!ParseScript(std::cin, "-", start, script, error)) return UsageError(error);
  } else {
    std::ifstream file(FromStart(start, scriptPath));
    if (!file) return UsageError(scriptPath + ": cannot be read");
    if (!ParseScript(file, scriptPath, start, script, error)) return UsageError(error);
  }

  std::unique_ptr<std::ofstream> soundLog;
  if (!soundLogPath.empty()) {
    soundLog = std::make_unique<std::ofstream>(FromStart(start, soundLogPath));
    if (!*soundLog) return UsageError(soundLogPath + ": cannot be written");
  }
  finalPath = FromStart(start, finalPath);
  gifPath = FromStart(start, gifPath);
  GifMovie movie;
  if (!gifPath.empty() && !movie.Open(gifPath)) {
    std::fprintf(stderr, "replay: cannot write %s: %s\n", gifPath.c_str(), std::strerror(errno));
    return kCannotWrite;
  }
  if (!dir.empty() && chdir(FromStart(start, dir).c_str()) != 0)
    return UsageError(dir + ": no such directory");

  // The command line's clock wins over the script's own.
  const TimeOfDay startClock = clock.value_or(script.clock.value_or(TimeOfDay{0, 0, 0, 0}));
  ReplayOutcome outcome =
      RunReplay(script, startClock, soundLog.get(), gifPath.empty() ? nullptr : &movie);
  std::fflush(stdout);
  if (soundLog) soundLog->flush();
  if (!finalPath.empty() &&
      !WriteIndexedPng(finalPath, TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight))
    std::fprintf(stderr, "replay: cannot write %s\n", finalPath.c_str());
  if (!gifPath.empty() && !movie.Finish(outcome.endUnit, TheCanvas.pixels.data())) {
    std::fprintf(stderr, "replay: cannot write %s\n", gifPath.c_str());
    return kCannotWrite;
  }
  if (outcome.stopped) {
    std::fprintf(stderr, "replay: program stopped with exit code %d\n", outcome.exitCode);
    return outcome.exitCode;
  }
  std::fprintf(stderr, "replay: script ended at unit %llu\n",
               static_cast<unsigned long long>(outcome.endUnit));
  return 0;
}

}  // namespace snake
