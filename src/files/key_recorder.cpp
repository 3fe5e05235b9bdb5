#include "files/key_recorder.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "files/path_parts.h"
#include "files/temporaries.h"

namespace snake {

namespace {

std::atomic<KeyRecorder*> activeRecorder{nullptr};

}  // namespace

KeyRecorder::~KeyRecorder() {
  Finish();
}

bool KeyRecorder::Start(const std::string& path, std::string_view version, TimeOfDay start,
                        const std::optional<std::string>& table, bool replace) {
  std::lock_guard lock(mutex_);
  // A folder in the way would be refused only by the rename at the very end,
  // after the whole game.
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!file_.Open(path, SafeFile::IfCut::Keep)) return false;
  // The room for the comment that would end the recording early is taken
  // with every line, so that a full disk still leaves a place for it.
  const std::string header = RecordingHeader(version, start, table);
  if (!file_.Reserve(header.size() + kStopNoteRoom) || !file_.Write(header)) {
    const int error = errno;
    file_.Abandon();
    errno = error;
    return false;
  }
  state_ = State::Recording;
  path_ = path;
  replace_ = replace;
  lines_ = RecordingLines();
  lastUnit_ = 0;
  stoppedAt_.reset();
  committed_ = false;
  reported_ = false;
  flusher_ = std::thread([this] { FlushWhileOpen(); });
  activeRecorder = this;
  for (const std::string& kept : KeepCutRecordings(FolderOf(file_.TargetPath())))
    std::fprintf(stderr, "snake: a recording cut short is kept as %s\n", kept.c_str());
  return true;
}

// One write per press, whole lines only, so that a run killed at any moment
// leaves a script that reads to its last line. Called under the lock.
void KeyRecorder::Append(uint64_t unit, const std::string& lines) {
  if (state_ != State::Recording) return;
  const uint64_t whole = file_.Size();
  if (!file_.Reserve(lines.size() + kStopNoteRoom)) return StopAt(unit, errno);
  if (!file_.Write(lines)) {
    const int error = errno;
    file_.CutTo(whole);
    return StopAt(unit, error);
  }
  lastUnit_ = unit;
  dirty_ = true;
  written_.notify_all();
}

// What was recorded so far takes the target's name at once, with a last
// comment that says where and why it stops; the game plays on unrecorded.
// Called under the lock.
void KeyRecorder::StopAt(uint64_t unit, int error) {
  stoppedAt_ = unit;
  stopError_ = error;
  std::string note = "# the recording stops here, at unit " + std::to_string(unit) + ": " +
                     std::strerror(error) + "\n";
  if (note.size() > kStopNoteRoom) note = note.substr(0, kStopNoteRoom - 1) + "\n";
  const uint64_t whole = file_.Size();
  if (!file_.Write(note)) file_.CutTo(whole);
  committed_ = file_.Commit(replace_);
  if (!committed_) commitError_ = errno;
  state_ = State::Stopped;
  written_.notify_all();
}

void KeyRecorder::Press(uint64_t unit, KeyPress press) {
  std::lock_guard lock(mutex_);
  if (state_ == State::Recording) Append(unit, lines_.Press(unit, press));
}

void KeyRecorder::Break(uint64_t unit) {
  std::lock_guard lock(mutex_);
  if (state_ == State::Recording) Append(unit, lines_.Break(unit));
}

// Lines reach the disk a little after they are written, a few seconds' worth
// at a time; while nothing is typed, this thread sleeps.
void KeyRecorder::FlushWhileOpen() {
  std::unique_lock lock(mutex_);
  const auto recording = [this] { return state_ == State::Recording; };
  while (recording()) {
    written_.wait(lock, [&] { return dirty_ || !recording(); });
    if (!recording()) break;
    written_.wait_for(lock, std::chrono::seconds(kRecordingFlushSeconds),
                      [&] { return !recording(); });
    if (!recording()) break;
    if (!file_.Flush()) StopAt(lastUnit_, errno);
    dirty_ = false;
  }
}

// The one line that says what became of a recording that is not whole in
// its place. Called under the lock.
void KeyRecorder::Report() {
  if (committed_ && !stoppedAt_) return;
  const bool inPlace = committed_ || file_.FailedStep() == SafeFile::Step::FlushFolder;
  std::string message = "snake: the recording " + path_;
  if (stoppedAt_)
    message += " stops at unit " + std::to_string(*stoppedAt_) + ": " + std::strerror(stopError_);
  if (committed_) {
    message += "; what was recorded before is kept in it";
  } else if (inPlace) {
    message += std::string(stoppedAt_ ? "; it is written" : " is written") +
               ", but its folder could not be flushed to the disk: " + std::strerror(commitError_);
  } else {
    message += std::string(stoppedAt_ ? "; it" : "") + " cannot take its name (" +
               std::strerror(commitError_) + "), so what was recorded is kept in " +
               file_.TemporaryPath();
  }
  std::fprintf(stderr, "%s\n", message.c_str());
}

bool KeyRecorder::Finish() {
  KeyRecorder* self = this;
  activeRecorder.compare_exchange_strong(self, nullptr);
  std::thread flusher;
  bool whole = true;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Idle) return true;
    if (state_ == State::Recording) {
      committed_ = file_.Commit(replace_);
      if (!committed_) commitError_ = errno;
    }
    state_ = State::Done;
    written_.notify_all();
    flusher.swap(flusher_);
    if (!reported_) Report();
    reported_ = true;
    whole = committed_ && !stoppedAt_;
  }
  if (flusher.joinable()) flusher.join();
  return whole;
}

void KeyRecorder::Abandon() {
  KeyRecorder* self = this;
  activeRecorder.compare_exchange_strong(self, nullptr);
  std::thread flusher;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Recording) file_.Abandon();
    state_ = State::Idle;
    written_.notify_all();
    flusher.swap(flusher_);
  }
  if (flusher.joinable()) flusher.join();
}

void KeyRecorder::FinishActive() {
  if (KeyRecorder* recorder = activeRecorder.exchange(nullptr)) recorder->Finish();
}

std::vector<std::string> KeepCutRecordings(const std::string& folder) {
  std::vector<std::string> kept;
  for (const CutFile& cut : CutFilesIn(folder)) {
    // NAME.txt becomes NAME.cut-PID.txt: still a script by its ending.
    const size_t dot = cut.target.rfind('.');
    const bool hasEnding = dot != std::string::npos && dot > 0;
    const std::string name = folder + "/" + (hasEnding ? cut.target.substr(0, dot) : cut.target) +
                             ".cut-" + std::to_string(cut.maker) +
                             (hasEnding ? cut.target.substr(dot) : "");
    if (RenameWithoutReplacing(cut.temporary, name)) kept.push_back(name);
  }
  return kept;
}

}  // namespace snake
