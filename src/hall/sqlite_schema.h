// The SQLite hall's tables, made or brought up to date when a server opens
// the file: a database made by an earlier server keeps every game and entry.
#pragma once

#include <sqlite3.h>

namespace snake {

// Within a write transaction.
void BringSqliteSchemaUpToDate(sqlite3* db);

}  // namespace snake
