// The player's own folders, for `snake --user`: found by the XDG rules, made
// when missing, with an empty records table on the first run. The games
// folder's files are app/game_files.h's.
#pragma once

#include <functional>
#include <optional>
#include <string>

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
// XDG rules ask); false with `why` when it cannot be made, which names what
// stands in the way (a file, a link to nowhere) when something does.
bool MakeFolder(const std::string& path, std::string& why);

// Gives the folder an empty records table (a block of zero bytes) when there
// is no file of that name at all; anything that is there, whatever it is, is
// the player's and stays. False with `why` when it cannot be written.
bool GiveEmptyTable(const std::string& path, std::string& why);

}  // namespace snake
