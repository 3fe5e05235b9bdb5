// The records file, records.txt, and its backup: ten 65-byte entries in one
// 650-byte block, with no header. This is where its names, its sizes and the
// offsets of an entry's fields are written down; the game's table
// (program/records_state.h) is checked against them, and everyone else (the
// page, the replay, the recordings, the hall) reads the block through them.
// It is also where the rule lives by which the hall credits a game, since
// the page asks it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace snake {

// In the game's current directory: the table, and the table as it was
// before the last clearing.
constexpr char kRecordsFile[] = "records.txt";
constexpr char kBackupFile[] = "recordslast.txt";

constexpr int kRecordCount = 10;
constexpr size_t kRecordEntrySize = 65;
constexpr size_t kRecordsBlockSize = kRecordCount * kRecordEntrySize;

// A text field: a length byte, then up to 19 characters of code page 866.
constexpr size_t kTextCharacters = 19;
constexpr size_t kTextFieldSize = 1 + kTextCharacters;

// Where each field of an entry begins. Points and Length are 16-bit signed
// numbers, little-endian; Used is 1 for an entry that is shown.
constexpr size_t kNicknameAt = 0;
constexpr size_t kWallsAt = kNicknameAt + kTextFieldSize;
constexpr size_t kLevelAt = kWallsAt + kTextFieldSize;
constexpr size_t kPointsAt = kLevelAt + kTextFieldSize;
constexpr size_t kLengthAt = kPointsAt + 2;
constexpr size_t kUsedAt = kLengthAt + 2;
static_assert(kUsedAt + 1 == kRecordEntrySize, "the fields fill the entry without gaps");

// Where the entry of a rank (1..10) begins in the block.
constexpr size_t EntryOffset(int rank) {
  return kRecordEntrySize * static_cast<size_t>(rank - 1);
}

// The 65 bytes of the entry of `rank` in a block, or nothing when the block
// is too short to hold it.
std::string_view EntryBytes(std::string_view block, int rank);

// The ranks (1..10) of the entries of the table `after` that the table
// `before` did not hold: used entries (their Used byte 1) down to the first
// empty one, with at least one point, and not entries of `before`, each of
// whose entries answers for one entry of `after` with the same 65 bytes. A
// table that comes out as it went in gained nothing, and an entry planted in
// the table a game began from is never counted as its own.
std::vector<int> RanksAdded(std::string_view before, std::string_view after);

}  // namespace snake
