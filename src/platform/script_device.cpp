#include "platform/script_device.h"

#include <errno.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>

#include "platform/canvas.h"
#include "platform/cp866.h"
#include "platform/pc_keys.h"
#include "platform/png.h"

namespace snake {

namespace {

constexpr uint64_t kHundredthsPerDay = 24ull * 60 * 60 * 100;

// Named keys as the keyboard delivers them: a character, or 0 and a scan code.
const std::map<std::string, KeyPress>& NamedKeys() {
  static const std::map<std::string, KeyPress> keys = [] {
    std::map<std::string, KeyPress> k{
        {"Space", {' ', 0}},       {"Enter", {kKeyEnter, 0}},
        {"Esc", {kKeyEsc, 0}},     {"Backspace", {kKeyBackspace, 0}},
        {"Tab", {kKeyTab, 0}},     {"Up", {0, kKeyUp}},
        {"Down", {0, kKeyDown}},   {"Left", {0, kKeyLeft}},
        {"Right", {0, kKeyRight}}, {"Home", {0, kKeyHome}},
        {"End", {0, kKeyEnd}},     {"PgUp", {0, kKeyPgUp}},
        {"PgDn", {0, kKeyPgDn}},   {"Ins", {0, kKeyIns}},
        {"Del", {0, kKeyDel}},
    };
    for (int f = 1; f <= 10; ++f)
      k["F" + std::to_string(f)] = {0, static_cast<uint8_t>(kKeyF1 + f - 1)};
    for (char c = 'A'; c <= 'Z'; ++c) {
      const auto letter = static_cast<uint8_t>(c - 'A');
      k[std::string("Ctrl+") + c] = {static_cast<uint8_t>(kKeyCtrlA + letter), 0};
      k[std::string("Alt+") + c] = {0, kLetterScan[letter]};
    }
    return k;
  }();
  return keys;
}

// A count of units or a byte: decimal, or hexadecimal after 0x, with no sign
// and nothing after the digits; at most 40 bits, beyond any script's length.
bool ParseNumber(const std::string& text, uint64_t& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    first += 2;
  }
  uint64_t parsed = 0;
  const auto [end, error] = std::from_chars(first, last, parsed, base);
  if (first == last || error != std::errc() || end != last || parsed > 0xFFFFFFFFFFull)
    return false;
  value = parsed;
  return true;
}

std::string_view TrimView(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A piece of a bad line for a message: a line of megabytes is cut, at a
// character's first byte.
constexpr size_t kQuotedBytes = 80;
std::string Quote(std::string_view text) {
  if (text.size() <= kQuotedBytes) return "'" + std::string(text) + "'";
  size_t cut = kQuotedBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + std::string(text.substr(0, cut)) + "'...";
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool ParseTimeOfDay(const std::string& text, TimeOfDay& time) {
  int h, m, s, hs;
  char tail;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d.%2d%c", &h, &m, &s, &hs, &tail) != 4) return false;
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || hs < 0 || hs > 99) return false;
  time = {h, m, s, hs};
  return true;
}

bool ParseScript(std::istream& in, const std::string& name, const std::string& baseDir,
                 Script& script, std::string& error) {
  uint64_t& clock = script.end;
  std::string raw;
  int lineNumber = 0;
  auto fail = [&](const std::string& message) {
    error = name + ":" + std::to_string(lineNumber) + ": " + message;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNumber;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Views into the line, so that a huge one is held once.
    const std::string_view line = TrimView(raw);
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string_view verb = line.substr(0, space);
    // A text's rest can be as long as the script; it is read from the line.
    const std::string rest = space == std::string_view::npos || verb == "text"
                                 ? ""
                                 : std::string(TrimView(line.substr(space + 1)));
    ScriptEvent event;
    event.unit = clock;
    if (verb == "wait") {
      uint64_t units;
      if (!ParseNumber(rest, units)) return fail("wait needs a number of units: " + Quote(line));
      clock += units;
      continue;
    } else if (verb == "key") {
      if (rest.size() == 1 && rest[0] > ' ' && rest[0] < 127) {
        event.press = {static_cast<uint8_t>(rest[0]), 0};
      } else if (rest.rfind("byte", 0) == 0 && rest.size() > 4 &&
                 (rest[4] == ' ' || rest[4] == '\t')) {
        uint64_t value;
        if (!ParseNumber(Trim(rest.substr(5)), value) || value > 255)
          return fail("key byte needs a number 0..255: " + Quote(line));
        event.press = {static_cast<uint8_t>(value), 0};
      } else if (rest == "Break") {
        event.kind = ScriptEvent::Kind::Break;
      } else if (rest == "F11" || rest == "F12") {
        // The window keeps these two keys for itself: the game never sees them.
        continue;
      } else {
        auto found = NamedKeys().find(rest);
        if (found == NamedKeys().end()) return fail("unknown key " + Quote(rest));
        event.press = found->second;
      }
      script.events.push_back(event);
    } else if (verb == "text") {
      // Everything after the one blank that ends the verb is typed; a bare
      // verb is a mistake rather than the four letters of its name, while a
      // blank and nothing more types nothing.
      const bool bare = raw.size() - static_cast<size_t>(line.data() - raw.data()) == verb.size();
      if (bare) return fail("text needs a blank before what it types");
      event.kind = ScriptEvent::Kind::Text;
      if (space != std::string_view::npos) event.text = Cp866FromUtf8(line.substr(space + 1));
      if (!event.text.empty()) script.events.push_back(std::move(event));
    } else if (verb == "shot") {
      if (rest.empty()) return fail("shot needs a file name");
      event.kind = ScriptEvent::Kind::Shot;
      event.path = (!baseDir.empty() && rest[0] != '/') ? baseDir + "/" + rest : rest;
      script.events.push_back(event);
    } else {
      return fail("unknown verb " + Quote(verb));
    }
  }
  if (in.bad()) {
    error = name + ": cannot be read";
    return false;
  }
  return true;
}

ScriptDevice::ScriptDevice(Script script, TimeOfDay start, std::ostream* soundLog)
    : script_(std::move(script)),
      startHundredths_(((start.hours * 60ull + start.minutes) * 60 + start.seconds) * 100 +
                       start.hundredths),
      soundLog_(soundLog) {}

void ScriptDevice::Happen(const ScriptEvent& event) {
  switch (event.kind) {
    case ScriptEvent::Kind::Press:
      if (!DeliverPress(event.press)) ++dropped_;
      break;
    case ScriptEvent::Kind::Text:
      for (char c : event.text)
        if (!DeliverPress({static_cast<uint8_t>(c), 0})) ++dropped_;
      break;
    case ScriptEvent::Kind::Break:
      DeliverBreak();
      break;
    case ScriptEvent::Kind::Shot: {
      const uint8_t* pixels = TheCanvas.pixels.data();
      snapshots_.push_back({event.path, now_, {pixels, pixels + TheCanvas.pixels.size()}});
      if (!WriteIndexedPng(event.path, pixels, kCanvasWidth, kCanvasHeight))
        throw PictureNotWritten{event.path, errno};
      break;
    }
  }
}

void ScriptDevice::HappenUpTo(uint64_t unit) {
  while (next_ < script_.events.size() && script_.events[next_].unit <= unit) {
    if (script_.events[next_].unit > now_) now_ = script_.events[next_].unit;
    Happen(script_.events[next_++]);
  }
}

void ScriptDevice::Poll() {
  HappenUpTo(now_);
}

// The script is over when all its events have happened and the program has
// read every key it typed: keys typed ahead are still the script's to give.
bool ScriptDevice::Finished() {
  if (next_ < script_.events.size() || KeyWaitingInConsole()) return false;
  if (!finishedAt_) finishedAt_ = now_;
  return true;
}

// After the script is over the program runs on a little, so that what its
// last key began (a wipe, the way out, a game's end) can finish.
uint64_t ScriptDevice::RunOnUntil() const {
  return std::max(script_.end, finishedAt_.value_or(now_)) + kRunOnUnits;
}

// The canvas does not change during a wait, so events that fall inside it
// happen on the way with the picture as it stands.
void ScriptDevice::WaitUntil(uint64_t deadline) {
  HappenUpTo(deadline);
  if (Finished() && deadline > RunOnUntil()) throw ScriptEnded{now_};
  if (deadline > now_) now_ = deadline;
}

// Waiting for a key with none buffered, the clock jumps to the next event.
void ScriptDevice::WaitForKey() {
  char probe = 0;
  deepestKeyWait_ = std::min(deepestKeyWait_, reinterpret_cast<uintptr_t>(&probe));
  HappenUpTo(now_);
  while (!KeyWaitingInConsole()) {
    if (Finished()) throw ScriptEnded{now_};
    const uint64_t before = now_;
    HappenUpTo(script_.events[next_].unit);
    keyWaitUnits_ += now_ - before;
  }
}

TimeOfDay ScriptDevice::ReadTimeOfDay() {
  uint64_t hundredths =
      (startHundredths_ + now_ * kMicrosecondsPerUnit / 10000) % kHundredthsPerDay;
  TimeOfDay time;
  time.hundredths = static_cast<int>(hundredths % 100);
  time.seconds = static_cast<int>(hundredths / 100 % 60);
  time.minutes = static_cast<int>(hundredths / 6000 % 60);
  time.hours = static_cast<int>(hundredths / 360000);
  return time;
}

void ScriptDevice::StartTone(uint16_t divisor) {
  if (soundLog_) *soundLog_ << now_ << " sound " << (kSpeakerClock + divisor / 2) / divisor << "\n";
}

void ScriptDevice::StopTone() {
  if (soundLog_) *soundLog_ << now_ << " nosound\n";
}

}  // namespace snake
