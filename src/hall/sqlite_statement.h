// A prepared SQLite statement, its parameters bound from 1 on, and the
// failures of SQLite as the store's own: a full disk is a full disk.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "hall/hall_store.h"

namespace snake {

// The store's error for what SQLite said on `db`.
StoreError SqliteError(sqlite3* db, const std::string& doing);

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  struct Blob {
    const std::string& bytes;
  };

  // Binds the parameters from 1 on, after a reset.
  template <typename... Values>
  Statement& With(const Values&... values) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    int index = 0;
    (Bind(++index, values), ...);
    return *this;
  }
  // True while there is a row; a finished statement is reset at once, so
  // that no read stays open.
  bool Step();
  // Runs the statement to its end; after a row read, finishes it.
  void Run() {
    while (Step()) {
    }
  }
  int64_t Integer(int column) { return sqlite3_column_int64(statement_, column); }
  bool IsNull(int column) { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  std::string Bytes(int column);
  // The first column of the first row, and the statement finished.
  std::optional<int64_t> OneInteger();

 private:
  void Bind(int index, int64_t value) { Check(sqlite3_bind_int64(statement_, index, value)); }
  void Bind(int index, const std::string& text) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
  }
  void Bind(int index, const Blob& blob) {
    Check(sqlite3_bind_blob(statement_, index, blob.bytes.data(),
                            static_cast<int>(blob.bytes.size()), SQLITE_TRANSIENT));
  }
  void Bind(int index, double value) { Check(sqlite3_bind_double(statement_, index, value)); }
  void Check(int result) {
    if (result != SQLITE_OK) throw SqliteError(db_, "binding");
  }

  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

using Blob = Statement::Blob;

}  // namespace snake
