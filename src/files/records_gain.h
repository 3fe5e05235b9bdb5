// What a run added to the records table: the rule by which the hall of fame
// credits a recording, and by which the page knows that its game has
// something to send there.
#pragma once

#include <string_view>
#include <vector>

namespace snake {

// The ranks (1..10) of the entries of the 650-byte table `after` that the
// table `before` did not hold: used entries (their Used byte 1) down to the
// first empty one, with at least one point, and not entries of `before`,
// each of whose entries answers for one entry of `after` with the same 65
// bytes. A table that comes out as it went in gained nothing, and an entry
// planted in the table a game began from is never counted as its own.
std::vector<int> RanksAdded(std::string_view before, std::string_view after);

}  // namespace snake
