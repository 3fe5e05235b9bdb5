// Records files made to order, the program's file operations and screens run
// in-process on the script device, and a game steered to a known score.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "program/records_state.h"
#include "support/scenario.h"

namespace snake::testing {

// An entry as the game writes one: the texts cut to 19, the rest of each
// field zero.
RecordEntry MakeEntry(const std::string& nickname, int16_t points, int16_t length = 6,
                      const std::string& level = "Normal", const std::string& walls = "Off",
                      uint8_t used = 1);
// The 650-byte block of up to ten entries; missing ranks are empty.
std::vector<uint8_t> BlockOf(const std::vector<RecordEntry>& entries);
// A full table of used entries with these points, rank 1 first.
std::vector<uint8_t> TableOfPoints(const std::vector<int16_t>& points);
// Entry `rank` (1..10) of a block, byte for byte.
RecordEntry EntryOf(const std::vector<uint8_t>& block, int rank);
std::vector<uint8_t> BytesOf(const RecordEntry& entry);
// 650 bytes of noise: any length byte, any Used byte, any points.
std::vector<uint8_t> RandomBlock(std::mt19937& random);

// The inode of a file: a save replaces the file, so an unchanged inode shows
// that nothing was written.
uint64_t InodeOf(const std::string& path);
// The names in a folder, hidden ones included.
std::vector<std::string> NamesIn(const std::string& dir);

// A child process: what it wrote to standard output, and its exit code (128
// + the signal when one ended it; 99 when the body threw).
struct ChildResult {
  int exitCode;
  std::string output;
};
ChildResult InChild(const std::function<int()>& body);
// The exit code of a child that could not set up its case.
constexpr int kCannotArrange = 77;
// Root may write any file, so a read-only one is tried as "nobody" (when
// the tests run as root). False when there is no such user to become.
bool BecomeOrdinaryUser();
bool OrdinaryUserExists();

// What a procedure of the program did when it was run on its own.
struct DirectOutcome {
  bool stopped = false;      // a run-time error or another stop
  int exitCode = 0;          // its exit code
  bool scriptEnded = false;  // it waited for a key that the script did not give
  bool handedOver = false;   // it entered the main menu
  std::string output;        // what it wrote to standard output
  std::string soundLog;
  std::vector<Snapshot> snapshots;
};

// Runs `body` in the scenario's folder on the script device, with the state
// the start-up leaves (default settings, cell origins, an open black canvas)
// after `prepare` has set up what the case needs.
DirectOutcome RunDirect(const Scenario& scenario, const std::string& script,
                        const std::function<void()>& prepare, const std::function<void()>& body);

// A script from the start of the program to the end of a game of 8 points
// (one food at "Normal" with the walls off) and a length of 6: it steers the
// snake to the food, then turns it round into its own body. The food lands
// where the virtual clock puts it, so the route is found by running the
// beginning first; the scenario's records.txt must be in place. After the
// script, the game over waits for a key or a name.
std::string ScriptOfOneFoodGame(Scenario& scenario);

// A script from the start of the program to the end of a game of 0 points:
// the snake turns round into its own body at once, on the side away from the
// food. The game over then waits for a key (or a name, if 0 is a record).
std::string ScriptOfEmptyGame(Scenario& scenario);

}  // namespace snake::testing
