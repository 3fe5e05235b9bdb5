// The hall in PostgreSQL, shared by every server that names the same
// database: the table is the database's, the rate limits too, and a server
// holds only its connections.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <pqxx/pqxx>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "hall/hall_paging.h"
#include "hall/hall_store.h"
#include "hall/postgres_pool.h"
#include "hall/recording.h"

namespace snake {

namespace {

// The tables as the first servers made them: the schema of version 0.
constexpr const char* kFirstSchema[] = {
    "CREATE TABLE IF NOT EXISTS games (id BIGSERIAL PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
    "recording TEXT NOT NULL, verified TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS entries (id BIGSERIAL PRIMARY KEY, "
    "game BIGINT NOT NULL REFERENCES games (id), nickname BYTEA NOT NULL, "
    "points INTEGER NOT NULL, level BYTEA NOT NULL, length INTEGER NOT NULL, "
    "walls BYTEA NOT NULL, bytes BYTEA NOT NULL)",
    "CREATE INDEX IF NOT EXISTS entries_by_game ON entries (game, id)",
    "CREATE TABLE IF NOT EXISTS pictures (key TEXT PRIMARY KEY, bytes BYTEA NOT NULL)",
    "CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER NOT NULL)",
};

// place_key repeats the key of the player's best entry, which is how the two tables are joined.
// UNIQUE can hold because an entry's key ends in that entry's own id, so no two names share one.
constexpr char kPlayersTable[] =
    "CREATE TABLE players (nickname BYTEA PRIMARY KEY, place_key BIGINT NOT NULL UNIQUE, "
    "games BIGINT NOT NULL)";
// `admitted` is stored with the bucket because RETURNING gives back the new row: the verdict has
// to be a column of it for the caller to read. `at` holds seconds since the epoch.
constexpr char kRatesTable[] =
    "CREATE UNLOGGED TABLE rates (kind TEXT NOT NULL, address TEXT NOT NULL, "
    "tokens DOUBLE PRECISION NOT NULL, at DOUBLE PRECISION NOT NULL, admitted BOOLEAN NOT NULL, "
    "PRIMARY KEY (kind, address))";

// Version 1, as for SQLite (hall/sqlite_schema.cpp), and the rate limits'
// buckets, which all servers share: kept without the write-ahead log, since
// a crash may well forget them.
constexpr const char* kSecondSchema[] = {
    "ALTER TABLE games ADD COLUMN game_hash TEXT",
    "CREATE INDEX games_by_game ON games (game_hash, id)",
    "ALTER TABLE entries ADD COLUMN place_key BIGINT",
    "UPDATE entries SET place_key = ((32767 - points)::bigint << 40) | id",
    "DROP INDEX IF EXISTS entries_by_place",
    "CREATE UNIQUE INDEX entries_by_key ON entries (place_key)",
    "CREATE INDEX entries_by_name ON entries (nickname, place_key)",
    "CREATE TABLE entries_pages (page BIGINT PRIMARY KEY, start BIGINT NOT NULL)",
    "CREATE INDEX entries_pages_by_start ON entries_pages (start)",
    kPlayersTable,
    "CREATE TABLE players_pages (page BIGINT PRIMARY KEY, start BIGINT NOT NULL)",
    "CREATE INDEX players_pages_by_start ON players_pages (start)",
    "ALTER TABLE pictures ADD COLUMN state TEXT NOT NULL DEFAULT 'made'",
    "ALTER TABLE pictures ADD COLUMN reason TEXT",
    "ALTER TABLE pictures ADD COLUMN claimed BIGINT NOT NULL DEFAULT 0",
    "ALTER TABLE pictures ADD COLUMN made BIGINT NOT NULL DEFAULT 0",
    kRatesTable,
};

// Each name at its best entry, with its games (copies of one game count
// once), and the first key of every page.
constexpr const char* kSecondSchemaFilled[] = {
    "INSERT INTO players (nickname, place_key, games) "
    "SELECT e.nickname, min(e.place_key), count(DISTINCT g.game_hash) "
    "FROM entries e JOIN games g ON g.id = e.game GROUP BY e.nickname",
    "INSERT INTO entries_pages (page, start) SELECT (n - 1) / 100 + 1, place_key FROM "
    "(SELECT place_key, row_number() OVER (ORDER BY place_key) AS n FROM entries) AS k "
    "WHERE (n - 1) % 100 = 0",
    "INSERT INTO players_pages (page, start) SELECT (n - 1) / 100 + 1, place_key FROM "
    "(SELECT place_key, row_number() OVER (ORDER BY place_key) AS n FROM players) AS k "
    "WHERE (n - 1) % 100 = 0",
    "INSERT INTO hall_schema (version) VALUES (1)",
};

// Servers that start together make the tables one after the other; servers
// that store games store them one at a time.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(2315)";
// The lock lasts until the transaction commits or rolls back, so it needs no unlock on the error
// paths. Its number differs from the schema's, so the two do not wait for each other.
constexpr char kWriteLock[] = "SELECT pg_advisory_xact_lock(2316)";

// EntryIn reads these eight columns by number, 0 to 7, and the queries append their own from 8 on:
// a column added or moved here must be moved there too.
constexpr char kEntryColumns[] =
    "e.game, g.verified, e.nickname, e.points, e.level, e.length, e.walls, e.bytes";
constexpr char kEntryJoin[] = " FROM entries e JOIN games g ON g.id = e.game ";
// A player's place_key equals that of the best entry, and the key is unique in both tables, so the
// join gives one row a player: the entry that holds the place.
constexpr char kPlayerJoin[] =
    " FROM players p JOIN entries e ON e.place_key = p.place_key JOIN games g ON g.id = e.game ";

using Read = pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>;

// Prepares the statements under names that begin with the table's, as PostgresPaging builds them.
// The table is joined into the text because SQL takes no parameter for a table's name.
void PreparePaging(pqxx::connection& connection, const std::string& table) {
  const std::string pages = table + "_pages";
  // The function for the larger of two values is passed by name: in PostgreSQL that is `greatest`,
  // while `max` works over rows.
  connection.prepare(table + "_shift", ShiftPagesSql(table, "greatest", "$1", "$2"));
  // Descending order puts NULL first in PostgreSQL, so without the filter an entry that has no key
  // yet would be taken for the last row.
  connection.prepare(table + "_last_key",
                     "SELECT place_key FROM " + table +
                         " WHERE place_key IS NOT NULL ORDER BY place_key DESC LIMIT 1");
  connection.prepare(table + "_last_page",
                     "SELECT page, start FROM " + pages + " ORDER BY page DESC LIMIT 1");
  connection.prepare(table + "_page_start", "SELECT start FROM " + pages + " WHERE page = $1");
  connection.prepare(table + "_rows_from",
                     "SELECT count(*) FROM " + table + " WHERE place_key >= $1");
  // Writes the start whether the page is new or already there, so the caller need not know which.
  connection.prepare(table + "_set_start",
                     "INSERT INTO " + pages +
                         " (page, start) VALUES ($1, $2) "
                         "ON CONFLICT (page) DO UPDATE SET start = excluded.start");
}

// Rows are read by column number, so these queries share one layout: 0 to 7 the entry, 8 its rank,
// and for players 9 the games and 10 the player's place.
void PrepareGames(pqxx::connection& connection) {
  const std::string entryRank = PlaceSql("entries", "e.place_key");
  const std::string entries =
      std::string("SELECT ") + kEntryColumns + ", " + entryRank + kEntryJoin;
  // The 0 stands where the other queries have the rank. Ranks knows the places from its offset, so
  // the database is spared working one out for each row.
  const std::string rows = std::string("SELECT ") + kEntryColumns + ", 0" + kEntryJoin;
  const std::string players = std::string("SELECT ") + kEntryColumns + ", " + entryRank +
                              ", p.games, " + PlaceSql("players", "p.place_key") + kPlayerJoin;
  // game_hash is not unique, since the tables of version 0 may hold several recordings of one
  // game; the one stored first is taken.
  connection.prepare("game_by_hash",
                     "SELECT id FROM games WHERE game_hash = $1 ORDER BY id LIMIT 1");
  connection.prepare("game_by_recording", "SELECT id FROM games WHERE hash = $1");
  connection.prepare("add_game",
                     "INSERT INTO games (hash, recording, verified, game_hash) "
                     "VALUES ($1, $2, $3, $4) RETURNING id");
  connection.prepare("add_entry",
                     "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id");
  // The key contains the entry's id, which exists only once the row is inserted; add_entry
  // therefore leaves the key NULL and this fills it in.
  connection.prepare("key_entry", "UPDATE entries SET place_key = $1 WHERE id = $2");
  connection.prepare("entries_of_game", entries + "WHERE e.game = $1 ORDER BY e.id");
  // $1 is a key to start from and $3 the rows to pass over after it. Starting at the key of the
  // 201st row and skipping 50, the first row returned is the 251st, without walking through the
  // 200 before.
  connection.prepare("entry_rows",
                     rows + "WHERE e.place_key >= $1 ORDER BY e.place_key LIMIT $2 OFFSET $3");
  connection.prepare("entries_of_name", entries +
                                            "WHERE e.nickname = $1 AND e.place_key IS NOT NULL "
                                            "ORDER BY e.place_key LIMIT $2 OFFSET $3");
  connection.prepare("player_key", "SELECT place_key FROM players WHERE nickname = $1");
  connection.prepare("add_player",
                     "INSERT INTO players (nickname, place_key, games) VALUES ($1, $2, 1)");
  // Counts the game even when the place stays the same; CountPlayer then passes the old key again.
  connection.prepare("move_player",
                     "UPDATE players SET place_key = $1, games = games + 1 WHERE nickname = $2");
  // Has to give the rank in column 8 and the games in column 9, where Players reads them.
  connection.prepare("player_rows", PlayerPageSql(kEntryColumns, "$1", "$2", "$3"));
  connection.prepare("player_by_name", players + "WHERE p.nickname = $1");
  connection.prepare("recording", "SELECT recording FROM games WHERE id = $1");
}

void PreparePictures(pqxx::connection& connection) {
  connection.prepare("picture",
                     "SELECT state, bytes, reason, claimed FROM pictures WHERE key = $1");
  // Returns a row exactly when the claim is won: the key was new, or an unfinished claim had grown
  // older than $2 seconds. With $2 = 60 and a claim made at 1000, a try at 1060 gets nothing (1000
  // < 1000 fails) and one at 1061 takes over. Pictures made or failed do not match the WHERE and
  // cannot be claimed.
  connection.prepare("claim_picture",
                     "INSERT INTO pictures (key, bytes, state, claimed) "
                     "VALUES ($1, ''::bytea, 'making', extract(epoch FROM now())::bigint) "
                     "ON CONFLICT (key) DO UPDATE SET claimed = excluded.claimed "
                     "WHERE pictures.state = 'making' AND pictures.claimed < excluded.claimed - $2 "
                     "RETURNING key");
  // `made` is a running number, not a time: one above the highest so far, so a picture kept again
  // becomes the newest. On conflict the row of the claim is overwritten, which ends the claim.
  connection.prepare(
      "keep_picture",
      "INSERT INTO pictures (key, bytes, state, reason, made) VALUES ($1, $2, $3, $4, "
      "(SELECT coalesce(max(made), 0) + 1 FROM pictures)) "
      "ON CONFLICT (key) DO UPDATE SET bytes = excluded.bytes, "
      "state = excluded.state, reason = excluded.reason, made = excluded.made");
  // The state is checked so that a picture finished in the meantime, or a kept failure, is not
  // deleted with the claim.
  connection.prepare("forget_claim", "DELETE FROM pictures WHERE key = $1 AND state = 'making'");
  connection.prepare("newest_picture",
                     "SELECT bytes FROM pictures WHERE key >= $1 AND key < $2 AND state = 'made' "
                     "ORDER BY made DESC LIMIT 1");
}

// A bucket refilled for the time since it was last taken from, by the
// database's clock, which all servers share.
void PrepareRates(pqxx::connection& connection) {
  // clock_timestamp() is the time of the call itself; now() would stay at the transaction's start,
  // which may lie before the time another server wrote while this one waited for the row.
  const std::string now = "extract(epoch FROM clock_timestamp())";
  // What the bucket holds now, at most $3. With a burst of 30 and 30 a minute, an empty bucket
  // holds 10 * 30 / 60 = 5 after ten seconds. greatest(0, ...) keeps a clock set back from taking
  // tokens away.
  const std::string refilled = "least($3, r.tokens + greatest(0, " + now + " - r.at) * $4 / 60)";
  // A new address starts with a full bucket less the one token it takes. For a known one, the
  // expressions read the old row, so the order of the assignments does not matter. A refusal takes
  // no token but still saves the refill together with the new time, so being refused does not
  // delay the next admission.
  connection.prepare("take_rate",
                     "INSERT INTO rates AS r (kind, address, tokens, at, admitted) "
                     "VALUES ($1, $2, $3 - 1, " +
                         now +
                         ", true) "
                         "ON CONFLICT (kind, address) DO UPDATE SET "
                         "tokens = " +
                         refilled + " - CASE WHEN " + refilled +
                         " >= 1 THEN 1 ELSE 0 END, "
                         "admitted = " +
                         refilled + " >= 1, at = " + now + " RETURNING admitted, tokens");
  // A bucket untouched for a minute is full again: as good as none.
  connection.prepare("forget_rates", "DELETE FROM rates WHERE at < " + now + " - 120");
}

void Prepare(pqxx::connection& connection) {
  PreparePaging(connection, "entries");
  PreparePaging(connection, "players");
  PrepareGames(connection);
  PreparePictures(connection);
  PrepareRates(connection);
}

// A BYTEA column arrives in an escaped form: read as a plain string, "AB" could come out as
// \x4142. This decodes it to the bytes themselves.
std::string BytesOf(const pqxx::field& field) {
  return pqxx::binarystring(field).str();
}

// Treats a missing row and a NULL alike, so callers have one case for "nothing there".
std::optional<int64_t> IntegerIn(const pqxx::result& result) {
  if (result.empty() || result[0][0].is_null()) return std::nullopt;
  return result[0][0].as<int64_t>();
}

std::optional<std::pair<int64_t, int64_t>> PageIn(const pqxx::result& result) {
  if (result.empty()) return std::nullopt;
  return std::pair{result[0][0].as<int64_t>(), result[0][1].as<int64_t>()};
}

// One of the two paged tables in a transaction.
class PostgresPaging final : public PagedTable {
 public:
  // Keeps a reference to the transaction and must not outlive it; Reading, which makes both
  // pagings, is itself a local beside its transaction.
  PostgresPaging(pqxx::transaction_base& work, std::string table)
      : work_(work), table_(std::move(table)) {}

