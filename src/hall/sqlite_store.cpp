// The hall in one SQLite file, in WAL mode, every commit flushed to the disk
// before it returns: an answer of 201 survives the server's SIGKILL and the
// machine's power cut alike.
#include <sqlite3.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hall/hall_paging.h"
#include "hall/hall_store.h"
#include "hall/rate_limit.h"
#include "hall/sqlite_schema.h"
#include "hall/sqlite_statement.h"

namespace snake {

namespace {

// Readers take these columns by position: 0 to 7 here, then 8 for the entry's rank, and in player
// queries 9 for the games and 10 for the player's place. A column added or moved here shifts the
// numbers used in EntryIn, Ranked, PlayerIn and Players.
constexpr char kEntryColumns[] =
    "e.game, g.verified, e.nickname, e.points, e.level, e.length, e.walls, e.bytes";
constexpr char kEntryJoin[] = " FROM entries e JOIN games g ON g.id = e.game ";
constexpr char kPlayerJoin[] =
    " FROM players p JOIN entries e ON e.place_key = p.place_key JOIN games g ON g.id = e.game ";

// An entry's columns; with `ranked`, its rank too.
std::string EntrySelect(const std::string& rest, bool ranked = true) {
  // Without `ranked` a literal 0 fills column 8, which spares the rank subquery for each row. The
  // caller then has to set the rank itself, as Ranks does from its offset.
  return std::string("SELECT ") + kEntryColumns +
         (ranked ? ", " + PlaceSql("entries", "e.place_key") : std::string(", 0")) + kEntryJoin +
         rest;
}

// A player's best entry with its rank, its games and its place.
std::string PlayerSelect(const std::string& rest) {
  return std::string("SELECT ") + kEntryColumns + ", " + PlaceSql("entries", "e.place_key") +
         ", p.games, " + PlaceSql("players", "p.place_key") + kPlayerJoin + rest;
}

int64_t Now() {
  return static_cast<int64_t>(std::time(nullptr));
}

// One of the two paged tables, entries or players, and its pages.
class SqlitePaging final : public PagedTable {
 public:
  // A table name cannot be a bound parameter, so it is pasted into the SQL; the statements are
  // therefore made separately for entries and for players. Rows whose place_key is still NULL are
  // invisible here: lastKey_ excludes them and the comparison in rowsFrom_ is not true for them.
  SqlitePaging(sqlite3* db, const std::string& table)
      : shift_(db, ShiftPagesSql(table, "max", "?1", "?2")),
        lastKey_(db, "SELECT place_key FROM " + table +
                         " WHERE place_key IS NOT NULL ORDER BY place_key DESC LIMIT 1"),
        lastPage_(db, "SELECT page, start FROM " + table + "_pages ORDER BY page DESC LIMIT 1"),
        pageStart_(db, "SELECT start FROM " + table + "_pages WHERE page = ?"),
        rowsFrom_(db, "SELECT count(*) FROM " + table + " WHERE place_key >= ?"),
        setStart_(db, "INSERT INTO " + table +
                          "_pages (page, start) VALUES (?, ?) "
                          "ON CONFLICT (page) DO UPDATE SET start = excluded.start") {}

  void ShiftPages(int64_t newKey, int64_t oldKey) override { shift_.With(newKey, oldKey).Run(); }
  std::optional<int64_t> LastKey() override { return lastKey_.With().OneInteger(); }
  std::optional<std::pair<int64_t, int64_t>> LastPage() override {
    // A row leaves the statement open, so both numbers are copied out first and Run() then
    // finishes it. With no row, Step() has already reset it.
    if (!lastPage_.With().Step()) return std::nullopt;
    std::pair<int64_t, int64_t> page{lastPage_.Integer(0), lastPage_.Integer(1)};
    lastPage_.Run();
    return page;
  }
  std::optional<int64_t> PageStart(int64_t page) override {
    return pageStart_.With(page).OneInteger();
  }
  int64_t RowsFrom(int64_t from) override { return rowsFrom_.With(from).OneInteger().value_or(0); }
  void SetPageStart(int64_t page, int64_t key) override { setStart_.With(page, key).Run(); }

