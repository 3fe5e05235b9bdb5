// The hall's storage: one small interface, SQLite on one machine and
// PostgreSQL for servers that share one table. Every statement is prepared;
// nothing of a request is ever part of SQL. A server keeps no state of its
// own: whatever one server stored, every other serves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hall/credit.h"

namespace snake {

// A verified entry, with its place in the hall.
struct RankedEntry {
  int64_t rank = 0;  // 1 for the first
  int64_t game = 0;  // the recording that earned it
  std::string date;  // when it was verified, UTC, YYYY-MM-DD HH:MM:SS
  HallEntry entry;
};

struct StoredGame {
  int64_t id = 0;
  bool storedBefore = false;  // an earlier submission of the same recording
  std::vector<RankedEntry> entries;
};

// A storage failure: the database cannot be reached or refused a statement.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class HallStore {
 public:
  virtual ~HallStore() = default;

  // The game stored under the recording's hash, with its entries' places now.
  virtual std::optional<StoredGame> FindGame(const std::string& hash) = 0;
  // Stores a verified game and its entries in one transaction, committed when
  // this returns. A recording stored meanwhile by another submission (another
  // server's included) is not stored twice: that one comes back instead.
  virtual StoredGame AddGame(const std::string& hash, const std::string& recording,
                             const std::vector<HallEntry>& entries, const std::string& date) = 0;
  // The hall from place offset + 1 on, at most `limit` entries.
  virtual std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) = 0;
  virtual int64_t EntryCount() = 0;
  virtual std::optional<std::string> RecordingOf(int64_t game) = 0;
  // Pictures made once and kept: a game's animation, the first ten's table.
  virtual std::optional<std::string> Picture(const std::string& key) = 0;
  virtual void KeepPicture(const std::string& key, const std::string& bytes) = 0;
};

// `postgresql://...` (or `postgres://...`) is PostgreSQL; anything else is the
// path of an SQLite database, `sqlite:PATH` too.
std::unique_ptr<HallStore> OpenHallStore(const std::string& url);
std::unique_ptr<HallStore> OpenSqliteStore(const std::string& path);
std::unique_ptr<HallStore> OpenPostgresStore(const std::string& url);

}  // namespace snake