  void ShiftPages(int64_t newKey, int64_t oldKey) override {
    work_.exec_prepared(table_ + "_shift", newKey, oldKey);
  }
  std::optional<int64_t> LastKey() override {
    return IntegerIn(work_.exec_prepared(table_ + "_last_key"));
  }
  std::optional<std::pair<int64_t, int64_t>> LastPage() override {
    return PageIn(work_.exec_prepared(table_ + "_last_page"));
  }
  std::optional<int64_t> PageStart(int64_t page) override {
    return IntegerIn(work_.exec_prepared(table_ + "_page_start", page));
  }
  int64_t RowsFrom(int64_t from) override {
    return IntegerIn(work_.exec_prepared(table_ + "_rows_from", from)).value_or(0);
  }
  void SetPageStart(int64_t page, int64_t key) override {
    work_.exec_prepared(table_ + "_set_start", page, key);
  }

 private:
  pqxx::transaction_base& work_;
  std::string table_;
};

// Leaves the rank to the caller, since not every query computes it. Points and length are INTEGER
// columns that AddEntry fills from the same fields, so narrowing them back to 16 bits loses
// nothing that it wrote.
RankedEntry EntryIn(const pqxx::row& row) {
  RankedEntry ranked;
  ranked.game = row[0].as<int64_t>();
  ranked.date = row[1].as<std::string>();
  ranked.entry.nickname = BytesOf(row[2]);
  ranked.entry.points = static_cast<int16_t>(row[3].as<int>());
  ranked.entry.level = BytesOf(row[4]);
  ranked.entry.length = static_cast<int16_t>(row[5].as<int>());
  ranked.entry.walls = BytesOf(row[6]);
  ranked.entry.bytes = BytesOf(row[7]);
  return ranked;
}

// What a transaction reads, with the places of what it finds.
class Reading {
 public:
  // Serves writing as well: AddGame builds one on its read-write transaction, so that the pagings,
  // the lookups and the inserts all see the same uncommitted state.
  explicit Reading(pqxx::transaction_base& work)
      : work_(work), entryPages_(work, "entries"), playerPages_(work, "players") {}

