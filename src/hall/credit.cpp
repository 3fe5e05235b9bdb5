#include "hall/credit.h"

#include <algorithm>
#include <cstring>

#include "records/records_file.h"

namespace snake {

namespace {

RecordEntry EntryAt(const RecordsBlock& block, int rank) {
  RecordEntry entry;
  std::memcpy(&entry, block.data() + 65 * (rank - 1), sizeof entry);
  return entry;
}

std::string BytesOf(const RecordEntry& entry) {
  return std::string(reinterpret_cast<const char*>(&entry), sizeof entry);
}

}  // namespace

HallEntry HallEntryOf(const RecordEntry& entry) {
  return {TextOf(entry.Nickname), entry.Points,        TextOf(entry.Level),
          entry.Length,           TextOf(entry.Walls), BytesOf(entry)};
}

RecordEntry RecordEntryOf(const HallEntry& entry) {
  RecordEntry record;
  std::memset(&record, 0, sizeof record);
  if (entry.bytes.size() == sizeof record) {
    std::memcpy(&record, entry.bytes.data(), sizeof record);
  } else {
    StoreText(record.Nickname, entry.nickname);
    StoreText(record.Level, entry.level);
    StoreText(record.Walls, entry.walls);
    record.Points = entry.points;
    record.Length = entry.length;
  }
  record.Used = 1;
  return record;
}

std::vector<HallEntry> CreditedEntries(const RecordsBlock& before, const RecordsBlock& after) {
  std::vector<std::string> unmatched;
  for (int rank = 1; rank <= kRecordCount; ++rank)
    unmatched.push_back(BytesOf(EntryAt(before, rank)));
  std::vector<HallEntry> credited;
  // The table is shown, and so counts, down to its first empty entry.
  for (int rank = 1; rank <= kRecordCount; ++rank) {
    const RecordEntry entry = EntryAt(after, rank);
    if (entry.Used != 1) break;
    // A planted table of negative points lets a game of none take a place in
    // it; in the hall a place takes points.
    if (entry.Points < 1) continue;
    const auto same = std::find(unmatched.begin(), unmatched.end(), BytesOf(entry));
    if (same != unmatched.end()) {
      unmatched.erase(same);
      continue;
    }
    credited.push_back(HallEntryOf(entry));
  }
  return credited;
}

RecordsBlock BlockOf(const std::vector<HallEntry>& entries) {
  RecordsBlock block(kRecordsBlockSize, '\0');
  for (size_t k = 0; k < entries.size() && k < kRecordCount; ++k) {
    const RecordEntry record = RecordEntryOf(entries[k]);
    std::memcpy(block.data() + 65 * k, &record, sizeof record);
  }
  return block;
}

}  // namespace snake
