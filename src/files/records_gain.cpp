#include "files/records_gain.h"

#include <algorithm>
#include <cstdint>

namespace snake {

namespace {

// The layout of an entry in records.txt.
constexpr size_t kEntryBytes = 65;
constexpr size_t kPointsAt = 60;
constexpr size_t kUsedAt = 64;
constexpr int kRanks = 10;

std::string_view EntryAt(std::string_view table, int rank) {
  const size_t at = kEntryBytes * static_cast<size_t>(rank - 1);
  return at + kEntryBytes <= table.size() ? table.substr(at, kEntryBytes) : std::string_view{};
}

int16_t PointsOf(std::string_view entry) {
  return static_cast<int16_t>(static_cast<uint8_t>(entry[kPointsAt]) |
                              static_cast<uint8_t>(entry[kPointsAt + 1]) << 8);
}

}  // namespace

std::vector<int> RanksAdded(std::string_view before, std::string_view after) {
  std::vector<std::string_view> unmatched;
  for (int rank = 1; rank <= kRanks; ++rank)
    if (const std::string_view entry = EntryAt(before, rank); !entry.empty())
      unmatched.push_back(entry);
  std::vector<int> added;
  // The table is shown, and so counts, down to its first empty entry.
  for (int rank = 1; rank <= kRanks; ++rank) {
    const std::string_view entry = EntryAt(after, rank);
    if (entry.empty() || entry[kUsedAt] != 1) break;
    const auto same = std::find(unmatched.begin(), unmatched.end(), entry);
    if (same != unmatched.end()) {
      unmatched.erase(same);
      continue;
    }
    // A planted table of negative points lets a game of none take a place in
    // it; a place in the hall takes points.
    if (PointsOf(entry) >= 1) added.push_back(rank);
  }
  return added;
}

}  // namespace snake
