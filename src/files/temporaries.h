// The temporaries of the safe write (files/safe_write.h): how they are
// named, which of them a killed process left behind, and the ones a stop by
// signal removes.
#pragma once

#include <string>
#include <vector>

namespace snake {

// What the name of a temporary for the target `name` in `folder` begins
// with; a counter follows. Hidden, beside its target, and telling which
// process made it: ".NAME.PID-", and ".NAME.part-PID-" for one that is kept
// when cut.
std::string TemporaryStem(const std::string& folder, const std::string& name, bool kept);

// A killed save leaves its temporary behind; the next one removes those of
// the same target whose process is gone. Those that are kept when cut are
// never among them.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name);

// Where a temporary being made is known to RemoveTemporariesNow: a slot, or
// -1 when none is free or the path is too long for it.
int TakeSignalSlot(const std::string& path);
void FreeSignalSlot(int& slot);

// Removes the temporaries of the files being made now (IfCut::Remove), for a
// program that a signal stops: only what is safe in a signal handler, for a
// program that makes its files on one thread. A temporary whose path is
// longer than the handler can hold is left to the next write's clean-up.
void RemoveTemporariesNow();

// A temporary of IfCut::Keep whose process is gone: a recording that a crash
// or SIGKILL cut short.
struct CutFile {
  std::string temporary;  // its path
  std::string target;     // the name it was to take, in the same folder
  long maker;             // the process that made it
};
std::vector<CutFile> CutFilesIn(const std::string& folder);

}  // namespace snake