  static RankedEntry Ranked(const pqxx::row& row) {
    RankedEntry ranked = EntryIn(row);
    ranked.rank = row[8].as<int64_t>();
    return ranked;
  }
  static RankedPlayer PlayerIn(const pqxx::row& row) {
    return {row[10].as<int64_t>(), row[9].as<int64_t>(), Ranked(row)};
  }
  // Entries come in order of id, the order in which they were stored, and each rank is its place
  // in the whole hall, not in the game.
  StoredGame GameOf(int64_t id, bool storedBefore) {
    StoredGame game{id, storedBefore, {}};
    for (const pqxx::row& row : work_.exec_prepared("entries_of_game", id))
      game.entries.push_back(Ranked(row));
    return game;
  }
  std::optional<int64_t> GameIdOf(const std::string& gameHash) {
    return IntegerIn(work_.exec_prepared("game_by_hash", gameHash));
  }
  PostgresPaging& EntryPages() { return entryPages_; }
  PostgresPaging& PlayerPages() { return playerPages_; }
  pqxx::transaction_base& Work() { return work_; }

 private:
  pqxx::transaction_base& work_;
  PostgresPaging entryPages_, playerPages_;
};

class PostgresStore final : public HallStore {
 public:
  // The schema is brought up to date before the constructor returns, so the other methods can
  // count on the columns and tables of version 1.
  PostgresStore(const std::string& url, StoreSettings settings) : pool_(url, settings, Prepare) {
    pool_.UseWithoutDeadline([](pqxx::connection& connection) { BringSchemaUpToDate(connection); });
  }

