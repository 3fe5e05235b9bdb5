// The game's settings: chosen in the options box, kept for the run only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "program/table.h"

namespace snake {

struct SettingsState {
  std::string LevelName;
  uint16_t LevelDelay = 0;
  uint8_t WallsOn = 0;
  std::string WallsText;
  // LevelMarkers[1..5]: 14 for the chosen level of the options box, else 0.
  Table<uint8_t, 6> LevelMarkers{};
};

extern SettingsState Settings;

// The start values of every run: "Normal" (its marker yellow), walls off.
void ApplyStartUpSettings();

}  // namespace snake
