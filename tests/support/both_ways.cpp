/*
 * Collects what a replay ended with and compares two such endings field by field. RunUndrawnApart
 * copies a folder, runs the script there without pictures, and has EndingOf gather the outcome,
 * the captured output, the sound log and the record files before the copy is deleted. Difference
 * then gives the first mismatch as text. CanRunApart should be asked first, since the copying
 * takes in a flat folder of plain files.
 */
#include "support/both_ways.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/stdout_capture.h"

namespace snake::testing {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives nullopt, which stays distinct from an empty file. Binary mode
// keeps the bytes as they are for an exact comparison.
std::optional<std::string> FileIn(const std::string& dir, const char* name) {
  std::ifstream in(dir + "/" + name, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Shown(const std::optional<std::string>& file) {
  return file ? std::to_string(file->size()) + " bytes" : "none";
}

}  // namespace

ReplayEnding EndingOf(const ReplayOutcome& outcome, const std::string& output,
                      const std::string& soundLog, const std::string& dir) {
  // The values go in by position, so their order must follow the fields of ReplayEnding. The files
  // are read here and now, and the folder may go away afterwards.
  return {outcome.stopped,
          outcome.exitCode,
          outcome.endUnit,
          outcome.keyWaitUnits,
          outcome.keyWaits,
          output,
          soundLog,
          FileIn(dir, "records.txt"),
          FileIn(dir, "recordslast.txt")};
}

std::string Difference(const ReplayEnding& drawn, const ReplayEnding& undrawn) {
  const auto both = [](auto a, auto b) {
    std::ostringstream text;
    text << a << " drawn, " << b << " undrawn";
    return text.str();
  };
  // Only the first difference is told, with the outcome's numbers before the longer texts. The
  // record files are compared by content but shown by size, so two different files of 120 bytes
  // read as the same size on both sides.
  if (drawn.stopped != undrawn.stopped) return "stopped: " + both(drawn.stopped, undrawn.stopped);
  if (drawn.exitCode != undrawn.exitCode)
    return "exit code: " + both(drawn.exitCode, undrawn.exitCode);
  if (drawn.endUnit != undrawn.endUnit) return "end unit: " + both(drawn.endUnit, undrawn.endUnit);
  if (drawn.keyWaitUnits != undrawn.keyWaitUnits)
    return "units waited for keys: " + both(drawn.keyWaitUnits, undrawn.keyWaitUnits);
  if (drawn.keyWaits != undrawn.keyWaits)
    return "key waits: " + both(drawn.keyWaits, undrawn.keyWaits);
  if (drawn.output != undrawn.output)
    return "standard output: '" + drawn.output + "' drawn, '" + undrawn.output + "' undrawn";
  if (drawn.soundLog != undrawn.soundLog) return "sound log";
  if (drawn.records != undrawn.records)
    return "records.txt: " + both(Shown(drawn.records), Shown(undrawn.records));
  if (drawn.recordsLast != undrawn.recordsLast)
    return "recordslast.txt: " + both(Shown(drawn.recordsLast), Shown(undrawn.recordsLast));
  return "";
}

bool CanRunApart(const std::string& dir) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error))
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) return false;
  return !error;
}

ReplayEnding RunUndrawnApart(const Script& script, TimeOfDay clock, const std::string& dir) {
  std::string pattern = (fs::temp_directory_path() / "snake-undrawn-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in `pattern`, so the path is known only after
  // the call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  const std::string copy = pattern;
  struct stat status {};
  if (stat(dir.c_str(), &status) == 0) chmod(copy.c_str(), status.st_mode & 07777);
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    fs::copy_file(entry.path(), fs::path(copy) / entry.path().filename(),
                  fs::copy_options::copy_symlinks);

  // The shots stay as events that type nothing, so that the script is over
  // when it was.
  Script undrawn = script;
  for (ScriptEvent& event : undrawn.events)
    if (event.kind == ScriptEvent::Kind::Shot)
      event = {event.unit, ScriptEvent::Kind::Text, {}, "", ""};
  const fs::path previous = fs::current_path();
  // The replay finds its files by the working directory, which belongs to the whole process, so
  // nothing else may depend on it until it is put back.
  fs::current_path(copy);
  StdoutCapture capture;
  std::ostringstream sounds;
  const ReplayOutcome outcome =
      RunReplay(undrawn, clock, &sounds, nullptr, FinalPicture::NotNeeded);
  const std::string output = capture.Finish();
  fs::current_path(previous);
  ReplayEnding ending = EndingOf(outcome, output, sounds.str(), copy);
  std::error_code ignored;
  // The copy has the folder's own mode, which may keep even its owner from deleting what is in it.
  // Errors in clearing up are ignored, as the ending is already in hand.
  fs::permissions(copy, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(copy, ignored);
  return ending;
}

}  // namespace snake::testing
