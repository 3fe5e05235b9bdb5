#pragma once

namespace snake {

void DrawRecordsTable();
void DrawRecordRow(int rank);
// CLEAN RECORDS: returns only when the player refuses.
void ConfirmClearRecords();

}  // namespace snake
