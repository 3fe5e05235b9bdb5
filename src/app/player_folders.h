// The player's own folders, for `snake --user`: found by the XDG rules, made
// when missing, with an empty records table on the first run, and a new game
// file for every game, of which the newest are kept.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace snake {

// Reads one environment variable; nullptr when it is not set.
using VariableReader = std::function<const char*(const char* name)>;

struct PlayerFolders {
  std::string records;  // where the game runs: the records file and its backup
  std::string games;    // a file per game
};

// $XDG_DATA_HOME/snake and $XDG_STATE_HOME/snake/games, each variable only
// when it is an absolute path, else under $HOME (.local/share/snake,
// .local/state/snake/games) when that is one. Without either there is no
// folder of the player's own: nothing, and `why` says so.
std::optional<PlayerFolders> FindPlayerFolders(const VariableReader& variables, std::string& why);

// Makes the folder and those above it that are missing (mode 0700, as the
// XDG rules ask); false with `why` when it cannot be made.
bool MakeFolder(const std::string& path, std::string& why);

// Gives the folder an empty records table (a block of zero bytes) when there
// is no file of that name at all; anything that is there, whatever it is, is
// the player's and stays. False with `why` when it cannot be written.
bool GiveEmptyTable(const std::string& path, std::string& why);

// A game's file: the local time it began and the process, such as
// 2026-12-21T10-15-03-4242.txt, so that names sort by age and two games at
// once never share one.
std::string GameFileName(const std::tm& started, long process);

// Of the names in a games folder, those of games (a game's file, or one cut
// short: NAME.cut-PID.txt) beyond the newest `kept`; any other name is not
// a game and is never among them.
std::vector<std::string> GamesBeyond(std::vector<std::string> names, size_t kept);

// Removes from the folder the games beyond the newest `kept`.
void RemoveOldGames(const std::string& folder, size_t kept);

// The newest of the names that are games (a game cut short among them);
// nothing when none is.
std::optional<std::string> NewestGame(std::vector<std::string> names);
// The newest game in a games folder, by its path.
std::optional<std::string> NewestGameIn(const std::string& folder);

}  // namespace snake
