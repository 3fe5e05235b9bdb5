/*
 * Converts between the raw records block and hall entries. CreditedEntries takes the ranks that
 * RanksAdded reports and reads each from the block after the replay, while BlockOf lays entries
 * out again from rank 1. HallEntry carries the record's own bytes along with its readable fields,
 * so an entry read from a block goes back into one unchanged except for its Used mark.
 */
#include "hall/credit.h"

#include <algorithm>
#include <cstring>

#include "files/records_format.h"
#include "records/records_file.h"

namespace snake {

namespace {

RecordEntry EntryAt(const RecordsBlock& block, int rank) {
  RecordEntry entry;
  std::memcpy(&entry, block.data() + EntryOffset(rank), sizeof entry);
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
  // Bytes of exactly a record's size win over the separate fields. Any other size, empty included,
  // builds the record from the fields, and whatever they leave unset stays zero.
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
  std::vector<HallEntry> credited;
  for (int rank : RanksAdded(before, after)) credited.push_back(HallEntryOf(EntryAt(after, rank)));
  return credited;
}

RecordsBlock BlockOf(const std::vector<HallEntry>& entries) {
  RecordsBlock block(kRecordsBlockSize, '\0');
  // Entries beyond kRecordCount are dropped.
  const size_t ranks = std::min(entries.size(), static_cast<size_t>(kRecordCount));
  for (size_t k = 0; k < ranks; ++k) {
    const RecordEntry record = RecordEntryOf(entries[k]);
    std::memcpy(block.data() + kRecordEntrySize * k, &record, sizeof record);
  }
  return block;
}

}  // namespace snake