  std::optional<StoredGame> FindGame(const std::string& gameHash) override {
    return Reads([&](Reading& read) -> std::optional<StoredGame> {
      const std::optional<int64_t> id = read.GameIdOf(gameHash);
      if (!id) return std::nullopt;
      return read.GameOf(*id, true);
    });
  }
  StoredGame AddGame(const NewGame& game) override;
  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) override {
    return Reads([&](Reading& read) {
      std::vector<RankedEntry> ranks;
      const std::optional<PageStep> step = StepTo(read.EntryPages(), offset);
      // No step means there is nothing to show at this offset, and the list stays empty.
      if (!step) return ranks;
      for (const pqxx::row& row :
           read.Work().exec_prepared("entry_rows", step->start, limit, step->skip)) {
        ranks.push_back(EntryIn(row));
        // The row is already in the list when it is counted, so with an offset of 200 the first
        // gets 201.
        ranks.back().rank = offset + static_cast<int64_t>(ranks.size());
      }
      return ranks;
    });
  }
  int64_t EntryCount() override {
    return Reads([](Reading& read) { return RowCount(read.EntryPages()); });
  }
  std::vector<RankedPlayer> Players(int64_t offset, int64_t limit) override {
    return Reads([&](Reading& read) {
      std::vector<RankedPlayer> players;
      const std::optional<PageStep> step = StepTo(read.PlayerPages(), offset);
      if (!step) return players;
      for (const pqxx::row& row :
           read.Work().exec_prepared("player_rows", step->start, limit, step->skip)) {
        // Here the list is counted before the row goes in, hence the 1: the first row at offset 0
        // has place 1. This is the player's place; the entry inside carries its own rank among all
        // entries.
        const int64_t place = offset + static_cast<int64_t>(players.size()) + 1;
        players.push_back({place, row[9].as<int64_t>(), Reading::Ranked(row)});
      }
      return players;
    });
  }
  int64_t PlayerCount() override {
    return Reads([](Reading& read) { return RowCount(read.PlayerPages()); });
  }
  std::optional<RankedPlayer> Player(const std::string& nickname) override {
    return Reads([&](Reading& read) -> std::optional<RankedPlayer> {
      const pqxx::result found =
          read.Work().exec_prepared("player_by_name", pqxx::binarystring(nickname));
      if (found.empty()) return std::nullopt;
      return read.PlayerIn(found[0]);
    });
  }
  // Pages with a plain OFFSET, as the index on (nickname, place_key) confines the walk to one
  // name's entries. The ranks come from the query, since a position in this list says nothing of
  // the place in the hall.
  std::vector<RankedEntry> EntriesOf(const std::string& nickname, int64_t offset,
                                     int64_t limit) override {
    return Reads([&](Reading& read) {
      std::vector<RankedEntry> entries;
      for (const pqxx::row& row : read.Work().exec_prepared(
               "entries_of_name", pqxx::binarystring(nickname), limit, offset))
        entries.push_back(read.Ranked(row));
      return entries;
    });
  }
  std::optional<std::string> RecordingOf(int64_t game) override {
    return Reads([&](Reading& read) -> std::optional<std::string> {
      const pqxx::result found = read.Work().exec_prepared("recording", game);
      if (found.empty()) return std::nullopt;
      return found[0][0].as<std::string>();
    });
  }
  std::optional<KeptPicture> Picture(const std::string& key) override;
  bool ClaimPicture(const std::string& key, int64_t staleSeconds) override {
    return pool_.Use([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      const bool claimed = !work.exec_prepared("claim_picture", key, staleSeconds).empty();
      work.commit();
      return claimed;
    });
  }
  void KeepPicture(const std::string& key, const std::string& bytes) override {
    Keep(key, bytes, "made", "");
  }
  void KeepPictureFailure(const std::string& key, const std::string& reason) override {
    Keep(key, "", "failed", reason);
  }
  void ForgetClaim(const std::string& key) override {
    pool_.Use([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec_prepared("forget_claim", key);
      work.commit();
      // Use stores the result of the call in a variable, which cannot be void, so a call with
      // nothing to tell returns a 0 that is ignored.
      return 0;
    });
  }
  std::optional<std::string> NewestPicture(const std::string& prefix) override {
    // The end of the key range is the prefix with its last character raised by one: for "ab" the
    // range runs from "ab" up to but not including "ac". The prefix must have at least one
    // character.
    std::string end = prefix;
    end.back() = static_cast<char>(end.back() + 1);
    return Reads([&](Reading& read) -> std::optional<std::string> {
      const pqxx::result found = read.Work().exec_prepared("newest_picture", prefix, end);
      if (found.empty()) return std::nullopt;
      return BytesOf(found[0][0]);
    });
  }
  int TakeRate(Traffic traffic, const std::string& address, double perMinute) override;

