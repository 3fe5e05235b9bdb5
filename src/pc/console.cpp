#include "pc/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "pc/canvas.h"
#include "pc/pc_keys.h"
#include "pc/stop.h"

namespace snake {

namespace {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
// The line reader holds at most this many characters, as the run time's did.
constexpr size_t kLongestLine = 126;

struct ConsoleState {
  Device* device = nullptr;
  std::array<KeyPress, kKeyBufferSize> buffer{};
  size_t head = 0;
  size_t count = 0;
  std::optional<uint8_t> keptScan;
  bool breakPending = false;
  uint64_t deadline = 0;
  uint32_t seed = 0;
  int cursorColumn = 1;
  int cursorRow = 1;
  int textColour = 7;
  std::string previousLine;
};

ConsoleState console;

KeyPress TakePress() {
  KeyPress press = console.buffer[console.head];
  console.head = (console.head + 1) % kKeyBufferSize;
  --console.count;
  return press;
}

void NewTextLine() {
  console.cursorColumn = 1;
  if (console.cursorRow < kTextRows) ++console.cursorRow;
}

void EchoCharacter(uint8_t character) {
  DrawConsoleCell(8 * (console.cursorColumn - 1), 16 * (console.cursorRow - 1), character,
                  console.textColour);
  if (++console.cursorColumn > kTextColumns) NewTextLine();
}

void EraseLastCharacter() {
  if (console.cursorColumn > 1) {
    --console.cursorColumn;
  } else if (console.cursorRow > 1) {
    console.cursorColumn = kTextColumns;
    --console.cursorRow;
  }
  DrawConsoleCell(8 * (console.cursorColumn - 1), 16 * (console.cursorRow - 1), ' ',
                  console.textColour);
}

// Ctrl+Break, as the run time answered it: the buffer is emptied, "^C" goes to
// the text cursor and the program stops with 255.
[[noreturn]] void StopOnBreak() {
  console.count = 0;
  console.keptScan.reset();
  console.breakPending = false;
  EchoCharacter('^');
  EchoCharacter('C');
  NewTextLine();
  Halt(255);
}

}  // namespace

Device::~Device() {
  if (console.device == this) console.device = nullptr;
}

void UseDevice(Device& device) {
  ResetConsole();
  console.device = &device;
}

Device& ActiveDevice() {
  return *console.device;
}

void ResetConsole() {
  Device* device = console.device;
  console = ConsoleState{};
  console.device = device;
}

bool DeliverPress(KeyPress press) {
  if (console.count == kKeyBufferSize) return false;
  console.buffer[(console.head + console.count) % kKeyBufferSize] = press;
  ++console.count;
  return true;
}

void DeliverBreak() {
  console.breakPending = true;
}

bool KeyWaitingInConsole() {
  return console.breakPending || console.keptScan.has_value() || console.count > 0;
}

uint8_t ReadKey() {
  if (console.breakPending) StopOnBreak();
  if (console.keptScan) {
    uint8_t scan = *console.keptScan;
    console.keptScan.reset();
    return scan;
  }
  console.device->Poll();
  if (!KeyWaitingInConsole()) {
    console.device->WaitForKey();
    // The player may have taken any time to answer; pacing starts anew.
    console.deadline = console.device->Now();
  }
  if (console.breakPending) StopOnBreak();
  KeyPress press = TakePress();
  if (press.character == 0) console.keptScan = press.scan;
  return press.character;
}

bool KeyPressed() {
  console.device->Poll();
  return KeyWaitingInConsole();
}

// Deadlines follow one another, so that many short waits add up to the time
// they ask for instead of drifting by the time spent drawing between them.
void Delay(uint16_t units) {
  if (units == 0) return;
  uint64_t now = console.device->Now();
  if (now > console.deadline + kLargestLag) console.deadline = now;
  console.deadline += units;
  console.device->WaitUntil(console.deadline);
}

void Sound(uint16_t hertz) {
  if (hertz < 19) return;
  console.device->StartTone(static_cast<uint16_t>(kSpeakerClock / hertz));
}

void NoSound() {
  console.device->StopTone();
}

void FilesChanged() {
  // A file written with no device installed (a tool that only draws and
  // saves) has no host to keep it elsewhere.
  if (console.device) console.device->FilesChanged();
}

void GotoXY(int column, int row) {
  if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
  console.cursorColumn = column;
  console.cursorRow = row;
}

void TextColor(int colour) {
  console.textColour = colour & 15;
}

namespace {

// Tells the device while a line is read, however the reading ends (a break
// stops the program in the middle of it).
class LineBeingRead {
 public:
  LineBeingRead() { console.device->ReadingLine(true); }
  ~LineBeingRead() { console.device->ReadingLine(false); }
  LineBeingRead(const LineBeingRead&) = delete;
  LineBeingRead& operator=(const LineBeingRead&) = delete;
};

}  // namespace

void ReadLine(std::string& line) {
  const LineBeingRead reading;
  line.clear();
  for (;;) {
    uint8_t key = ReadKey();
    switch (key) {
      case 0:
        ReadKey();  // the scan code of an extended key: no character
        break;
      case kKeyEnter:
        NewTextLine();
        console.previousLine = line;
        return;
      case kKeyBackspace:
      case kKeyCtrlS:
        if (!line.empty()) {
          line.pop_back();
          EraseLastCharacter();
        }
        break;
      case kKeyEsc:
      case kKeyCtrlA:
        while (!line.empty()) {
          line.pop_back();
          EraseLastCharacter();
        }
        break;
      case kKeyCtrlD:  // one more character of the previous line
      case kKeyCtrlF:  // all the rest of it
        while (line.size() < console.previousLine.size() && line.size() < kLongestLine) {
          auto character = static_cast<uint8_t>(console.previousLine[line.size()]);
          line.push_back(static_cast<char>(character));
          EchoCharacter(character);
          if (key == kKeyCtrlD) break;
        }
        break;
      default:
        if (key >= 32 && line.size() < kLongestLine) {
          line.push_back(static_cast<char>(key));
          EchoCharacter(key);
        }
        break;
    }
  }
}

// The run time's generator: a 32-bit linear congruence, scaled to the range.
uint16_t Random(uint16_t below) {
  console.seed = console.seed * 134775813u + 1u;
  return static_cast<uint16_t>((static_cast<uint64_t>(console.seed) * below) >> 32);
}

void Randomize() {
  TimeOfDay time = console.device->ReadTimeOfDay();
  uint32_t low = static_cast<uint32_t>(time.hours * 256 + time.minutes);
  uint32_t high = static_cast<uint32_t>(time.seconds * 256 + time.hundredths);
  console.seed = low + 65536u * high;
}

uint32_t& RandSeed() {
  return console.seed;
}

void RunError(int number, CodeLocation where) {
  char message[64];
  std::snprintf(message, sizeof message, "Runtime error %03d at %04X:%04X.", number, where.segment,
                where.offset);
  std::printf("%s\n", message);
  if (console.device) console.device->ReportRunTimeError(message);
  Halt(number);
}

}  // namespace snake
