// A recording sent to the hall, read before anything is replayed: the script
// as snake-replay reads it, the records table the game began from, how long
// the game lasts on its own clock, and which game it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/recording_reader.h"
#include "program/records_state.h"

namespace snake {

// The block of a records file (files/records_format.h).
using RecordsBlock = std::string;

// Six hours of game time, in units of 30 microseconds.
constexpr uint64_t kUnitsPerHour = 120'000'000;

struct Recording {
  RecordsBlock records;  // the table the game began from, its `records` line
  uint64_t units = 0;    // the script's own length on the game's clock
  // The game's hash: SHA-256 of its canonical form (GameForm), in hexadecimal.
  // Two recordings with one hash replay as one game.
  std::string game;
};

// Why a recording is not replayed: 400 when it cannot be read (the line and
// the reason, as snake-replay gives them), 422 when it is read but the hall
// does not replay it.
struct RecordingRefusal {
  int status = 0;
  std::string reason;
};

// Reads a body as snake-replay reads a script. A recording for the hall
// holds the table its game began from, since its replay begins in an empty
// folder. On false, `refusal` says why.
bool ReadRecording(std::string_view body, uint64_t maxUnits, Recording& recording,
                   RecordingRefusal& refusal);

// What makes a replay the game it is, as one text: the time of day at the
// start (00:00:00.00 when the script gives none), the table the game began
// from, every press at its unit (a text's characters one by one, a press
// with a character without its scan code, which the game never reads), and
// the unit at which the script ends, which says how long the game may run
// on. Comments, blank lines, line ends, how the waits are split and the
// order of the lines before the first event are not part of it.
std::string GameForm(const Script& script);

// SHA-256 of the bytes, in lower-case hexadecimal.
std::string ContentHash(std::string_view bytes);

// The game's hash of a stored recording, or nothing when it cannot be read.
std::optional<std::string> GameHashOf(std::string_view body);

// A script that begins from the table: its `records` line, then `rest`.
std::string ScriptFrom(const RecordsBlock& table, std::string_view rest);

}  // namespace snake
