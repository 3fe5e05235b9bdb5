/*
 * Sets up a game and then runs it from the keyboard. The start draws the board and its texts, puts
 * the five-cell snake into the shared game state, places the food and enters the key loop. That
 * loop has no exit of its own, so control leaves it only when something it calls unwinds the
 * stack.
 */
#include "play/game_start.h"

#include <string>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/kept_drawing.h"
#include "pc/palette.h"
#include "pc/pc_keys.h"
#include "play/local_menu.h"
#include "play/snake_step.h"
#include "program/board.h"
#include "program/game_state.h"
#include "program/records_state.h"
#include "program/settings.h"
#include "program/wipes.h"

namespace snake {

// The clearing has to come first: StartGame marks the new snake's five cells and leaves the other
// entries as they stand.
void StartNewGame() {
  for (auto& column : Game.Occupancy) column.fill(0);
  Game.SnakeBody.fill(Cell{0, 0});
  WipeScreen();
  StartGame();
}

namespace {

// The side texts, the title and the snake as a game begins, on the board.
void DrawGameStart() {
  SetColor(Brown);
  OutTextXY(20, 100, "LEVEL");
  OutTextXY(20, 150, "WALLS");
  OutTextXY(555, 100, "POINTS");
  OutTextXY(555, 150, "LENGTH");
  SetColor(White);
  OutTextXY(20, 115, Settings.LevelName);
  OutTextXY(568, 115, "0");
  OutTextXY(20, 165, Settings.WallsText);
  OutTextXY(572, 165, std::to_string(Game.SnakeLength));

  SetColor(Red);
  SetTextStyle(7, 0, 7);
  OutTextXY(300, 30, "Snake");

  PaintBlock(5, 5, Black);
  PaintEye(5, 5, Red);
  for (int column = 5; column >= 2; --column) PaintJoint(column, 5, 4, Black);
  for (int column = 4; column >= 1; --column) PaintBlock(column, 5, Black);
}

}  // namespace

void StartGame() {
  Records.NewRecordPending = 0;
  Game.JustAte = 0;
  // Set before the drawing, which prints it under LENGTH.
  Game.SnakeLength = 5;
  DrawBoard();
  // Every game begins with the same picture on the board, so it is kept
  // (pc/kept_drawing.h).
  static KeptDrawing start;
  // The list holds values the picture depends on; anything further that DrawGameStart comes to
  // read belongs here too.
  DrawKept(start, DrawGameStart,
           {BytesOfText(Settings.LevelName), BytesOfText(Settings.WallsText),
            BytesOf(Game.SnakeLength), BytesOf(CellOrigin)});

  Game.HeadCol = 5;
  Game.HeadRow = 5;
  // The head is entry 1: k = 1 gives column 5, and k = 5 gives the tail in column 1.
  for (int k = 1; k <= 5; ++k) Game.SnakeBody[k] = {static_cast<int16_t>(6 - k), 5};
  for (int column = 1; column <= 5; ++column) Game.Occupancy[column][5] = 1;

  PlaceFood();
  DrawGamePrompt();
  GameKeyLoop();
}

void DrawGamePrompt() {
  SetColor(Yellow);
  OutTextXY(199, 350, "Press Esc for exit to local menu");
}

// Paints 262 black upright lines, x from 199 to 460, over the prompt; if its text or place
// changes, these bounds must follow.
void EraseGamePrompt() {
  SetColor(Black);
  for (int x = 199; x <= 460; ++x) Line(x, 350, x, 360);
}

void GameKeyLoop() {
  for (;;) {
    switch (ReadKey()) {
      case kKeyRight:
        StepSnake(Direction::Right);
        break;
      case kKeyUp:
        StepSnake(Direction::Up);
        break;
      case kKeyDown:
        StepSnake(Direction::Down);
        break;
      case kKeyLeft:
        StepSnake(Direction::Left);
        break;
      case kKeyEsc:
        OpenLocalMenu();
        break;
      default:
        break;
    }
  }
}

}  // namespace snake
