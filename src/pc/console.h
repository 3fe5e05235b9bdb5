// The console: the program's view of keys, time, the speaker, line input,
// random numbers and the stops. Everything here goes through the Device.
#pragma once

#include <cstdint>
#include <string>

#include "pc/device.h"

namespace snake {

// One Delay unit in microseconds. A step at "Normal" (3 x 1100 units) then
// lasts about 0.1 s and a wipe line 3 ms, which is how the game felt.
constexpr uint64_t kMicrosecondsPerUnit = 30;

// A schedule that has fallen this far behind the clock (the machine was busy
// or stopped) starts again from the present instead of racing to catch up.
constexpr uint64_t kLargestLag = 3300;

// The timer that drives the speaker counts at this rate.
constexpr uint32_t kSpeakerClock = 1193181;

// The BIOS keyboard buffer holds this many presses.
constexpr int kKeyBufferSize = 15;

// A key press as the keyboard delivers it: a character, or 0 and a scan code.
struct KeyPress {
  uint8_t character;
  uint8_t scan;
};

// Installs the device (before RunProgram) and empties the console's state.
void UseDevice(Device& device);
Device& ActiveDevice();
void ResetConsole();

// What a device delivers: a press goes into the buffer unless it is full.
bool DeliverPress(KeyPress press);
// Ctrl+Break: acted on at the next ReadKey.
void DeliverBreak();
// Whether the console has something for ReadKey (a press, a kept scan code or
// a break), without asking the device.
bool KeyWaitingInConsole();

uint8_t ReadKey();
bool KeyPressed();
void Delay(uint16_t units);
void Sound(uint16_t hertz);
void NoSound();
// After a save: the device keeps what the program wrote (see Device).
void FilesChanged();
void GotoXY(int column, int row);
void TextColor(int colour);
// Reads one line with echo at the text cursor; Enter ends it.
void ReadLine(std::string& line);
uint16_t Random(uint16_t below);
void Randomize();
// The generator's seed, for the tests of the sequence.
uint32_t& RandSeed();

// Where a run-time error happened: two 16-bit words shown as hexadecimal.
struct CodeLocation {
  uint16_t segment, offset;
};
// Writes "Runtime error NNN at SSSS:OOOO." and stops with the error number.
[[noreturn]] void RunError(int number, CodeLocation where);

}  // namespace snake
