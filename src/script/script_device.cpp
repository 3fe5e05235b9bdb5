#include "script/script_device.h"

#include <errno.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>

#include "files/base64.h"
#include "files/key_names.h"
#include "files/png.h"
#include "files/recording.h"
#include "pc/canvas.h"
#include "pc/cp866.h"

namespace snake {

namespace {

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

}  // namespace

bool ParseScript(std::istream& in, const std::string& name, const std::string& baseDir,
                 Script& script, std::string& error) {
  uint64_t& clock = script.end;
  std::string raw;
  int lineNumber = 0;
  bool sawEvent = false;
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
    if (verb == "clock") {
      // The time of day belongs to the start, before anything has happened.
      if (sawEvent) return fail("clock comes before the first event: " + Quote(line));
      if (script.clock) return fail("one clock only: " + Quote(line));
      TimeOfDay time;
      if (!ParseTimeOfDay(rest, time)) return fail("clock needs a time of day HH:MM:SS.hh");
      script.clock = time;
      continue;
    }
    if (verb == "records") {
      // Like the clock, the table is what the game starts from.
      if (sawEvent) return fail("records comes before the first event: " + Quote(line));
      if (script.records) return fail("one records line only: " + Quote(line));
      const std::optional<std::string> table = DecodeBase64(rest);
      if (!table || table->size() != kRecordedTableSize)
        return fail("records needs the " + std::to_string(kRecordedTableSize) +
                    " bytes of a records table in base64");
      script.records = table;
      continue;
    }
    sawEvent = true;
    if (verb == "wait") {
      uint64_t units;
      if (!ParseScriptNumber(rest, units))
        return fail("wait needs a number of units: " + Quote(line));
      clock += units;
      continue;
    } else if (verb == "key") {
      if (rest == "Break") {
        event.kind = ScriptEvent::Kind::Break;
      } else if (rest == "F11" || rest == "F12") {
        // The window keeps these two keys for itself: the game never sees them.
        continue;
      } else if (auto press = PressNamed(rest)) {
        event.press = *press;
      } else if (rest.rfind("byte", 0) == 0 || rest.rfind("scan", 0) == 0) {
        return fail("key " + rest.substr(0, 4) + " needs a number 0..255: " + Quote(line));
      } else {
        return fail("unknown key " + Quote(rest));
      }
      script.events.push_back(event);
    } else if (verb == "text") {
      // Everything after the one blank that ends the verb is typed; a bare
      // verb is a mistake rather than the four letters of its name, while a
      // blank and nothing more types nothing. It is read from the line as it
      // stands, so that blanks at its end are typed too.
      const size_t verbEnd = static_cast<size_t>(line.data() - raw.data()) + verb.size();
      if (raw.size() == verbEnd) return fail("text needs a blank before what it types");
      event.kind = ScriptEvent::Kind::Text;
      event.text = Cp866FromUtf8(std::string_view(raw).substr(verbEnd + 1));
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

namespace {

bool TakesShots(const Script& script) {
  return std::any_of(script.events.begin(), script.events.end(), [](const ScriptEvent& event) {
    return event.kind == ScriptEvent::Kind::Shot;
  });
}

}  // namespace

ScriptDevice::ScriptDevice(Script script, TimeOfDay start, std::ostream* soundLog,
                           FrameSink* frames, FinalPicture finalPicture)
    : script_(std::move(script)),
      start_(start),
      soundLog_(soundLog),
      frames_(frames),
      looked_(finalPicture == FinalPicture::Kept || frames || TakesShots(script_)) {}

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

// A wait from `from` to `until` shows a changed canvas at its start, or as
// soon as the last picture has had its frame, if that is within the wait.
void ScriptDevice::ShowDuring(uint64_t from, uint64_t until) {
  if (!frames_ || (shownAt_ && TheCanvas.version == shownVersion_)) return;
  const uint64_t at = shownAt_ ? std::max(from, *shownAt_ + kFrameUnits) : from;
  if (at > until) return;
  if (!frames_->Show(at, TheCanvas.pixels.data())) throw FramesNotWritten{errno};
  shownAt_ = at;
  shownVersion_ = TheCanvas.version;
}

// The canvas does not change during a wait, so events that fall inside it
// happen on the way with the picture as it stands.
void ScriptDevice::WaitUntil(uint64_t deadline) {
  if (next_ < script_.events.size() && script_.events[next_].unit <= deadline) HappenUpTo(deadline);
  if (Finished() && deadline > RunOnUntil()) throw ScriptEnded{now_};
  if (frames_) ShowDuring(now_, deadline);
  if (deadline > now_) now_ = deadline;
}

// Waiting for a key with none buffered, the clock jumps to the next event.
void ScriptDevice::WaitForKey() {
  ++keyWaits_;
  char probe = 0;
  deepestKeyWait_ = std::min(deepestKeyWait_, reinterpret_cast<uintptr_t>(&probe));
  HappenUpTo(now_);
  const uint64_t from = now_;
  while (!KeyWaitingInConsole()) {
    if (Finished()) {
      ShowDuring(from, UINT64_MAX);
      throw ScriptEnded{now_};
    }
    const uint64_t before = now_;
    HappenUpTo(script_.events[next_].unit);
    keyWaitUnits_ += now_ - before;
  }
  ShowDuring(from, now_);
}

TimeOfDay ScriptDevice::ReadTimeOfDay() {
  return TimeOfDayAfter(start_, now_);
}

void ScriptDevice::StartTone(uint16_t divisor) {
  if (soundLog_) *soundLog_ << now_ << " sound " << (kSpeakerClock + divisor / 2) / divisor << "\n";
}

void ScriptDevice::StopTone() {
  if (soundLog_) *soundLog_ << now_ << " nosound\n";
}

}  // namespace snake
