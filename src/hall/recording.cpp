#include "hall/recording.h"

#include <cstdio>
#include <sstream>

#include "files/base64.h"
#include "files/recording_reader.h"
#include "pc/cp866.h"

namespace snake {

namespace {

// The name a recording's lines are given in messages, as snake-replay gives
// the file's.
constexpr char kRecordingName[] = "recording";

std::string At(int line, const std::string& reason) {
  return std::string(kRecordingName) + ":" + std::to_string(line) + ": " + reason;
}

// H:MM:SS.hh of game time, a unit being 30 microseconds.
std::string DurationOf(uint64_t units) {
  const uint64_t hundredths = units * 3 / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu",
                static_cast<unsigned long long>(hundredths / 360000),
                static_cast<unsigned long long>(hundredths / 6000 % 60),
                static_cast<unsigned long long>(hundredths / 100 % 60),
                static_cast<unsigned long long>(hundredths % 100));
  return text;
}

}  // namespace

std::string ScriptFrom(const RecordsBlock& table, std::string_view rest) {
  return "records " + EncodeBase64(table) + "\n" + std::string(rest);
}

bool ReadRecording(std::string_view body, uint64_t maxUnits, Recording& recording,
                   RecordingRefusal& refusal) {
  auto refuse = [&](int status, std::string reason) {
    refusal = {status, std::move(reason)};
    return false;
  };
  if (!IsPlainUtf8(body)) return refuse(400, "a recording is UTF-8 text without NUL bytes");

  std::istringstream in{std::string(body)};
  Script script;
  std::string error;
  if (!ParseScript(in, kRecordingName, "", script, error)) return refuse(400, error);
  // A picture asked for by the recording would be written where the replay
  // runs; the games the window and the page record take none.
  for (const ScriptEvent& event : script.events)
    if (event.kind == ScriptEvent::Kind::Shot)
      return refuse(400, At(event.line, "a recording for the hall takes no pictures"));
  if (!script.records)
    return refuse(422,
                  "the recording holds no records line: the table its game began from is "
                  "unknown, so the game cannot be replayed as it was played");
  recording.records = *script.records;
  recording.units = script.end;
  if (script.end > maxUnits)
    return refuse(422, "the game lasts " + DurationOf(script.end) + " on its clock (" +
                           std::to_string(script.end) +
                           " units), longer than the hall's limit of " + DurationOf(maxUnits));
  return true;
}

}  // namespace snake
