// A recording sent to the hall, read before anything is replayed: the script
// as snake-replay reads it, the records table the game began from, and how
// long the game lasts on its own clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "program/records_state.h"

namespace snake {

// The 650 bytes of a records.txt.
using RecordsBlock = std::string;

// Six hours of game time, in units of 30 microseconds.
constexpr uint64_t kUnitsPerHour = 120'000'000;

struct Recording {
  // What the replay is given: the text as it came, with its `records` line
  // blanked, since the table goes into the replay's folder as records.txt.
  std::string script;
  RecordsBlock records;  // the table the game began from
  uint64_t units = 0;    // the script's own length on the game's clock
};

// Why a recording is not replayed: 400 when it cannot be read (the line and
// the reason, as snake-replay gives them), 422 when it is read but the hall
// does not replay it.
struct RecordingRefusal {
  int status = 0;
  std::string reason;
};

// Reads a body. A recording without a `records` line began from the empty
// table. On false, `refusal` says why.
bool ReadRecording(std::string_view body, uint64_t maxUnits, Recording& recording,
                   RecordingRefusal& refusal);

// The 650 bytes of the `records` line's standard base64 (868 characters with
// its padding); false when it is anything else.
bool DecodeRecordsLine(std::string_view base64, RecordsBlock& block);
std::string EncodeRecordsLine(const RecordsBlock& block);

}  // namespace snake
