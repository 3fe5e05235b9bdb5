// The game's rule for where a new score goes in a table kept in its order:
// at the first entry whose points are lower, compared as signed 16-bit
// numbers, so below every entry with equal or higher points. The game's own
// table and the hall of fame both keep it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace snake {

// The place among [first, last) that `score` takes, or `last` when every entry
// has equal or higher points. `pointsOf` reads an entry's points.
template <typename Iterator, typename PointsOf>
Iterator RecordPlace(Iterator first, Iterator last, int16_t score, PointsOf pointsOf) {
  return std::find_if(first, last, [&](const auto& entry) { return pointsOf(entry) < score; });
}

}  // namespace snake
