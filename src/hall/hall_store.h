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

// A name of the hall, at its best entry: the table of players has each name
// once.
struct RankedPlayer {
  int64_t place = 0;  // 1 for the first
  int64_t games = 0;  // the games with an entry of this name
  RankedEntry best;   // with its rank among all entries
};

struct StoredGame {
  int64_t id = 0;
  bool storedBefore = false;  // an earlier submission of the same game
  std::vector<RankedEntry> entries;
};

// A game to store, verified: its hash is the game's (GameForm), the
// recording's own the hash of its bytes.
struct NewGame {
  std::string gameHash;
  std::string recordingHash;
  std::string recording;
  std::vector<HallEntry> entries;
  std::string date;
};

// A picture made in the background and kept: made, with its bytes, or failed,
// with the reason; or being made, since `claimed` (seconds since the epoch).
struct KeptPicture {
  enum class State { Making, Made, Failed };
  State state = State::Making;
  std::string bytes;
  std::string reason;
  int64_t claimed = 0;
};

// What a storage failure was, as the server answers it.
enum class StoreFault {
  Unreachable,  // the database cannot be reached, or broke off
  Unanswered,   // it did not answer within the store's deadline
  DiskFull,     // it has no room left for what was written
  Refused,      // it refused a statement
};

struct StoreError : std::runtime_error {
  StoreError(StoreFault fault, const std::string& what) : std::runtime_error(what), fault(fault) {}
  StoreFault fault;
};

// The requests an address may make, each kind counted apart.
enum class Traffic { Submission, Read };

struct StoreSettings {
  // Every call on the database ends by this, answered or not: the wait for a
  // connection, the connecting and each statement.
  int deadlineMilliseconds = 4000;
};

class HallStore {
 public:
  virtual ~HallStore() = default;

  // The game stored under the game's hash (the first, when a database from
  // before kept copies), with its entries' places now.
  virtual std::optional<StoredGame> FindGame(const std::string& gameHash) = 0;
  // Stores a verified game and its entries in one transaction, committed when
  // this returns. A game stored meanwhile by another submission (another
  // server's included) is not stored twice: that one comes back instead.
  virtual StoredGame AddGame(const NewGame& game) = 0;
  // The hall from place offset + 1 on, at most `limit` entries.
  virtual std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) = 0;
  virtual int64_t EntryCount() = 0;
  // The table of players from place offset + 1 on, at most `limit`.
  virtual std::vector<RankedPlayer> Players(int64_t offset, int64_t limit) = 0;
  virtual int64_t PlayerCount() = 0;
  // The player of this name (code page 866 bytes), or nothing.
  virtual std::optional<RankedPlayer> Player(const std::string& nickname) = 0;
  // The name's entries in the hall's order, from its offset + 1st on.
  virtual std::vector<RankedEntry> EntriesOf(const std::string& nickname, int64_t offset,
                                             int64_t limit) = 0;
  virtual std::optional<std::string> RecordingOf(int64_t game) = 0;

  // Pictures made once, in the background, and kept: a game's animation, the
  // first ten's table. A claim makes the caller the one who makes it: true
  // when no one holds it, or whoever held it has kept nothing for
  // `staleSeconds`.
  virtual std::optional<KeptPicture> Picture(const std::string& key) = 0;
  virtual bool ClaimPicture(const std::string& key, int64_t staleSeconds) = 0;
  virtual void KeepPicture(const std::string& key, const std::string& bytes) = 0;
  virtual void KeepPictureFailure(const std::string& key, const std::string& reason) = 0;
  // Gives up a claim that made nothing: the picture is made when it is next
  // asked for.
  virtual void ForgetClaim(const std::string& key) = 0;
  // The picture made last among the keys that begin with `prefix`.
  virtual std::optional<std::string> NewestPicture(const std::string& prefix) = 0;

  // Counts a request of the address: 0 when it may be answered, else the
  // seconds until it may. A bucket of `perMinute` (one at least) that refills
  // evenly over a minute; where servers share the database, they share it.
  virtual int TakeRate(Traffic traffic, const std::string& address, double perMinute) = 0;
};

// `postgresql://...` (or `postgres://...`) is PostgreSQL; anything else is the
// path of an SQLite database, `sqlite:PATH` too.
std::unique_ptr<HallStore> OpenHallStore(const std::string& url, StoreSettings settings = {});
std::unique_ptr<HallStore> OpenSqliteStore(const std::string& path, StoreSettings settings = {});
std::unique_ptr<HallStore> OpenPostgresStore(const std::string& url, StoreSettings settings = {});

}  // namespace snake
