// The hall in one SQLite file, in WAL mode, every commit flushed to the disk
// before it returns: an answer of 201 survives the server's SIGKILL and the
// machine's power cut alike.
#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hall/hall_store.h"

namespace snake {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
    "recording TEXT NOT NULL, verified TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY, "
    "game INTEGER NOT NULL REFERENCES games(id), nickname BLOB NOT NULL, "
    "points INTEGER NOT NULL, level BLOB NOT NULL, length INTEGER NOT NULL, "
    "walls BLOB NOT NULL, bytes BLOB NOT NULL)",
    // The game's order: higher points first, and among equal points the one
    // verified first, since a new entry goes below every equal one.
    "CREATE INDEX IF NOT EXISTS entries_by_place ON entries (points DESC, id)",
    "CREATE INDEX IF NOT EXISTS entries_by_game ON entries (game, id)",
    "CREATE TABLE IF NOT EXISTS pictures (key TEXT PRIMARY KEY, bytes BLOB NOT NULL)",
};

constexpr char kEntryColumns[] =
    "e.game, g.verified, e.nickname, e.points, e.level, e.length, e.walls, e.bytes";

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK)
      throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds the parameters from 1 on, after a reset.
  template <typename... Values>
  Statement& With(const Values&... values) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    int index = 0;
    (Bind(++index, values), ...);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    // A finished statement is reset at once, so that no read stays open.
    if (result == SQLITE_DONE) {
      sqlite3_reset(statement_);
      return false;
    }
    throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  // Runs the statement to its end; after a row read, finishes it.
  void Run() {
    while (Step()) {
    }
  }
  int64_t Integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Bytes(int column) {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "";
  }

  struct Blob {
    const std::string& bytes;
  };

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
  void Check(int result) {
    if (result != SQLITE_OK) throw StoreError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }

  friend class Connection;
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

using Blob = Statement::Blob;

// One connection with its statements. SQLite's own locks keep the
// connections of one file apart: in WAL mode readers never wait for the
// writer.
class Connection {
 public:
  Connection(const std::string& path, bool first) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("sqlite: cannot open " + path + ": " + message);
    }
    // Another process on the same file waits for its turn rather than fails.
    sqlite3_busy_timeout(db_, 30000);
    for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
      Statement(db_, pragma).Run();
    if (first) {
      Statement(db_, "PRAGMA journal_mode=WAL").Run();
      Statement(db_, "BEGIN IMMEDIATE").Run();
      for (const char* sql : kSchema) Statement(db_, sql).Run();
      Statement(db_, "COMMIT").Run();
    }

    begin_ = std::make_unique<Statement>(db_, "BEGIN IMMEDIATE");
    commit_ = std::make_unique<Statement>(db_, "COMMIT");
    rollback_ = std::make_unique<Statement>(db_, "ROLLBACK");
    gameByHash_ = std::make_unique<Statement>(db_, "SELECT id FROM games WHERE hash = ?");
    addGame_ = std::make_unique<Statement>(
        db_, "INSERT INTO games (hash, recording, verified) VALUES (?, ?, ?)");
    addEntry_ = std::make_unique<Statement>(
        db_,
        "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    entriesOfGame_ = std::make_unique<Statement>(
        db_, std::string("SELECT ") + kEntryColumns +
                 ", (SELECT count(*) FROM entries o WHERE o.points > e.points) + "
                 "(SELECT count(*) FROM entries o WHERE o.points = e.points AND o.id < e.id) "
                 "FROM entries e JOIN games g ON g.id = e.game WHERE e.game = ? ORDER BY e.id");
    ranks_ = std::make_unique<Statement>(db_, std::string("SELECT ") + kEntryColumns +
                                                  " FROM entries e JOIN games g ON g.id = e.game "
                                                  "ORDER BY e.points DESC, e.id LIMIT ? OFFSET ?");
    count_ = std::make_unique<Statement>(db_, "SELECT count(*) FROM entries");
    recording_ = std::make_unique<Statement>(db_, "SELECT recording FROM games WHERE id = ?");
    picture_ = std::make_unique<Statement>(db_, "SELECT bytes FROM pictures WHERE key = ?");
    keepPicture_ = std::make_unique<Statement>(
        db_, "INSERT INTO pictures (key, bytes) VALUES (?, ?) ON CONFLICT (key) DO NOTHING");
  }

  ~Connection() {
    begin_.reset();
    commit_.reset();
    rollback_.reset();
    gameByHash_.reset();
    addGame_.reset();
    addEntry_.reset();
    entriesOfGame_.reset();
    ranks_.reset();
    count_.reset();
    recording_.reset();
    picture_.reset();
    keepPicture_.reset();
    sqlite3_close(db_);
  }

  std::optional<StoredGame> FindGame(const std::string& hash) {
    const std::optional<int64_t> id = GameIdOf(hash);
    if (!id) return std::nullopt;
    return GameOf(*id, true);
  }

  StoredGame AddGame(const std::string& hash, const std::string& recording,
                     const std::vector<HallEntry>& entries, const std::string& date) {
    begin_->With().Run();
    try {
      if (const std::optional<int64_t> id = GameIdOf(hash)) {
        commit_->With().Run();
        return GameOf(*id, true);
      }
      addGame_->With(hash, recording, date).Run();
      const int64_t id = sqlite3_last_insert_rowid(db_);
      for (const HallEntry& entry : entries)
        addEntry_
            ->With(id, Blob{entry.nickname}, int64_t{entry.points}, Blob{entry.level},
                   int64_t{entry.length}, Blob{entry.walls}, Blob{entry.bytes})
            .Run();
      commit_->With().Run();
      return GameOf(id, false);
    } catch (const StoreError&) {
      if (!sqlite3_get_autocommit(db_)) rollback_->With().Run();
      throw;
    }
  }

  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) {
    std::vector<RankedEntry> ranks;
    ranks_->With(limit, offset);
    while (ranks_->Step()) {
      RankedEntry ranked = EntryIn(*ranks_);
      ranked.rank = offset + static_cast<int64_t>(ranks.size()) + 1;
      ranks.push_back(std::move(ranked));
    }
    return ranks;
  }

  int64_t EntryCount() {
    count_->With();
    const int64_t count = count_->Step() ? count_->Integer(0) : 0;
    count_->Run();
    return count;
  }

  std::optional<std::string> RecordingOf(int64_t game) {
    recording_->With(game);
    if (!recording_->Step()) return std::nullopt;
    std::string recording = recording_->Bytes(0);
    recording_->Run();
    return recording;
  }

  std::optional<std::string> Picture(const std::string& key) {
    picture_->With(key);
    if (!picture_->Step()) return std::nullopt;
    std::string bytes = picture_->Bytes(0);
    picture_->Run();
    return bytes;
  }

  void KeepPicture(const std::string& key, const std::string& bytes) {
    keepPicture_->With(key, Blob{bytes}).Run();
  }

 private:
  std::optional<int64_t> GameIdOf(const std::string& hash) {
    gameByHash_->With(hash);
    if (!gameByHash_->Step()) return std::nullopt;
    const int64_t id = gameByHash_->Integer(0);
    gameByHash_->Run();
    return id;
  }

  static RankedEntry EntryIn(Statement& row) {
    RankedEntry ranked;
    ranked.game = row.Integer(0);
    ranked.date = row.Bytes(1);
    ranked.entry.nickname = row.Bytes(2);
    ranked.entry.points = static_cast<int16_t>(row.Integer(3));
    ranked.entry.level = row.Bytes(4);
    ranked.entry.length = static_cast<int16_t>(row.Integer(5));
    ranked.entry.walls = row.Bytes(6);
    ranked.entry.bytes = row.Bytes(7);
    return ranked;
  }

  StoredGame GameOf(int64_t id, bool storedBefore) {
    StoredGame game{id, storedBefore, {}};
    entriesOfGame_->With(id);
    while (entriesOfGame_->Step()) {
      RankedEntry ranked = EntryIn(*entriesOfGame_);
      ranked.rank = entriesOfGame_->Integer(8) + 1;
      game.entries.push_back(std::move(ranked));
    }
    return game;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> begin_, commit_, rollback_, gameByHash_, addGame_, addEntry_,
      entriesOfGame_, ranks_, count_, recording_, picture_, keepPicture_;
};

