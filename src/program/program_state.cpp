/*
 * Stores the program's shared state and gives it its zero and start values; the reset also clears
 * the settings, so the start values must be applied after it.
 */
#include "program/program_state.h"

#include "pc/palette.h"
#include "program/game_state.h"
#include "program/highlight_menu.h"
#include "program/records_state.h"
#include "program/settings.h"

namespace snake {

GameState Game;
Table<Table<PixelPoint, BoardRows + 1>, BoardCols + 1> CellOrigin{};
SettingsState Settings;
RecordsState Records;
// The initialiser is ItemCount, at most 7 because ItemColours ends at index 7; ResetProgramState
// must repeat the same counts.
HighlightMenu MainMenu{6};
HighlightMenu OptionsMenu{7};
HighlightMenu LocalMenu{4};
uint8_t OptionsFromGame = 0;
std::string WallsLabel;

void ResetProgramState() {
  Game = GameState{};
  CellOrigin = {};
  Settings = SettingsState{};
  Records = RecordsState{};
  MainMenu = HighlightMenu{6};
  OptionsMenu = HighlightMenu{7};
  LocalMenu = HighlightMenu{4};
  OptionsFromGame = 0;
  WallsLabel.clear();
}

void ApplyStartUpSettings() {
  Settings.LevelDelay = 1100;
  Settings.LevelMarkers[3] = Yellow;
  Settings.LevelName = "Normal";
  Settings.WallsText = "Off";
}

}  // namespace snake
