/*
 * Gives a test a temporary folder, runs the program there on a script and keeps what the run left
 * behind. Run parses the script, replays it without drawing when the folder allows that, then
 * replays it drawn from inside the folder while standard output and the sounds are captured. The
 * two endings are compared, so a scenario can fail with no check of the test's own. The other
 * functions find snapshots, count pixels and run the replay executable through a shell.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "support/both_ways.h"
#include "support/stdout_capture.h"

namespace snake::testing {

namespace fs = std::filesystem;

// The header's extern declaration gives this array external linkage; a const at namespace scope
// would otherwise stay private to this file.
const char kToMainMenu[] =
    "wait 1000000\n"
    "key Space\n"
    "wait 1000000\n";

// kToMainMenu's lines spelled out again: a plain array, unlike a string built
// from them, is ready before the tests' own file-scope scripts use it.
const char kToGame[] =
    "wait 1000000\n"
    "key Space\n"
    "wait 1000000\n"
    "key Enter\n"
    "wait 1000000\n";

std::vector<uint8_t> EmptyRecords() {
  // Ten entries of 65 bytes each.
  return std::vector<uint8_t>(650, 0);
}

Scenario::Scenario(bool withRecords) {
  std::string pattern = (fs::temp_directory_path() / "snake-scenario-XXXXXX").string();
  // mkdtemp replaces the six X's in the string's own buffer, so `pattern` holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  previousDir_ = fs::current_path().string();
  if (withRecords) WriteFile("records.txt", EmptyRecords());
}

Scenario::~Scenario() {
  // The error_code overloads keep a failed clean-up from throwing out of the destructor. The
  // process leaves the folder before the folder is removed.
  std::error_code ignored;
  fs::current_path(previousDir_, ignored);
  fs::remove_all(dir_, ignored);
}

void Scenario::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Scenario::ReadFile(const std::string& name) const {
  // A file that cannot be opened reads as empty; FileExists tells the two apart.
  std::ifstream in(PathOf(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Scenario::FileExists(const std::string& name) const {
  return fs::exists(PathOf(name));
}

ReplayOutcome Scenario::Run(const std::string& scriptText, TimeOfDay clock) {
  std::istringstream in(scriptText);
  Script script;
  std::string error;
  if (!ParseScript(in, "scenario", dir_, script, error)) throw std::runtime_error(error);
  // Every scenario is also replayed as the hall replays, drawing nothing, in
  // a copy of its folder first: it must end the same.
  std::optional<ReplayEnding> undrawn;
  if (CanRunApart(dir_)) undrawn = RunUndrawnApart(script, clock, dir_);
  fs::current_path(dir_);
  // The program writes its stops' messages to standard output; keep them.
  StdoutCapture capture;
  std::ostringstream sounds;
  ReplayOutcome outcome = RunReplay(script, clock, &sounds);
  // Output and sounds are stored before the comparison below, which takes both as part of the
  // ending.
  output_ = capture.Finish();
  soundLog_ = sounds.str();
  fs::current_path(previousDir_);
  // A picture that could not be written ended the run that took it.
  if (undrawn && !outcome.unwritten) {
    const std::string difference =
        Difference(EndingOf(outcome, output_, soundLog_, dir_), *undrawn);
    EXPECT_EQ(difference, "") << "the scenario replayed without drawing ended otherwise";
  }
  return outcome;
}

const Snapshot& Scenario::Shot(const ReplayOutcome& outcome, const std::string& name) const {
  // The reference points into `outcome`, which must outlive it. Names are compared as full paths
  // in this scenario's folder.
  for (const Snapshot& shot : outcome.snapshots)
    if (shot.path == PathOf(name)) return shot;
  throw std::runtime_error("no snapshot " + name);
}

int CountColour(const Snapshot& shot, int x1, int y1, int x2, int y2, uint8_t colour) {
  int count = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) count += PixelAt(shot, x, y) == colour;
  return count;
}

int CountColour(int x1, int y1, int x2, int y2, uint8_t colour) {
  int count = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) count += PixelAt(x, y) == colour;
  return count;
}

CommandResult RunReplayBinary(const std::string& arguments, const std::string& workDir) {
  std::string errPath = workDir + "/.stderr";
  std::string outPath = workDir + "/.stdout";
  std::string command = "cd '" + workDir + "' && " SNAKE_REPLAY_BINARY " " + arguments + " >'" +
                        outPath + "' 2>'" + errPath + "'";
  // The shell splits `arguments` into words, as they are not quoted. system returns a wait status,
  // which has to be unpacked to get the exit code; -1 stands for a shell that did not exit
  // normally.
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  CommandResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(outPath),
                       slurp(errPath)};
  std::error_code ignored;
  fs::remove(errPath, ignored);
  fs::remove(outPath, ignored);
  return result;
}

}  // namespace snake::testing
