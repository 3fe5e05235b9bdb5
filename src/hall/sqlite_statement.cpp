/*
 * Turns SQLite's result codes into the store's own exceptions and walks a prepared statement
 * through its rows. The constructor compiles the SQL once, and each run then binds values and
 * steps. A finished or failed step resets the statement, so it can be bound again.
 */
#include "hall/sqlite_statement.h"

namespace snake {

namespace {

StoreFault FaultOf(int code) {
  // Extended codes carry the primary code in their low byte, so the mask lets one case cover its
  // whole family: SQLITE_IOERR_FSYNC, 1034, gives 10, SQLITE_IOERR.
  switch (code & 0xff) {
    case SQLITE_FULL:
      return StoreFault::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return StoreFault::Unanswered;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR:
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return StoreFault::Unreachable;
    default:
      return StoreFault::Refused;
  }
}

}  // namespace

StoreError SqliteError(sqlite3* db, const std::string& doing) {
  const int code = sqlite3_extended_errcode(db);
  const StoreFault fault = FaultOf(code);
  return StoreError(fault, "sqlite: " + doing + ": " + sqlite3_errmsg(db) +
                               (fault == StoreFault::DiskFull ? " (the disk is full)" : ""));
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
      SQLITE_OK)
    throw SqliteError(db, "preparing " + sql.substr(0, sql.find(' ', 12)));
}

bool Statement::Step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) {
    sqlite3_reset(statement_);
    return false;
  }
  // The error is built before the reset, while the connection still holds the code and message of
  // the failed step.
  const StoreError error = SqliteError(db_, "running a statement");
  sqlite3_reset(statement_);
  throw error;
}

std::string Statement::Bytes(int column) {
  const void* data = sqlite3_column_blob(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
}

std::optional<int64_t> Statement::OneInteger() {
  if (!Step()) return std::nullopt;
  // The value is taken before Run(), which steps past the row it comes from.
  const std::optional<int64_t> value =
      IsNull(0) ? std::nullopt : std::optional<int64_t>(Integer(0));
  Run();
  return value;
}

}  // namespace snake
