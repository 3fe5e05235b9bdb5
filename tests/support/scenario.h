// Scenario tests run the real program on the script device, in a temporary
// directory of their own that holds the records file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_command.h"
#include "pc/canvas.h"

namespace snake::testing {

// A block of 650 zero bytes: the empty records table.
std::vector<uint8_t> EmptyRecords();

class Scenario {
 public:
  // The program's directory, with an empty records.txt unless told otherwise.
  explicit Scenario(bool withRecords = true);
  ~Scenario();
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  const std::string& Dir() const { return dir_; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> ReadFile(const std::string& name) const;
  bool FileExists(const std::string& name) const;

  // Runs the program on the script (the text of a script file) in the
  // directory. Standard output of the run is captured into Output().
  ReplayOutcome Run(const std::string& script, TimeOfDay clock = {0, 0, 0, 0});
  const std::string& Output() const { return output_; }
  const std::string& SoundLog() const { return soundLog_; }

  // The snapshot that the script's "shot NAME" took.
  const Snapshot& Shot(const ReplayOutcome& outcome, const std::string& name) const;

 private:
  std::string dir_;
  std::string previousDir_;
  std::string output_;
  std::string soundLog_;
};

// The colour of a pixel of the canvas as the run left it, or of a snapshot.
inline uint8_t PixelAt(int x, int y) {
  return TheCanvas.At(x, y);
}
inline uint8_t PixelAt(const Snapshot& shot, int x, int y) {
  return shot.pixels[static_cast<size_t>(y * kCanvasWidth + x)];
}

// How many pixels of the box (inclusive) have the colour.
int CountColour(const Snapshot& shot, int x1, int y1, int x2, int y2, uint8_t colour);
int CountColour(int x1, int y1, int x2, int y2, uint8_t colour);

// A script prefix that passes the start-up and the intro with a Space at its
// prompt, so that what follows meets the main menu waiting for its first key.
// The clock jumps forward while the program waits, so long waits cost nothing.
extern const char kToMainMenu[];

// kToMainMenu, then the main menu's Enter: the game draws its board and
// stands waiting for the key that starts the snake.
extern const char kToGame[];

// Runs a script through the snake-replay executable and captures its exit
// code and standard error.
struct CommandResult {
  int exitCode;
  std::string out;
  std::string err;
};
CommandResult RunReplayBinary(const std::string& arguments, const std::string& workDir);

}  // namespace snake::testing
