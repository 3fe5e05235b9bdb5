/*
 * Checks a recording's text, and names the game in it by hashing a normalised rewriting of the
 * script. ReadRecording and GameHashOf share one path: ParseBody fills a Script, GameForm writes
 * it out again in a fixed form, and ContentHash digests that form rather than the bytes received.
 * ReadRecording adds the hall's own conditions on top, while ScriptFrom goes the other way and
 * puts a table in front of script text. No state is kept between calls.
 */
#include "hall/recording.h"

#include <openssl/evp.h>

#include <cstdio>
#include <sstream>

#include "files/base64.h"
#include "files/recording_reader.h"
#include "pc/cp866.h"
#include "pc/time_of_day.h"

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
  // Multiplying before dividing keeps the precision, and the rest is cut off: 333 units give 0
  // hundredths, 334 give 1, and 120,000,000 give 360,000, printed as 1:00:00.00.
  const uint64_t hundredths = units * 3 / 1000;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%02llu",
                static_cast<unsigned long long>(hundredths / 360000),
                static_cast<unsigned long long>(hundredths / 6000 % 60),
                static_cast<unsigned long long>(hundredths / 100 % 60),
                static_cast<unsigned long long>(hundredths % 100));
  return text;
}

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned k = 0; k < length; ++k) {
    // The high four bits go first, so the byte 0xAF becomes "af"; bytes are unsigned, which keeps
    // both indexes within 0 to 15.
    text.push_back(kDigits[bytes[k] >> 4]);
    text.push_back(kDigits[bytes[k] & 15]);
  }
  return text;
}

// One press of the game's form: the character, or 0 and the scan code.
void AddPress(std::string& form, uint64_t unit, KeyPress press) {
  // Character 97 at unit 120 gives "120 press 97" whatever its scan code; with character 0 and
  // scan code 72 it is "120 press 0 72".
  form += std::to_string(unit) +
          (press.character != 0 ? " press " + std::to_string(press.character)
                                : " press 0 " + std::to_string(press.scan)) +
          "\n";
}

bool ParseBody(std::string_view body, Script& script, std::string& error) {
  std::istringstream in{std::string(body)};
  return ParseScript(in, kRecordingName, "", script, error);
}

}  // namespace

std::string GameForm(const Script& script) {
  // A script without a clock line hashes like one that states midnight. Changing anything in this
  // text changes the hashes, so those computed earlier would no longer match.
  std::string form = "clock " + FormatTimeOfDay(script.clock.value_or(TimeOfDay{0, 0, 0, 0})) +
                     "\nrecords " + EncodeBase64(script.records.value_or("")) + "\n";
  for (const ScriptEvent& event : script.events) {
    switch (event.kind) {
      case ScriptEvent::Kind::Press:
        AddPress(form, event.unit, event.press);
        break;
      case ScriptEvent::Kind::Text:
        // The text "ab" at unit 500 becomes "500 press 97" and "500 press 98", just as two
        // separate presses would.
        for (const char c : event.text) AddPress(form, event.unit, {static_cast<uint8_t>(c), 0});
        break;
      case ScriptEvent::Kind::Break:
        form += std::to_string(event.unit) + " break\n";
        break;
      case ScriptEvent::Kind::Shot:
        form += std::to_string(event.unit) + " shot " + event.path + "\n";
        break;
    }
  }
  return form + std::to_string(script.end) + " end\n";
}

std::string ContentHash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return Hex(digest, length);
}

std::optional<std::string> GameHashOf(std::string_view body) {
  Script script;
  std::string error;
  // Only parsing can fail here: the hall's conditions on shots, the records line and length are
  // not applied.
  if (!ParseBody(body, script, error)) return std::nullopt;
  return ContentHash(GameForm(script));
}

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

  Script script;
  std::string error;
  if (!ParseBody(body, script, error)) return refuse(400, error);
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
  recording.game = ContentHash(GameForm(script));
  // A game of exactly maxUnits passes. By now `recording` is already filled, so its contents count
  // only when true is returned.
  if (script.end > maxUnits)
    return refuse(422, "the game lasts " + DurationOf(script.end) + " on its clock (" +
                           std::to_string(script.end) +
                           " units), longer than the hall's limit of " + DurationOf(maxUnits));
  return true;
}

}  // namespace snake
