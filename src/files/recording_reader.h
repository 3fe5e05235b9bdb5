// The reader of scripts: the format every recording is written in
// (files/recording.h writes it) and snake-replay plays. One event a line,
// each with the unit at which it happens on the script's own clock and the
// line it was read from, after the time of day and the records table the
// game began from. Whoever plays, checks or watches a recording takes it
// from here, read once.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/device.h"

namespace snake {

struct ScriptEvent {
  enum class Kind { Press, Text, Break, Shot };
  uint64_t unit = 0;  // when it happens, on the script's clock
  Kind kind = Kind::Press;
  KeyPress press{};
  std::string path;  // for a shot
  // For a text: its characters in code page 866, each one press (the
  // character, scan code 0) at the text's unit, as if typed one by one.
  std::string text;
  int line = 0;  // the script's line it was read from, from 1; 0 when made in code
};

struct Script {
  std::vector<ScriptEvent> events;   // in the order of their units
  uint64_t end = 0;                  // the script's clock after its last line, waits included
  std::optional<TimeOfDay> clock{};  // the time of day at the start, if the script gives it
  // The records table the game began from (kRecordsBlockSize bytes), if the
  // script gives it.
  std::optional<std::string> records{};
};

// Reads a script; on a line it does not understand, false with the message
// naming the line (`name`:line: why). Relative shot paths are taken from
// baseDir when it is not empty.
bool ParseScript(std::istream& in, const std::string& name, const std::string& baseDir,
                 Script& script, std::string& error);

}  // namespace snake
