#include "files/recording_reader.h"

#include <istream>
#include <string_view>
#include <utility>

#include "files/base64.h"
#include "files/key_names.h"
#include "files/records_format.h"
#include "pc/cp866.h"
#include "pc/time_of_day.h"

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
  const bool whole = text.size() <= kQuotedBytes;
  size_t cut = whole ? text.size() : kQuotedBytes;
  while (!whole && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  // Appended, not added to a literal: GCC 12 at -O3 takes the library's copy
  // in "'" + std::string(text) for an overlap (-Wrestrict), which it is not.
  std::string quoted = "'";
  quoted.append(text.substr(0, cut));
  quoted += whole ? "'" : "'...";
  return quoted;
}

// Reads a script line by line into `script`; a line it refuses leaves the
// reason in Fault().
class ScriptReader {
 public:
  ScriptReader(const std::string& baseDir, Script& script) : baseDir_(baseDir), script_(script) {}

  // One line without its end, numbered from 1.
  bool Read(int number, std::string_view raw);
  const std::string& Fault() const { return fault_; }

 private:
  bool Refuse(std::string why) {
    fault_ = std::move(why);
    return false;
  }
  bool Clock(std::string_view line, const std::string& rest);
  bool Records(std::string_view line, const std::string& rest);
  bool Wait(std::string_view line, const std::string& rest);
  bool Key(std::string_view line, const std::string& rest, ScriptEvent event);
  bool Text(std::string_view raw, size_t verbEnd, ScriptEvent event);
  bool Shot(const std::string& rest, ScriptEvent event);

  const std::string& baseDir_;
  Script& script_;
  bool sawEvent_ = false;
  std::string fault_;
};

bool ScriptReader::Read(int number, std::string_view raw) {
  // Views into the line, so that a huge one is held once.
  const std::string_view line = TrimView(raw);
  if (line.empty() || line[0] == '#') return true;
  const size_t space = line.find_first_of(" \t");
  const std::string_view verb = line.substr(0, space);
  // A text's rest can be as long as the script; it is read from the line.
  const std::string rest = space == std::string_view::npos || verb == "text"
                               ? ""
                               : std::string(TrimView(line.substr(space + 1)));
  if (verb == "clock") return Clock(line, rest);
  if (verb == "records") return Records(line, rest);
  sawEvent_ = true;
  ScriptEvent event;
  event.unit = script_.end;
  event.line = number;
  if (verb == "wait") return Wait(line, rest);
  if (verb == "key") return Key(line, rest, std::move(event));
  if (verb == "text")
    return Text(raw, static_cast<size_t>(line.data() - raw.data()) + verb.size(), std::move(event));
  if (verb == "shot") return Shot(rest, std::move(event));
  return Refuse("unknown verb " + Quote(verb));
}

// The time of day belongs to the start, before anything has happened.
bool ScriptReader::Clock(std::string_view line, const std::string& rest) {
  if (sawEvent_) return Refuse("clock comes before the first event: " + Quote(line));
  if (script_.clock) return Refuse("one clock only: " + Quote(line));
  TimeOfDay time;
  if (!ParseTimeOfDay(rest, time)) return Refuse("clock needs a time of day HH:MM:SS.hh");
  script_.clock = time;
  return true;
}

// Like the clock, the table is what the game starts from.
bool ScriptReader::Records(std::string_view line, const std::string& rest) {
  if (sawEvent_) return Refuse("records comes before the first event: " + Quote(line));
  if (script_.records) return Refuse("one records line only: " + Quote(line));
  std::optional<std::string> table = DecodeBase64(rest);
  if (!table || table->size() != kRecordsBlockSize)
    return Refuse("records needs the " + std::to_string(kRecordsBlockSize) +
                  " bytes of a records table in base64");
  script_.records = std::move(table);
  return true;
}

bool ScriptReader::Wait(std::string_view line, const std::string& rest) {
  uint64_t units;
  if (!ParseScriptNumber(rest, units))
    return Refuse("wait needs a number of units: " + Quote(line));
  script_.end += units;
  return true;
}

bool ScriptReader::Key(std::string_view line, const std::string& rest, ScriptEvent event) {
  if (rest == "Break") {
    event.kind = ScriptEvent::Kind::Break;
  } else if (rest == "F11" || rest == "F12") {
    // The window keeps these two keys for itself: the game never sees them.
    return true;
  } else if (auto press = PressNamed(rest)) {
    event.press = *press;
  } else if (rest.rfind("byte", 0) == 0 || rest.rfind("scan", 0) == 0) {
    return Refuse("key " + rest.substr(0, 4) + " needs a number 0..255: " + Quote(line));
  } else {
    return Refuse("unknown key " + Quote(rest));
  }
  script_.events.push_back(std::move(event));
  return true;
}

// Everything after the one blank that ends the verb is typed; a bare verb is
// a mistake rather than the four letters of its name, while a blank and
// nothing more types nothing. It is read from the line as it stands, so that
// blanks at its end are typed too.
bool ScriptReader::Text(std::string_view raw, size_t verbEnd, ScriptEvent event) {
  if (raw.size() == verbEnd) return Refuse("text needs a blank before what it types");
  event.kind = ScriptEvent::Kind::Text;
  event.text = Cp866FromUtf8(raw.substr(verbEnd + 1));
  if (!event.text.empty()) script_.events.push_back(std::move(event));
  return true;
}

bool ScriptReader::Shot(const std::string& rest, ScriptEvent event) {
  if (rest.empty()) return Refuse("shot needs a file name");
  event.kind = ScriptEvent::Kind::Shot;
  event.path = (!baseDir_.empty() && rest[0] != '/') ? baseDir_ + "/" + rest : rest;
  script_.events.push_back(std::move(event));
  return true;
}

}  // namespace

bool ParseScript(std::istream& in, const std::string& name, const std::string& baseDir,
                 Script& script, std::string& error) {
  ScriptReader reader(baseDir, script);
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (!reader.Read(number, raw)) {
      error = name + ":" + std::to_string(number) + ": " + reader.Fault();
      return false;
    }
  }
  if (in.bad()) {
    error = name + ": cannot be read";
    return false;
  }
  return true;
}

}  // namespace snake
