// A recording sent to the hall, read before anything is replayed: the script
// as snake-replay reads it, the records table the game began from, and how
// long the game lasts on its own clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program/records_state.h"

namespace snake {

// The block of a records file (files/records_format.h).
using RecordsBlock = std::string;

// Six hours of game time, in units of 30 microseconds.
constexpr uint64_t kUnitsPerHour = 120'000'000;

struct Recording {
  RecordsBlock records;  // the table the game began from, its `records` line
  uint64_t units = 0;    // the script's own length on the game's clock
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

// A script that begins from the table: its `records` line, then `rest`.
std::string ScriptFrom(const RecordsBlock& table, std::string_view rest);

}  // namespace snake
