#include "hall/sqlite_schema.h"

#include <iterator>
#include <optional>
#include <string>

#include "hall/hall_paging.h"
#include "hall/recording.h"
#include "hall/sqlite_statement.h"

namespace snake {

namespace {

// The tables as the first servers made them: the schema of version 0.
constexpr const char* kFirstSchema[] = {
    "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
    "recording TEXT NOT NULL, verified TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS entries (id INTEGER PRIMARY KEY, "
    "game INTEGER NOT NULL REFERENCES games(id), nickname BLOB NOT NULL, "
    "points INTEGER NOT NULL, level BLOB NOT NULL, length INTEGER NOT NULL, "
    "walls BLOB NOT NULL, bytes BLOB NOT NULL)",
    "CREATE INDEX IF NOT EXISTS entries_by_game ON entries (game, id)",
    "CREATE TABLE IF NOT EXISTS pictures (key TEXT PRIMARY KEY, bytes BLOB NOT NULL)",
};

constexpr char kPlayersTable[] =
    "CREATE TABLE players (nickname BLOB PRIMARY KEY, place_key INTEGER NOT NULL UNIQUE, "
    "games INTEGER NOT NULL)";

// Version 1: a game is known by its game's hash, not its bytes; the entries
// and the players are paged in the hall's order; pictures are made in the
// background, and a failure is kept like a picture.
constexpr const char* kSecondSchema[] = {
    "ALTER TABLE games ADD COLUMN game_hash TEXT",
    "CREATE INDEX games_by_game ON games (game_hash, id)",
    "ALTER TABLE entries ADD COLUMN place_key INTEGER",
    "DROP INDEX IF EXISTS entries_by_place",
    "CREATE UNIQUE INDEX entries_by_key ON entries (place_key)",
    "CREATE INDEX entries_by_name ON entries (nickname, place_key)",
    "CREATE TABLE entries_pages (page INTEGER PRIMARY KEY, start INTEGER NOT NULL)",
    "CREATE INDEX entries_pages_by_start ON entries_pages (start)",
    kPlayersTable,
    "CREATE TABLE players_pages (page INTEGER PRIMARY KEY, start INTEGER NOT NULL)",
    "CREATE INDEX players_pages_by_start ON players_pages (start)",
    "ALTER TABLE pictures ADD COLUMN state TEXT NOT NULL DEFAULT 'made'",
    "ALTER TABLE pictures ADD COLUMN reason TEXT",
    "ALTER TABLE pictures ADD COLUMN claimed INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE pictures ADD COLUMN made INTEGER NOT NULL DEFAULT 0",
};

void RunAll(sqlite3* db, const char* const* sql, size_t count) {
  for (size_t k = 0; k < count; ++k) Statement(db, sql[k]).Run();
}

// Every stored recording gets its game's hash; one that cannot be read now
// keeps a hash of its bytes, a game of its own.
void HashEveryGame(sqlite3* db) {
  Statement games(db, "SELECT id, recording, hash FROM games ORDER BY id");
  Statement update(db, "UPDATE games SET game_hash = ? WHERE id = ?");
  while (games.Step()) {
    const std::optional<std::string> game = GameHashOf(games.Bytes(1));
    update.With(game ? *game : "recording:" + games.Bytes(2), games.Integer(0)).Run();
  }
}

// The first key of every page, from the table as it stands.
void MarkPages(sqlite3* db, const std::string& table) {
  Statement keys(db, "SELECT place_key FROM " + table + " ORDER BY place_key");
  Statement mark(db, "INSERT INTO " + table + "_pages (page, start) VALUES (?, ?)");
  for (int64_t row = 0; keys.Step(); ++row)
    if (row % kPageRows == 0) mark.With(row / kPageRows + 1, keys.Integer(0)).Run();
}

// Each name at its best entry, with its games: copies of one game that an
// earlier server kept count once.
void GatherPlayers(sqlite3* db) {
  Statement(db,
            "INSERT INTO players (nickname, place_key, games) "
            "SELECT e.nickname, min(e.place_key), count(DISTINCT g.game_hash) "
            "FROM entries e JOIN games g ON g.id = e.game GROUP BY e.nickname")
      .Run();
}

void ToSecondSchema(sqlite3* db) {
  RunAll(db, kSecondSchema, std::size(kSecondSchema));
  HashEveryGame(db);
  Statement(db, "UPDATE entries SET place_key = ((32767 - points) << 40) | id").Run();
  GatherPlayers(db);
  MarkPages(db, "entries");
  MarkPages(db, "players");
}

}  // namespace

void BringSqliteSchemaUpToDate(sqlite3* db) {
  RunAll(db, kFirstSchema, std::size(kFirstSchema));
  const int64_t version = Statement(db, "PRAGMA user_version").OneInteger().value_or(0);
  if (version < 1) ToSecondSchema(db);
  Statement(db, "PRAGMA user_version = 1").Run();
}

}  // namespace snake