// Writes go through one connection, one at a time; reads each take an idle
// connection of their own, so that fifty clients reading the table at once
// do not wait in line.
class SqliteStore final : public HallStore {
 public:
  explicit SqliteStore(std::string path) : path_(std::move(path)), writer_(path_, true) {}

  std::optional<StoredGame> FindGame(const std::string& hash) override {
    return Read([&](Connection& connection) { return connection.FindGame(hash); });
  }
  StoredGame AddGame(const std::string& hash, const std::string& recording,
                     const std::vector<HallEntry>& entries, const std::string& date) override {
    std::lock_guard lock(writing_);
    return writer_.AddGame(hash, recording, entries, date);
  }
  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) override {
    return Read([&](Connection& connection) { return connection.Ranks(offset, limit); });
  }
  int64_t EntryCount() override {
    return Read([](Connection& connection) { return connection.EntryCount(); });
  }
  std::optional<std::string> RecordingOf(int64_t game) override {
    return Read([&](Connection& connection) { return connection.RecordingOf(game); });
  }
  std::optional<std::string> Picture(const std::string& key) override {
    return Read([&](Connection& connection) { return connection.Picture(key); });
  }
  void KeepPicture(const std::string& key, const std::string& bytes) override {
    std::lock_guard lock(writing_);
    writer_.KeepPicture(key, bytes);
  }

 private:
  template <typename Body>
  std::invoke_result_t<Body&, Connection&> Read(Body body) {
    std::unique_ptr<Connection> connection;
    {
      std::lock_guard lock(reading_);
      if (!idle_.empty()) {
        connection = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!connection) connection = std::make_unique<Connection>(path_, false);
    auto result = body(*connection);
    std::lock_guard lock(reading_);
    idle_.push_back(std::move(connection));
    return result;
  }

  std::string path_;
  std::mutex writing_;
  Connection writer_;
  std::mutex reading_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace

std::unique_ptr<HallStore> OpenSqliteStore(const std::string& path) {
  return std::make_unique<SqliteStore>(path);
}

std::unique_ptr<HallStore> OpenHallStore(const std::string& url) {
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(url);
  if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7));
  return OpenSqliteStore(url);
}

}  // namespace snake