 private:
  static void BringSchemaUpToDate(pqxx::connection& connection);
  static void HashEveryGame(pqxx::work& work);
  static void CountPlayer(Reading& write, const HallEntry& best, int64_t key);
  static int64_t AddEntry(Reading& write, int64_t game, const HallEntry& entry);

  // Runs `body` in one repeatable-read transaction, so its statements share one snapshot: a page's
  // start read first still fits the rows read next, even if another server stores a game in
  // between. Nothing is written, so there is no commit. The result must not refer to the
  // transaction, which ends on return.
  template <typename Body>
  std::invoke_result_t<Body&, Reading&> Reads(Body body) {
    return pool_.Use([&](pqxx::connection& connection) {
      Read work(connection);
      Reading read(work);
      return body(read);
    });
  }
  void Keep(const std::string& key, const std::string& bytes, const std::string& state,
            const std::string& reason) {
    pool_.Use([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec_prepared("keep_picture", key, pqxx::binarystring(bytes), state, reason);
      work.commit();
      return 0;
    });
  }

  PostgresPool pool_;
  std::atomic<int> rateTakes_{0};
};

// A few recordings at a time: a large hall's do not fit in memory at once.
void PostgresStore::HashEveryGame(pqxx::work& work) {
  constexpr int kGamesAtOnce = 500;
  // Goes on from the last id seen rather than by OFFSET. 1200 games take batches of 500, 500 and
  // 200, and a fourth, empty one ends the loop.
  for (int64_t after = 0;;) {
    const pqxx::result games =
        work.exec_params("SELECT id, recording, hash FROM games WHERE id > $1 ORDER BY id LIMIT $2",
                         after, kGamesAtOnce);
    if (games.empty()) return;
    for (const pqxx::row& row : games) {
      const std::optional<std::string> game = GameHashOf(row[1].as<std::string>());
      after = row[0].as<int64_t>();
      // A recording that yields no game hash gets one made from its own unique hash. It so counts
      // as a game of its own; left NULL, count(DISTINCT game_hash) would pass over it.
      work.exec_params("UPDATE games SET game_hash = $1 WHERE id = $2",
                       game ? *game : "recording:" + row[2].as<std::string>(), after);
    }
  }
}

// All of it is one transaction, and PostgreSQL rolls back table changes too: a failure halfway
// leaves the old schema, and the next start begins again.
void PostgresStore::BringSchemaUpToDate(pqxx::connection& connection) {
  pqxx::work work(connection);
  work.exec(kSchemaLock);
  for (const char* sql : kFirstSchema) work.exec(sql);
  // Asked after the lock is held, so a server that waited sees the version the other has just
  // committed. An empty table gives one row with NULL, which counts as version 0.
  const pqxx::result version = work.exec("SELECT max(version) FROM hall_schema");
  if (version[0][0].is_null() || version[0][0].as<int>() < 1) {
    for (const char* sql : kSecondSchema) work.exec(sql);
    // Must come between the two lists: the first adds the game_hash column, and the second counts
    // each player's distinct games by it.
    HashEveryGame(work);
    for (const char* sql : kSecondSchemaFilled) work.exec(sql);
  }
  work.commit();
}

// Inserts the entry without a key, makes the key from the new id, then sets it. The pages are
// shifted while the entry is still keyless and thus not among the ranked rows; the check for a new
// last page comes after, when the row counts.
int64_t PostgresStore::AddEntry(Reading& write, int64_t game, const HallEntry& entry) {
  const pqxx::result added = write.Work().exec_prepared(
      "add_entry", game, pqxx::binarystring(entry.nickname), int{entry.points},
      pqxx::binarystring(entry.level), int{entry.length}, pqxx::binarystring(entry.walls),
      pqxx::binarystring(entry.bytes));
  // As in the schema's UPDATE, the key has 32767 less the points above 40 bits of id: more points
  // give a smaller key and an earlier place, and of equal points the older entry comes first.
  const int64_t key = PlaceKey(entry.points, added[0][0].as<int64_t>());
  ShiftPagesFor(write.EntryPages(), key, std::nullopt);
  write.Work().exec_prepared("key_entry", key, EntryOfKey(key));
  AddPageForLastRow(write.EntryPages());
  return key;
}

// `best` is the name's best entry in this game and `key` its place key. To be called once for a
// name and game, since each call adds one to the games.
void PostgresStore::CountPlayer(Reading& write, const HallEntry& best, int64_t key) {
  const pqxx::binarystring name(best.nickname);
  const std::optional<int64_t> old = IntegerIn(write.Work().exec_prepared("player_key", name));
  if (!old) {
    ShiftPagesFor(write.PlayerPages(), key, std::nullopt);
    write.Work().exec_prepared("add_player", name, key);
    AddPageForLastRow(write.PlayerPages());
    return;
  }
  // Smaller is better: a name whose best has 300 points and that now makes 250 keeps its key, and
  // only its games go up. A move leaves the number of rows as it was, so no page can be missing at
  // the end.
  if (key < *old) ShiftPagesFor(write.PlayerPages(), key, *old);
  write.Work().exec_prepared("move_player", std::min(key, *old), name);
}

StoredGame PostgresStore::AddGame(const NewGame& game) {
  return pool_.Use([&](pqxx::connection& connection) {
    pqxx::work work(connection);
    Reading write(work);
    // One game stored at a time, by every server: a game sent to two at once
    // is stored once, and the pages move one row at a time.
    work.exec(kWriteLock);
    // Looked up only under the lock, so that a game another server has just committed is found.
    std::optional<int64_t> stored = write.GameIdOf(game.gameHash);
    // The recording's own hash is tried as well: an older row may have a substitute game hash, and
    // inserting the same recording again would break the UNIQUE on games.hash.
    if (!stored) stored = IntegerIn(work.exec_prepared("game_by_recording", game.recordingHash));
    if (stored) {
      StoredGame found = write.GameOf(*stored, true);
      work.commit();
      return found;
    }
    const int64_t id = work.exec_prepared("add_game", game.recordingHash, game.recording, game.date,
                                          game.gameHash)[0][0]
                           .as<int64_t>();
    // A name that appears twice in a game is counted once. Its first entry is passed as the best,
    // so the entries must come with a name's best first.
    std::set<std::string> counted;
    for (const HallEntry& entry : game.entries) {
      const int64_t key = AddEntry(write, id, entry);
      if (counted.insert(entry.nickname).second) CountPlayer(write, entry, key);
    }
    // Read after the last entry is in, so that the ranks take all of this game's entries into
    // account.
    StoredGame added = write.GameOf(id, false);
    work.commit();
    return added;
  });
}

std::optional<KeptPicture> PostgresStore::Picture(const std::string& key) {
  return Reads([&](Reading& read) -> std::optional<KeptPicture> {
    const pqxx::result found = read.Work().exec_prepared("picture", key);
    if (found.empty()) return std::nullopt;
    const std::string state = found[0][0].as<std::string>();
    KeptPicture picture;
    // A state other than made or failed is read as still being made; a claim writes 'making', with
    // empty bytes and no reason.
    picture.state = state == "made"     ? KeptPicture::State::Made
                    : state == "failed" ? KeptPicture::State::Failed
                                        : KeptPicture::State::Making;
    picture.bytes = BytesOf(found[0][1]);
    picture.reason = found[0][2].is_null() ? "" : found[0][2].as<std::string>();
    picture.claimed = found[0][3].as<int64_t>();
    return picture;
  });
}

int PostgresStore::TakeRate(Traffic traffic, const std::string& address, double perMinute) {
  const double burst = std::max(1.0, perMinute);
  const std::string kind = traffic == Traffic::Submission ? "submission" : "read";
  // About one call in a thousand of this server clears out old buckets. The counter is raised
  // outside the call, so a request counts once however the pool runs it.
  const bool sweep = ++rateTakes_ % 1000 == 0;
  return pool_.Use([&](pqxx::connection& connection) {
    // SET LOCAL ends with this transaction, so the connection goes back to the pool with its usual
    // setting.
    pqxx::work work(connection);
    // A bucket is worth no wait for the disk: a crash may forget it.
    work.exec("SET LOCAL synchronous_commit TO OFF");
    if (sweep) work.exec_prepared("forget_rates");
    // Expects exactly one row, which the statement gives whether it inserts or updates, as its
    // conflict branch has no WHERE.
    const pqxx::row taken = work.exec_prepared1("take_rate", kind, address, burst, perMinute);
    work.commit();
    if (taken[0].as<bool>()) return 0;
    const double tokens = taken[1].as<double>();
    // The seconds until one whole token is there, rounded up: with 0.25 tokens and 30 a minute,
    // 0.75 * 60 / 30 = 1.5 becomes 2. perMinute must be above zero.
    return std::max(1, static_cast<int>(std::ceil((1 - tokens) * 60 / perMinute)));
  });
}

}  // namespace

// The one way in from outside, since the class is local to this source; callers hold it as a
// HallStore.
std::unique_ptr<HallStore> OpenPostgresStore(const std::string& url, StoreSettings settings) {
  return std::make_unique<PostgresStore>(url, settings);
}

}  // namespace snake
