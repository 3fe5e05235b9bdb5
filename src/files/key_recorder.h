// A session written as a recording (files/recording.h) while it is played.
// The lines go to a temporary beside the target at once, are flushed to the
// disk a few seconds later, and the temporary takes the target's name when
// the run ends. A run cut short leaves the temporary, a script that replays
// up to the cut, which the next recording into the same folder makes
// visible. A recording never costs the game anything: when a write fails,
// what was recorded before stays on the disk under the target's name, with a
// last comment that says where and why the recording stops, and the game
// plays on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/recording.h"
#include "files/safe_write.h"
#include "pc/console.h"
#include "pc/device.h"

namespace snake {

// How long a written line may wait for its flush to the disk.
constexpr int kRecordingFlushSeconds = 2;

// The room kept on the disk for the comment that ends a recording early.
constexpr size_t kStopNoteRoom = 256;

class KeyRecorder final : public PressLog {
 public:
  KeyRecorder() = default;
  ~KeyRecorder() override;  // finishes the recording
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // Opens the temporary and writes the first lines, with the table the game
  // begins from when there is one; false (errno set) when the temporary
  // cannot be made. With `replace` false the recording never takes the place
  // of a file that has its name by the end. The recordings that a crash cut
  // short in the same folder are made visible first (KeepCutRecordings).
  bool Start(const std::string& path, std::string_view version, TimeOfDay start,
             const std::optional<std::string>& table, bool replace = true);
  void Press(uint64_t unit, KeyPress press) override;
  void Break(uint64_t unit) override;
  // What to do once the recording is whole in its place, however the run
  // ends: done by Finish, once, on the thread that finishes it (a stop by
  // signal waits for it). Not done when the recording is not whole.
  void AfterWhole(std::function<void()> action);
  // Gives the recording its name. Safe from any thread, once; true when the
  // whole recording is in place (or nothing was being recorded). Otherwise
  // one line on standard error says what became of it and why.
  bool Finish();

  // The recording that a stop by signal must finish before the process goes;
  // one that another thread is finishing is waited for.
  static void FinishActive();

 private:
  enum class State { Idle, Recording, Stopped, Done };
  void Append(uint64_t unit, const std::string& lines);
  void StopAt(uint64_t unit, int error);
  void Report();
  void FlushWhileOpen();
  bool FinishNow();

  std::mutex mutex_;
  std::condition_variable written_;
  SafeFile file_;
  State state_ = State::Idle;
  bool dirty_ = false;
  bool replace_ = true;
  RecordingLines lines_;
  uint64_t lastUnit_ = 0;
  std::string path_;
  // Where and why the recording stopped early, if it did.
  std::optional<uint64_t> stoppedAt_;
  int stopError_ = 0;
  bool committed_ = false;
  int commitError_ = 0;
  bool reported_ = false;
  std::function<void()> afterWhole_;
  std::thread flusher_;
};

// A recording cut short, and the name it was given: empty when it could not
// take one, for `error`.
struct CutKept {
  std::string temporary;
  std::string kept;
  int error;
};

// The recordings in `folder` that a crash or SIGKILL cut short (their
// temporaries, whose process is gone) become visible files beside them:
// NAME.txt becomes NAME.cut-PID.txt, or NAME.cut-PID-2.txt and so on when
// that name is taken (a process id comes round again), never over a file.
std::vector<CutKept> KeepCutRecordings(const std::string& folder);

}  // namespace snake
