// records.txt and its backup: the 650-byte block moved whole between the file
// and RecordsTable.
#pragma once

#include <cstddef>
#include <string>

#include "program/records_state.h"

namespace snake {

// In the game's current directory: the table, and the table as it was
// before the last clearing.
constexpr char kRecordsFile[] = "records.txt";
constexpr char kBackupFile[] = "recordslast.txt";

void LoadRecords();
void SaveRecords();
void SaveRecordsBackup();

// The characters of a text field as the game shows them. The game never
// writes a length byte above 19; a file that has one shows 19 characters, so
// that nothing past the 20-byte field is ever read.
std::string TextOf(const ShortText& field);
// Stores the first 19 characters of the text. The bytes past them keep
// whatever the slot held, as they always did.
void StoreText(ShortText& field, const std::string& text);

}  // namespace snake