 private:
  Statement shift_, lastKey_, lastPage_, pageStart_, rowsFrom_, setStart_;
};

// A connection's statements, made once.
struct Statements {
  // Preparing checks the table and column names against the file, so the schema must be up to date
  // before this runs. BEGIN IMMEDIATE takes the write lock at the start: a transaction that looks
  // something up and then inserts cannot find that another writer has changed the file in between.
  explicit Statements(sqlite3* db)
      : begin(db, "BEGIN"),
        beginWrite(db, "BEGIN IMMEDIATE"),
        commit(db, "COMMIT"),
        rollback(db, "ROLLBACK"),
        gameByHash(db, "SELECT id FROM games WHERE game_hash = ? ORDER BY id LIMIT 1"),
        gameByRecording(db, "SELECT id FROM games WHERE hash = ?"),
        addGame(db, "INSERT INTO games (hash, recording, verified, game_hash) VALUES (?, ?, ?, ?)"),
        addEntry(db,
                 "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        keyEntry(db, "UPDATE entries SET place_key = ? WHERE id = ?"),
        entriesOfGame(db, EntrySelect("WHERE e.game = ? ORDER BY e.id")),
        entryRows(
            db, EntrySelect("WHERE e.place_key >= ? ORDER BY e.place_key LIMIT ? OFFSET ?", false)),
        entriesOfName(db, EntrySelect("WHERE e.nickname = ? AND e.place_key IS NOT NULL "
                                      "ORDER BY e.place_key LIMIT ? OFFSET ?")),
        playerKey(db, "SELECT place_key FROM players WHERE nickname = ?"),
        addPlayer(db, "INSERT INTO players (nickname, place_key, games) VALUES (?, ?, 1)"),
        movePlayer(db, "UPDATE players SET place_key = ?, games = games + 1 WHERE nickname = ?"),
        playerRows(db,
                   PlayerSelect("WHERE p.place_key >= ? ORDER BY p.place_key LIMIT ? OFFSET ?")),
        playerByName(db, PlayerSelect("WHERE p.nickname = ?")),
        recording(db, "SELECT recording FROM games WHERE id = ?"),
        picture(db, "SELECT state, bytes, reason, claimed FROM pictures WHERE key = ?"),
        claimPicture(
            db,
            "INSERT INTO pictures (key, bytes, state, claimed) VALUES (?, x'', 'making', ?) "
            "ON CONFLICT (key) DO UPDATE SET claimed = excluded.claimed "
            "WHERE pictures.state = 'making' AND pictures.claimed < ?"),
        keepPicture(db,
                    "INSERT INTO pictures (key, bytes, state, reason, made) VALUES (?, ?, ?, ?, "
                    "(SELECT coalesce(max(made), 0) + 1 FROM pictures)) "
                    "ON CONFLICT (key) DO UPDATE SET bytes = excluded.bytes, "
                    "state = excluded.state, reason = excluded.reason, made = excluded.made"),
        forgetClaim(db, "DELETE FROM pictures WHERE key = ? AND state = 'making'"),
        newestPicture(db,
                      "SELECT bytes FROM pictures WHERE key >= ? AND key < ? AND state = 'made' "
                      "ORDER BY made DESC LIMIT 1"),
        entryPages(db, "entries"),
        playerPages(db, "players") {}

  // Each statement exists once per connection and holds one run at a time. Calling With() again
  // while its rows are still being read would restart it.
  Statement begin, beginWrite, commit, rollback, gameByHash, gameByRecording, addGame, addEntry,
      keyEntry, entriesOfGame, entryRows, entriesOfName, playerKey, addPlayer, movePlayer,
      playerRows, playerByName, recording, picture, claimPicture, keepPicture, forgetClaim,
      newestPicture;
  SqlitePaging entryPages, playerPages;
};

// Reads columns 0 to 7 only and leaves the rank to the caller. The date comes from the column
// games.verified, which AddGame fills from the game's date.
RankedEntry EntryIn(Statement& row) {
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

// One connection with its statements. SQLite's own locks keep the
// connections of one file apart: in WAL mode readers never wait for the
// writer.
class Connection {
 public:
  Connection(const std::string& path, StoreSettings settings, bool first);
  ~Connection() {
    // The statements go first: sqlite3_close refuses with SQLITE_BUSY while a prepared statement
    // is left, and the connection would stay open.
    statements_.reset();
    sqlite3_close(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs `body` in a transaction: a read sees one state of the file.
  template <typename Body>
  std::invoke_result_t<Body&> InTransaction(bool write, Body body) {
    (write ? s().beginWrite : s().begin).With().Run();
    // BEGIN runs before the try, since a failed BEGIN leaves nothing to roll back. The body must
    // return a value, because its result is held until COMMIT has succeeded; a failed COMMIT thus
    // reaches the caller as an exception, not as a result.
    try {
      auto result = body();
      s().commit.With().Run();
      return result;
    } catch (...) {
      // On some errors, such as a full disk, SQLite may roll back by itself and return to
      // autocommit. A second ROLLBACK would then fail and its exception would hide the first one.
      if (!sqlite3_get_autocommit(db_)) s().rollback.With().Run();
      throw;
    }
  }

  std::optional<StoredGame> FindGame(const std::string& gameHash) {
    const std::optional<int64_t> id = s().gameByHash.With(gameHash).OneInteger();
    if (!id) return std::nullopt;
    return GameOf(*id, true);
  }
  StoredGame AddGame(const NewGame& game);
  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit);
  std::vector<RankedEntry> EntriesOf(const std::string& nickname, int64_t offset, int64_t limit);
  std::vector<RankedPlayer> Players(int64_t offset, int64_t limit);
  std::optional<RankedPlayer> Player(const std::string& nickname);
  int64_t EntryCount() { return RowCount(s().entryPages); }
  int64_t PlayerCount() { return RowCount(s().playerPages); }
  std::optional<std::string> RecordingOf(int64_t game) {
    if (!s().recording.With(game).Step()) return std::nullopt;
    // The bytes are copied before Run() steps past the row. Without Run() the statement would
    // remain an open read after the surrounding COMMIT.
    std::string recording = s().recording.Bytes(0);
    s().recording.Run();
    return recording;
  }
  std::optional<KeptPicture> Picture(const std::string& key);
  // Takes the picture's key for making, and returns true to a caller that now holds the claim. A
  // new key is inserted; an existing one is taken over only if it is still 'making' and its claim
  // is old enough. With now at 1000 and staleSeconds at 60, a claim from 939 is taken over and one
  // from 940 is not.
  bool ClaimPicture(const std::string& key, int64_t staleSeconds) {
    const int64_t now = Now();
    s().claimPicture.With(key, now, now - staleSeconds).Run();
    // When the upsert's WHERE rejects the existing row, nothing is written and the count is 0. The
    // count belongs to the connection, so no other write may run on it between the statement and
    // this line.
    return sqlite3_changes(db_) == 1;
  }
  // Overwrites whatever the key held, a claim or an earlier outcome, and gives the row the next
  // `made` number. That number, not a clock, is what NewestPicture orders by.
  void KeepPicture(const std::string& key, const std::string& bytes, const std::string& state,
                   const std::string& reason) {
    s().keepPicture.With(key, Blob{bytes}, state, reason).Run();
  }
  void ForgetClaim(const std::string& key) { s().forgetClaim.With(key).Run(); }
  std::optional<std::string> NewestPicture(const std::string& prefix) {
    // Builds the end of a half-open key range by raising the last character by one: the prefix
    // "pic-" gives keys from "pic-" up to but not including "pic.". The prefix must not be empty,
    // since back() needs a last character.
    std::string end = prefix;
    end.back() = static_cast<char>(end.back() + 1);
    if (!s().newestPicture.With(prefix, end).Step()) return std::nullopt;
    std::string bytes = s().newestPicture.Bytes(0);
    s().newestPicture.Run();
    return bytes;
  }

 private:
  Statements& s() { return *statements_; }
  static RankedEntry Ranked(Statement& row) {
    RankedEntry ranked = EntryIn(row);
    ranked.rank = row.Integer(8);
    return ranked;
  }
  static RankedPlayer PlayerIn(Statement& row) {
    return {row.Integer(10), row.Integer(9), Ranked(row)};
  }
  int64_t AddEntry(int64_t game, const HallEntry& entry);
  void CountPlayer(const HallEntry& best, int64_t key);
  // Reads the game's entries back with their ranks. Inside AddGame's transaction it already sees
  // the rows just written, so a new game and one stored before are answered in the same way.
  StoredGame GameOf(int64_t id, bool storedBefore) {
    StoredGame game{id, storedBefore, {}};
    Statement& entries = s().entriesOfGame.With(id);
    while (entries.Step()) game.entries.push_back(Ranked(entries));
    return game;
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statements> statements_;
};

Connection::Connection(const std::string& path, StoreSettings settings, bool first) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed; it
    // is null only when there was no memory for it. Closing null does nothing.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError(StoreFault::Unreachable, "sqlite: cannot open " + path + ": " + message);
  }
  // Another process on the same file waits for its turn, within the
  // store's deadline.
  sqlite3_busy_timeout(db_, settings.deadlineMilliseconds);
  try {
    for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"})
      Statement(db_, pragma).Run();
    // WAL mode is recorded in the file, so the first connection sets it for the later ones. It has
    // to be set outside a transaction, hence before BEGIN IMMEDIATE. If the schema step throws,
    // closing the connection below drops the unfinished transaction.
    if (first) {
      Statement(db_, "PRAGMA journal_mode=WAL").Run();
      Statement(db_, "BEGIN IMMEDIATE").Run();
      BringSqliteSchemaUpToDate(db_);
      Statement(db_, "COMMIT").Run();
    }
    statements_ = std::make_unique<Statements>(db_);
  } catch (const StoreError&) {
    // A constructor that throws gets no destructor call, so the handle is closed here, again after
    // its statements.
    statements_.reset();
    sqlite3_close(db_);
    throw;
  }
}

// Stores the entry in two steps, because its key is built from the points and the row's id, and
// the id exists only after the insert. Until the UPDATE the row has no place_key, so the paging
// queries do not count it. The caller must hold a write transaction, or a reader could see the
// half-placed row.
int64_t Connection::AddEntry(int64_t game, const HallEntry& entry) {
  // Nicknames are bound as blobs here and in each lookup by name. SQLite never treats a blob and a
  // text as equal, so binding one of them as text would find nothing.
  s().addEntry
      .With(game, Blob{entry.nickname}, int64_t{entry.points}, Blob{entry.level},
            int64_t{entry.length}, Blob{entry.walls}, Blob{entry.bytes})
      .Run();
  // The row id is read at once, since setting a page's start is an insert too and could change it.
  const int64_t key = PlaceKey(entry.points, sqlite3_last_insert_rowid(db_));
  ShiftPagesFor(s().entryPages, key, std::nullopt);
  s().keyEntry.With(key, EntryOfKey(key)).Run();
  AddPageForLastRow(s().entryPages);
  return key;
}

// The name's row: a new name comes in at its place, a name with a better
// entry than its best moves up to it.
void Connection::CountPlayer(const HallEntry& best, int64_t key) {
  // A smaller key is a better place. With 500 stored, a key of 700 leaves the place alone and only
  // adds a game; a key of 300 shifts the pages between and becomes the new place.
  const std::optional<int64_t> old = s().playerKey.With(Blob{best.nickname}).OneInteger();
  if (!old) {
    ShiftPagesFor(s().playerPages, key, std::nullopt);
    s().addPlayer.With(Blob{best.nickname}, key).Run();
    AddPageForLastRow(s().playerPages);
    return;
  }
  if (key < *old) ShiftPagesFor(s().playerPages, key, *old);
  // The game is counted whether or not the best entry changed. No page is added on this path, as
  // the number of players stays the same.
  s().movePlayer.With(std::min(key, *old), Blob{best.nickname}).Run();
}

StoredGame Connection::AddGame(const NewGame& game) {
  return InTransaction(true, [&] {
    // The game is looked up by its own hash first and then by the recording's. Both lookups run
    // under the write lock, so two servers handing in the same game at once cannot both miss it
    // and insert it twice; the later one gets the stored game.
    std::optional<int64_t> stored = s().gameByHash.With(game.gameHash).OneInteger();
    if (!stored) stored = s().gameByRecording.With(game.recordingHash).OneInteger();
    if (stored) return GameOf(*stored, true);
    s().addGame.With(game.recordingHash, game.recording, game.date, game.gameHash).Run();
    const int64_t id = sqlite3_last_insert_rowid(db_);
    // The entries come best first: a name's first is its best of the game.
    std::set<std::string> counted;
    for (const HallEntry& entry : game.entries) {
      const int64_t key = AddEntry(id, entry);
      // insert() reports true only for a name not yet seen in this game. With entries by A, B and
      // A again, three entries are stored but CountPlayer runs twice, so A gains one game, not
      // two.
      if (counted.insert(entry.nickname).second) CountPlayer(entry, key);
    }
    return GameOf(id, false);
  });
}

std::vector<RankedEntry> Connection::Ranks(int64_t offset, int64_t limit) {
  std::vector<RankedEntry> ranks;
  // StepTo turns the offset into a key to start from and a number of rows to skip there, so SQLite
  // need not walk over the whole offset. No step gives an empty list.
  const std::optional<PageStep> step = StepTo(s().entryPages, offset);
  if (!step) return ranks;
  Statement& rows = s().entryRows.With(step->start, limit, step->skip);
  while (rows.Step()) {
    RankedEntry ranked = EntryIn(rows);
    // The rank follows from the position, before the row is added: at offset 50 the first row gets
    // 51 and the third 53. This holds because rows come in key order from exactly that offset,
    // within one transaction.
    ranked.rank = offset + static_cast<int64_t>(ranks.size()) + 1;
    ranks.push_back(std::move(ranked));
  }
  return ranks;
}

std::vector<RankedEntry> Connection::EntriesOf(const std::string& nickname, int64_t offset,
                                               int64_t limit) {
  std::vector<RankedEntry> entries;
  // The offset counts within this name's entries and says nothing of their rank in the whole
  // table, so here the query works out each rank.
  Statement& rows = s().entriesOfName.With(Blob{nickname}, limit, offset);
  while (rows.Step()) entries.push_back(Ranked(rows));
  return entries;
}

std::vector<RankedPlayer> Connection::Players(int64_t offset, int64_t limit) {
  std::vector<RankedPlayer> players;
  const std::optional<PageStep> step = StepTo(s().playerPages, offset);
  if (!step) return players;
  Statement& rows = s().playerRows.With(step->start, limit, step->skip);
  while (rows.Step()) {
    // The player's place comes from the position, while Ranked reads the rank of the player's best
    // entry among all entries. The two differ once a player ahead has several entries.
    const int64_t place = offset + static_cast<int64_t>(players.size()) + 1;
    players.push_back({place, rows.Integer(9), Ranked(rows)});
  }
  return players;
}

std::optional<RankedPlayer> Connection::Player(const std::string& nickname) {
  Statement& row = s().playerByName.With(Blob{nickname});
  if (!row.Step()) return std::nullopt;
  RankedPlayer player = PlayerIn(row);
  row.Run();
  return player;
}

std::optional<KeptPicture> Connection::Picture(const std::string& key) {
  Statement& row = s().picture.With(key);
  if (!row.Step()) return std::nullopt;
  const std::string state = row.Bytes(0);
  KeptPicture picture;
  // A state other than 'made' or 'failed' counts as still being made. NULL columns do no harm
  // below: a NULL reason reads as an empty string and a NULL claimed as 0.
  picture.state = state == "made"     ? KeptPicture::State::Made
                  : state == "failed" ? KeptPicture::State::Failed
                                      : KeptPicture::State::Making;
  picture.bytes = row.Bytes(1);
  picture.reason = row.Bytes(2);
  picture.claimed = row.Integer(3);
  row.Run();
  return picture;
}

// Writes go through one connection, one at a time; reads each take an idle
// connection of their own, so that fifty clients reading the table at once
// do not wait in line. The rate limits are this server's own: a file is one
// server's.
class SqliteStore final : public HallStore {
 public:
  // The writer opens with `first` set, so WAL mode and the tables are in place before a reader
  // connection can exist.
  SqliteStore(std::string path, StoreSettings settings)
      : path_(std::move(path)), settings_(settings), writer_(path_, settings_, true) {}

  std::optional<StoredGame> FindGame(const std::string& hash) override {
    return Read([&](Connection& connection) { return connection.FindGame(hash); });
  }
  StoredGame AddGame(const NewGame& game) override {
    // The lock spans the whole transaction, since the writer has one set of statements and can
    // have only one transaction open. The picture writes take the same lock and, being single
    // statements, commit on their own.
    std::lock_guard lock(writing_);
    return writer_.AddGame(game);
  }
  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) override {
    return Read([&](Connection& connection) { return connection.Ranks(offset, limit); });
  }
  int64_t EntryCount() override {
    return Read([](Connection& connection) { return connection.EntryCount(); });
  }
  std::vector<RankedPlayer> Players(int64_t offset, int64_t limit) override {
    return Read([&](Connection& connection) { return connection.Players(offset, limit); });
  }
  int64_t PlayerCount() override {
    return Read([](Connection& connection) { return connection.PlayerCount(); });
  }
  std::optional<RankedPlayer> Player(const std::string& nickname) override {
    return Read([&](Connection& connection) { return connection.Player(nickname); });
  }
  std::vector<RankedEntry> EntriesOf(const std::string& nickname, int64_t offset,
                                     int64_t limit) override {
    return Read(
        [&](Connection& connection) { return connection.EntriesOf(nickname, offset, limit); });
  }
  std::optional<std::string> RecordingOf(int64_t game) override {
    return Read([&](Connection& connection) { return connection.RecordingOf(game); });
  }
  std::optional<KeptPicture> Picture(const std::string& key) override {
    return Read([&](Connection& connection) { return connection.Picture(key); });
  }
  bool ClaimPicture(const std::string& key, int64_t staleSeconds) override {
    std::lock_guard lock(writing_);
    return writer_.ClaimPicture(key, staleSeconds);
  }
  void KeepPicture(const std::string& key, const std::string& bytes) override {
    std::lock_guard lock(writing_);
    writer_.KeepPicture(key, bytes, "made", "");
  }
  void KeepPictureFailure(const std::string& key, const std::string& reason) override {
    std::lock_guard lock(writing_);
    writer_.KeepPicture(key, "", "failed", reason);
  }
  void ForgetClaim(const std::string& key) override {
    std::lock_guard lock(writing_);
    writer_.ForgetClaim(key);
  }
  std::optional<std::string> NewestPicture(const std::string& prefix) override {
    return Read([&](Connection& connection) { return connection.NewestPicture(prefix); });
  }
  int TakeRate(Traffic traffic, const std::string& address, double perMinute) override {
    std::unique_ptr<RateLimit>* limit;
    {
      std::lock_guard lock(rating_);
      // Each pair of traffic kind and rate has its own limiter, made on first use. The pointer
      // stays valid after the lock is released, because a std::map does not move its elements and
      // nothing here erases them.
      limit = &rates_[{traffic, perMinute}];
      if (!*limit) *limit = std::make_unique<RateLimit>(perMinute);
    }
    return (*limit)->Take(address, std::chrono::steady_clock::now());
  }

 private:
  template <typename Body>
  std::invoke_result_t<Body&, Connection&> Read(Body body) {
    // Takes an idle connection or opens one, with the lock held only around the list so that
    // opening a file does not hold up other readers. The pool grows to the largest number of reads
    // that ran at once and does not shrink.
    std::unique_ptr<Connection> connection;
    {
      std::lock_guard lock(reading_);
      if (!idle_.empty()) {
        connection = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    if (!connection) connection = std::make_unique<Connection>(path_, settings_, false);
    // If the read throws, the connection is closed with its pointer and not put back in the list.
    // The result is complete by value before the connection is returned, so another thread may
    // reuse its statements.
    auto result = connection->InTransaction(false, [&] { return body(*connection); });
    std::lock_guard lock(reading_);
    idle_.push_back(std::move(connection));
    return result;
  }

  // Members are built in this order, and writer_ is opened from path_ and settings_, so those two
  // must stay above it.
  std::string path_;
  StoreSettings settings_;
  std::mutex writing_;
  Connection writer_;
  std::mutex reading_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex rating_;
  std::map<std::pair<Traffic, double>, std::unique_ptr<RateLimit>> rates_;
};

}  // namespace

std::unique_ptr<HallStore> OpenSqliteStore(const std::string& path, StoreSettings settings) {
  return std::make_unique<SqliteStore>(path, settings);
}

std::unique_ptr<HallStore> OpenHallStore(const std::string& url, StoreSettings settings) {
  // rfind with position 0 matches only at the start of the string. Anything without a known prefix
  // is taken as a file path.
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(url, settings);
  // The prefix "sqlite:" is 7 characters long, so "sqlite:hall.db" opens "hall.db", the same file
  // as plain "hall.db".
  if (url.rfind("sqlite:", 0) == 0) return OpenSqliteStore(url.substr(7), settings);
  return OpenSqliteStore(url, settings);
}

}  // namespace snake
