// The records file and its backup (files/records_format.h): the block moved
// whole between the file and RecordsTable.
#pragma once

#include <cstddef>
#include <string>

#include "files/records_format.h"
#include "program/records_state.h"

namespace snake {

void LoadRecords();
void SaveRecords();
void SaveRecordsBackup();

// The characters of a text field as the game shows them. The game never
// writes a length byte above the field's characters; a file that has one
// shows them all, so that nothing past the field is ever read.
std::string TextOf(const ShortText& field);
// Stores as many characters of the text as the field holds. The bytes past
// them keep whatever the slot held, as they always did.
void StoreText(ShortText& field, const std::string& text);

}  // namespace snake
