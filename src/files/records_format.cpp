#include "files/records_format.h"

#include <algorithm>

namespace snake {

namespace {

int16_t PointsOf(std::string_view entry) {
  return static_cast<int16_t>(static_cast<uint8_t>(entry[kPointsAt]) |
                              static_cast<uint8_t>(entry[kPointsAt + 1]) << 8);
}

}  // namespace

std::string_view EntryBytes(std::string_view block, int rank) {
  const size_t at = EntryOffset(rank);
  return at + kRecordEntrySize <= block.size() ? block.substr(at, kRecordEntrySize)
                                               : std::string_view{};
}

std::vector<int> RanksAdded(std::string_view before, std::string_view after) {
  std::vector<std::string_view> unmatched;
  for (int rank = 1; rank <= kRecordCount; ++rank)
    if (const std::string_view entry = EntryBytes(before, rank); !entry.empty())
      unmatched.push_back(entry);
  std::vector<int> added;
  // The table is shown, and so counts, down to its first empty entry.
  for (int rank = 1; rank <= kRecordCount; ++rank) {
    const std::string_view entry = EntryBytes(after, rank);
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
