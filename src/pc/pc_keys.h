// The PC keyboard's codes, as ReadKey delivers them: a key with a character
// gives that byte; a key without one gives 0 and then its scan code. The game
// compares these bytes, so an arrow's scan code and the upper-case letter with
// the same number (H, K, M, P) mean the same to it.
#pragma once

#include <array>
#include <cstdint>

namespace snake {

// Characters.
constexpr uint8_t kKeyCtrlA = 1;
constexpr uint8_t kKeyCtrlD = 4;
constexpr uint8_t kKeyCtrlF = 6;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyCtrlEnter = 10;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyCtrlS = 19;
constexpr uint8_t kKeyCtrlU = 21;
constexpr uint8_t kKeyEsc = 27;

// Scan codes, the second byte after a 0.
constexpr uint8_t kKeyShiftTab = 15;
constexpr uint8_t kKeyF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kKeyHome = 71;
constexpr uint8_t kKeyUp = 72;
constexpr uint8_t kKeyPgUp = 73;
constexpr uint8_t kKeyLeft = 75;
constexpr uint8_t kKeyRight = 77;
constexpr uint8_t kKeyEnd = 79;
constexpr uint8_t kKeyDown = 80;
constexpr uint8_t kKeyPgDn = 81;
constexpr uint8_t kKeyIns = 82;
constexpr uint8_t kKeyDel = 83;
constexpr uint8_t kKeyShiftF1 = 84;  // Shift+F1..F10 are 84..93
constexpr uint8_t kKeyCtrlF1 = 94;   // Ctrl+F1..F10 are 94..103
constexpr uint8_t kKeyAltF1 = 104;   // Alt+F1..F10 are 104..113
constexpr uint8_t kKeyCtrlLeft = 115;
constexpr uint8_t kKeyCtrlRight = 116;
constexpr uint8_t kKeyCtrlEnd = 117;
constexpr uint8_t kKeyCtrlPgDn = 118;
constexpr uint8_t kKeyCtrlHome = 119;
constexpr uint8_t kKeyAlt1 = 120;  // Alt+1..Alt+9, Alt+0 are 120..129
constexpr uint8_t kKeyCtrlPgUp = 132;

// The scan codes of the letter keys A..Z, which Alt+letter delivers after 0.
constexpr std::array<uint8_t, 26> kLetterScan = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                 36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace snake
