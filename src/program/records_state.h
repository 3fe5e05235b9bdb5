// The high-score table as it lies in records.txt: ten 65-byte entries, read
// and written as one 650-byte block.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "program/table.h"

namespace snake {

static_assert(std::endian::native == std::endian::little,
              "the records block is stored little-endian, as in memory");

#pragma pack(push, 1)
// A length byte and up to 19 characters; bytes past the length are kept as
// they were.
struct ShortText {
  uint8_t length;
  std::array<char, 19> characters;
};

struct RecordEntry {
  ShortText Nickname;
  ShortText Walls;
  ShortText Level;
  int16_t Points;
  int16_t Length;
  uint8_t Used;
};
#pragma pack(pop)

static_assert(sizeof(RecordEntry) == 65);

constexpr int kRecordCount = 10;
constexpr int kRecordsBlockSize = kRecordCount * 65;

// RecordsTable[1..10]; entry 0 is not part of the block.
struct RecordsState {
  Table<RecordEntry, kRecordCount + 1> RecordsTable{};
  uint8_t NewRecordPending = 0;
  int16_t NewRecordRank = 0;
  std::string PlayerName;
};

extern RecordsState Records;

}  // namespace snake
