// A session written as a recording (files/recording.h) while it is played.
// The lines go to a
// temporary beside the target at once, are flushed to the disk a few seconds
// later, and the temporary takes the target's name when the run ends. A run
// cut short leaves the temporary, a script that replays up to the cut.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "files/recording.h"
#include "files/safe_write.h"
#include "pc/console.h"
#include "pc/device.h"

namespace snake {

// How long a written line may wait for its flush to the disk.
constexpr int kRecordingFlushSeconds = 2;

class KeyRecorder final : public PressLog {
 public:
  KeyRecorder() = default;
  ~KeyRecorder() override;  // finishes the recording
  KeyRecorder(const KeyRecorder&) = delete;
  KeyRecorder& operator=(const KeyRecorder&) = delete;

  // Opens the temporary and writes the first lines, with the table the game
  // begins from when there is one; false (errno set) when the temporary
  // cannot be made.
  bool Start(const std::string& path, std::string_view version, TimeOfDay start,
             const std::optional<std::string>& table);
  void Press(uint64_t unit, KeyPress press) override;
  void Break(uint64_t unit) override;
  // Gives the recording its name. Safe from any thread, once; true when the
  // file is in place (or nothing was being recorded).
  bool Finish();

  // The recording that a stop by signal must finish before the process goes.
  static void FinishActive();

 private:
  void Append(const std::string& lines);
  void FlushWhileOpen();

  std::mutex mutex_;
  std::condition_variable written_;
  SafeFile file_;
  bool open_ = false;
  bool dirty_ = false;
  bool failed_ = false;
  RecordingLines lines_;
  std::string path_;
  std::thread flusher_;
};

}  // namespace snake
