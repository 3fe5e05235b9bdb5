#include "app/replay_command.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/canvas.h"
#include "platform/png.h"
#include "shell/program.h"

namespace snake {

namespace {

constexpr int kUsageError = 64;

const char kUsage[] =
    "usage: snake-replay [--dir DIR] [--clock HH:MM:SS.hh] [--sound-log FILE] "
    "[--final FILE.png] SCRIPT\n";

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

ReplayOutcome RunReplay(const Script& script, TimeOfDay start, std::ostream* soundLog) {
  ScriptDevice device(script, start, soundLog);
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
  std::string dir, soundLogPath, finalPath, scriptPath;
  TimeOfDay clock{0, 0, 0, 0};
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
      if (!value(text) || !ParseTimeOfDay(text, clock))
        return UsageError("--clock needs a time of day HH:MM:SS.hh");
    } else if (argument == "--sound-log") {
      if (!value(soundLogPath)) return UsageError("--sound-log needs a file");
    } else if (argument == "--final") {
      if (!value(finalPath)) return UsageError("--final needs a file");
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
  if (!dir.empty() && chdir(FromStart(start, dir).c_str()) != 0)
    return UsageError(dir + ": no such directory");

  ReplayOutcome outcome = RunReplay(script, clock, soundLog.get());
  std::fflush(stdout);
  if (soundLog) soundLog->flush();
  if (!finalPath.empty() &&
      !WriteIndexedPng(finalPath, TheCanvas.pixels.data(), kCanvasWidth, kCanvasHeight))
    std::fprintf(stderr, "replay: cannot write %s\n", finalPath.c_str());
  if (outcome.stopped) {
    std::fprintf(stderr, "replay: program stopped with exit code %d\n", outcome.exitCode);
    return outcome.exitCode;
  }
  std::fprintf(stderr, "replay: script ended at unit %llu\n",
               static_cast<unsigned long long>(outcome.endUnit));
  return 0;
}

}  // namespace snake
