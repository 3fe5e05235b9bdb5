// The games folder of `snake --user`: a file per game, named with its number
// in the folder, and the newest of them kept. Which games are the newest is
// decided by the order in which they were made, never by the time in their
// names, which a clock set wrong or a journey across time zones can put
// anywhere: the game just written is always kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace snake {

// A game's file: its number in the folder, the local time it began and its
// process, such as game-000042-2026-12-21T10-15-03-4242.txt. The number
// gives the order of the games; the time is for the player's eye; the
// process keeps two games begun at the same moment apart.
std::string GameFileName(uint64_t number, const std::tm& started, long process);

// The number of the next game in a folder of these names: one more than that
// of any game there, a game being played (its hidden temporary) or cut short
// included; 1 in a folder without one.
uint64_t NextGameNumber(const std::vector<std::string>& names);

// A file in the games folder, and when it was last written (nanoseconds
// since the epoch).
struct GameFile {
  std::string name;
  int64_t modified;
};

// Of the files in a games folder, the games beyond the newest `kept`. Newest
// first come the game `keep` (the one just written), then the numbered
// games by their numbers, then the games named before games had numbers
// (YYYY-MM-DDTHH-MM-SS-PID.txt) by the time they were last written. A cut
// game (NAME.cut-PID.txt, NAME.cut-PID-N.txt) counts as its game; any other
// name is not a game and is never among them.
std::vector<std::string> GamesBeyond(const std::vector<GameFile>& files, size_t kept,
                                     const std::string& keep);

// The files of the folder with the times they were last written.
std::vector<GameFile> FilesIn(const std::string& folder);

// The path of a new game's file in the folder: the next number there.
std::string NextGameFile(const std::string& folder, const std::tm& started, long process);

// The newest game among the files by the same order, a game cut short
// among them; nothing when none is a game.
std::optional<std::string> NewestGame(const std::vector<GameFile>& files);
// The newest game in a games folder, by its path: the one `snake --user
// --watch` plays.
std::optional<std::string> NewestGameIn(const std::string& folder);

// Removes from the folder the games beyond the newest `kept`, never `keep`.
void RemoveOldGames(const std::string& folder, size_t kept, const std::string& keep);

}  // namespace snake
