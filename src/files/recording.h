// A recording: a session written as a snake-replay script, the same for every
// host. A comment with the version, the time of day at the start (`clock`),
// the records table the game began from (`records`, in base64), then `wait N`
// and `key K` for each press at the unit the console received it. With the
// table in it, a recording is the whole game: it replays the same in an
// empty folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/console.h"
#include "pc/device.h"

namespace snake {

// The first lines of a recording. `table` is left out when the game began
// without a whole table (a missing or short records file, which the game
// stops on as soon as it reads it; the replay stops the same way).
std::string RecordingHeader(std::string_view version, TimeOfDay start,
                            const std::optional<std::string>& table);

// The table a game begins from: the first kRecordsBlockSize bytes of the
// records file at `path`, when it is a regular file that holds them. Never
// blocks: anything but a regular file gives nothing.
std::optional<std::string> TableToRecord(const std::string& path);

// Where the key schedule writes what the console received, each press at
// the unit it reached the console.
class PressLog {
 public:
  virtual ~PressLog() = default;
  virtual void Press(uint64_t unit, KeyPress press) = 0;
  virtual void Break(uint64_t unit) = 0;
};

// The lines of each press, a `wait` before it when time has passed since the
// one before.
class RecordingLines {
 public:
  std::string Press(uint64_t unit, KeyPress press);
  std::string Break(uint64_t unit);

 private:
  std::string At(uint64_t unit, std::string_view line);
  uint64_t lastUnit_ = 0;
};

// A recording kept in memory, whole at any moment: the page's, which the
// player saves when he asks for it.
class RecordingText final : public PressLog {
 public:
  // Starts afresh with the first lines.
  void Start(std::string_view version, TimeOfDay start, const std::optional<std::string>& table);
  void Press(uint64_t unit, KeyPress press) override { text_ += lines_.Press(unit, press); }
  void Break(uint64_t unit) override { text_ += lines_.Break(unit); }
  const std::string& Text() const { return text_; }

 private:
  RecordingLines lines_;
  std::string text_;
};

}  // namespace snake
