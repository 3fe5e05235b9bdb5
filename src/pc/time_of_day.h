// The time of day as the program reads it: hours to hundredths. A device's
// clock starts at a time of day and runs on with the Delay units that pass, so
// a replay that starts at the same time of day reads the same times.
#pragma once

#include <cstdint>
#include <string>

#include "pc/device.h"

namespace snake {

// HH:MM:SS.hh, as scripts and --clock write it.
bool ParseTimeOfDay(const std::string& text, TimeOfDay& time);
std::string FormatTimeOfDay(TimeOfDay time);

// The time of day `units` Delay units after `start`, past midnight from 0.
TimeOfDay TimeOfDayAfter(TimeOfDay start, uint64_t units);

// The local time of day by the system's clock, now.
TimeOfDay WallTimeOfDay();

}  // namespace snake
