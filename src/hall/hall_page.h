// The table in the forms the hall serves it: JSON and an HTML page. Names and
// the game's other texts are code page 866 bytes, written as UTF-8; on the
// page every text is escaped, so a name is only ever shown.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hall/hall_store.h"

namespace snake {

nlohmann::json JsonOf(const RankedEntry& ranked);
std::string HtmlEscaped(const std::string& text);
std::string HallPage(const std::vector<RankedEntry>& ranks, int64_t total);

}  // namespace snake
