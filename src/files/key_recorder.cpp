#include "files/key_recorder.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace snake {

namespace {

std::atomic<KeyRecorder*> activeRecorder{nullptr};

}  // namespace

KeyRecorder::~KeyRecorder() {
  Finish();
}

bool KeyRecorder::Start(const std::string& path, std::string_view version, TimeOfDay start,
                        const std::optional<std::string>& table) {
  std::lock_guard lock(mutex_);
  // A folder in the way would be refused only by the rename at the very end,
  // after the whole game.
  struct stat status;
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!file_.Open(path)) return false;
  if (!file_.Write(RecordingHeader(version, start, table))) {
    const int error = errno;
    file_.Abandon();
    errno = error;
    return false;
  }
  open_ = true;
  path_ = path;
  lines_ = RecordingLines();
  flusher_ = std::thread([this] { FlushWhileOpen(); });
  activeRecorder = this;
  return true;
}

// One write per press, whole lines only, so that a run killed at any moment
// leaves a script that reads to its last line. Called under the lock.
void KeyRecorder::Append(const std::string& lines) {
  if (!file_.Write(lines)) {
    failed_ = true;
    std::fprintf(stderr, "snake: the recording %s stops here: %s\n", path_.c_str(),
                 std::strerror(errno));
    return;
  }
  dirty_ = true;
  written_.notify_all();
}

void KeyRecorder::Press(uint64_t unit, KeyPress press) {
  std::lock_guard lock(mutex_);
  if (open_ && !failed_) Append(lines_.Press(unit, press));
}

void KeyRecorder::Break(uint64_t unit) {
  std::lock_guard lock(mutex_);
  if (open_ && !failed_) Append(lines_.Break(unit));
}

// Lines reach the disk a little after they are written, a few seconds' worth
// at a time; while nothing is typed, this thread sleeps.
void KeyRecorder::FlushWhileOpen() {
  std::unique_lock lock(mutex_);
  while (open_) {
    written_.wait(lock, [this] { return dirty_ || !open_; });
    if (!open_) break;
    written_.wait_for(lock, std::chrono::seconds(kRecordingFlushSeconds),
                      [this] { return !open_; });
    if (!open_) break;
    if (!failed_ && !file_.Flush()) {
      failed_ = true;
      std::fprintf(stderr, "snake: the recording %s cannot be flushed: %s\n", path_.c_str(),
                   std::strerror(errno));
    }
    dirty_ = false;
  }
}

bool KeyRecorder::Finish() {
  KeyRecorder* self = this;
  activeRecorder.compare_exchange_strong(self, nullptr);
  std::thread flusher;
  bool committed = true;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return true;
    open_ = false;
    written_.notify_all();
    flusher.swap(flusher_);
    committed = file_.Commit();
    if (!committed)
      std::fprintf(stderr, "snake: the recording %s cannot be written: %s\n", path_.c_str(),
                   std::strerror(errno));
  }
  if (flusher.joinable()) flusher.join();
  return committed;
}

void KeyRecorder::FinishActive() {
  if (KeyRecorder* recorder = activeRecorder.exchange(nullptr)) recorder->Finish();
}

}  // namespace snake
