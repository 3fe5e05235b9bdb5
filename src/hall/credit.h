// What a replay earns: the entries of the records table at its end that the
// table it began from did not hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hall/recording.h"
#include "program/records_state.h"

namespace snake {

// An entry of the hall, as the game stored it.
struct HallEntry {
  std::string nickname;  // code page 866 bytes, as typed
  int16_t points = 0;
  std::string level;
  int16_t length = 0;
  std::string walls;
  std::string bytes;  // the entry's bytes in the records file
};

HallEntry HallEntryOf(const RecordEntry& entry);
RecordEntry RecordEntryOf(const HallEntry& entry);

// The entries `after` gained on `before`, rank 1 first (RanksAdded's rule).
std::vector<HallEntry> CreditedEntries(const RecordsBlock& before, const RecordsBlock& after);

// The block of a table holding these entries from rank 1, the rest empty.
RecordsBlock BlockOf(const std::vector<HallEntry>& entries);

}  // namespace snake
