// The hall in the forms it serves: JSON, the front page (the table of
// players, each name once at its best) and a player's page (every entry of
// the name). Names and the game's other texts are code page 866 bytes,
// written as UTF-8 with the symbols the game draws; on the pages every text
// is escaped, so a name is only ever shown. The pages fit a phone's width.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hall/hall_store.h"

namespace snake {

// Where a game is watched: the hall's page of the game, on its recording.
std::string WatchLink(int64_t game);
// A player's page: the name as it is shown, in UTF-8, percent-encoded.
std::string PlayerLink(const std::string& nickname);
// The name's bytes from the name as it is shown: the inverse of
// Utf8FromCp866, the symbols for the control bytes included.
std::string NicknameFromShown(const std::string& shown);

nlohmann::json JsonOf(const RankedEntry& ranked);
// A player as the front page's view: its place, games and best entry.
nlohmann::json JsonOf(const RankedPlayer& player);
std::string HtmlEscaped(const std::string& text);

// A page of the table of players, `page` of `pages`.
std::string PlayersPage(const std::vector<RankedPlayer>& players, int64_t totalPlayers,
                        int64_t totalEntries, int64_t page, int64_t pages);
// A page of a player's entries; one more than a page's says there are more.
std::string PlayerEntriesPage(const RankedPlayer& player, const std::vector<RankedEntry>& entries,
                              int64_t page);

}  // namespace snake
