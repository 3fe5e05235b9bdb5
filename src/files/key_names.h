// The names of key presses in replay scripts: what snake-replay reads after
// `key`, and what the window's recorder writes for each press, from one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/console.h"

namespace snake {

// A number as scripts write it: decimal, or hexadecimal after 0x.
bool ParseScriptNumber(std::string_view text, uint64_t& value);

// The press a key name stands for: a printable ASCII character, a named key
// (Enter, Up, F1, Shift+F1, Ctrl+A, Alt+X, Alt+1 ...), `byte N` (character N)
// or `scan N` (0 and then scan code N). Break, F11 and F12 are not presses.
std::optional<KeyPress> PressNamed(std::string_view name);

// The name PressNamed reads back as the same press; a press with a character
// is named by its character alone, since the game never sees its scan code.
std::string NameOfPress(KeyPress press);

}  // namespace snake
