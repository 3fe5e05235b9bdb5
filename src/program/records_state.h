// The high-score table as it lies in the records file (files/records_format.h
// has its layout), read and written as one block.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/records_format.h"
#include "program/table.h"

namespace snake {

static_assert(std::endian::native == std::endian::little,
              "the records block is stored little-endian, as in memory");

#pragma pack(push, 1)
// A text field: its length byte and its characters; bytes past the length
// are kept as they were.
struct ShortText {
  uint8_t length;
  std::array<char, kTextCharacters> characters;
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

// The entry is the file's, byte for byte.
static_assert(sizeof(ShortText) == kTextFieldSize);
static_assert(sizeof(RecordEntry) == kRecordEntrySize);
static_assert(offsetof(RecordEntry, Nickname) == kNicknameAt);
static_assert(offsetof(RecordEntry, Walls) == kWallsAt);
static_assert(offsetof(RecordEntry, Level) == kLevelAt);
static_assert(offsetof(RecordEntry, Points) == kPointsAt);
static_assert(offsetof(RecordEntry, Length) == kLengthAt);
static_assert(offsetof(RecordEntry, Used) == kUsedAt);

// RecordsTable[1..10]; entry 0 is not part of the block.
struct RecordsState {
  Table<RecordEntry, kRecordCount + 1> RecordsTable{};
  uint8_t NewRecordPending = 0;
  int16_t NewRecordRank = 0;
  std::string PlayerName;
};

extern RecordsState Records;

}  // namespace snake
