// What scenario tests look for on the screen, and the script lines they type
// to get there. The checks read a snapshot; the canvas as a run left it is
// one too, through CanvasSnapshot().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "program/game_state.h"
#include "script/script_device.h"

namespace snake::testing {

// Keys typed at one instant, then a pause long enough for what they begin.
std::string Keys(std::initializer_list<const char*> keys, int pause = 20000);
// The key typed `times` times at one instant, then the same pause as Keys.
std::string Repeat(const char* key, int times);
// The script line that saves the screen as NAME.png, for Scenario::Shot.
std::string Shot(const std::string& name);
// Steps the snake from its start at (5, 5) to the food one cell per arrow: an
// unlisted key typed with the arrow ends the run of steps after the first.
std::string StepsTo(Cell food);

// The canvas as it stands, for the checks below.
Snapshot CanvasSnapshot();

// A rectangle of pixels, both corners included.
struct Box {
  int x1, y1, x2, y2;
};

bool AllBlack(const Snapshot& shot, Box box);

// The box holds nothing but the text at (x, y) in the 8x8 font: its glyphs'
// pixels in the colour, every other pixel black.
::testing::AssertionResult ShowsOnly(const Snapshot& shot, Box box, int x, int y,
                                     const std::string& text, uint8_t colour);
// ShowsOnly over the text's own cells: the glyphs in the colour on black.
::testing::AssertionResult ShowsText(const Snapshot& shot, int x, int y, const std::string& text,
                                     uint8_t colour);
::testing::AssertionResult ShowsText(int x, int y, const std::string& text, uint8_t colour);
// The text was drawn last in the colour, whatever lies between its strokes.
::testing::AssertionResult DrawnIn(const Snapshot& shot, int x, int y, const std::string& text,
                                   uint8_t colour);

// The colour inside a board cell, clear of its eye.
uint8_t CellColour(const Snapshot& shot, int column, int row);
uint8_t CellColour(int column, int row);
// The cell with the red eye, or with the brown food; {0, 0} when there is none.
Cell HeadCell(const Snapshot& shot);
Cell FoodCell(const Snapshot& shot);

// The main menu's item (1 for NEW GAME .. 6 for EXIT) drawn in brown, the
// highlight; 0 when none or more than one is, or when an item is drawn in
// neither brown nor white.
int MainMenuHighlight(const Snapshot& shot);

}  // namespace snake::testing
