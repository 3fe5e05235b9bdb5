// The hall's pages at 100,000 entries of 40,000 names: a database of the
// first schema filled at once, brought up to date by the store (the
// migration's cost), then the front page's rows for pages near the start,
// the middle and the end, the last part of /api/records, a name's entries and
// a new game's storing, each the median of its runs. Beside them, the same
// rows asked with OFFSET over the whole table, written here without the
// hall's code; and the query plans of both.
//
//   hall_pages_bench [POSTGRESQL_URL]   (SQLite always; PostgreSQL when given)
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <vector>

#include "hall/hall_page.h"
#include "hall/hall_store.h"

namespace {

// A text and a number, appended rather than added to a literal: GCC 12 at
// -O3 takes the library's copy in "P" + std::to_string(k) for an overlap
// (-Wrestrict), which it is not.
template <typename Number>
std::string Numbered(const char* text, Number number) {
  std::string numbered = text;
  numbered += std::to_string(number);
  return numbered;
}

constexpr int kEntries = 100000;
constexpr int kNames = 40000;
constexpr int kRuns = 31;

// A stand-in for the schema the first servers made, as they made it.
const char* const kFirstSchema[] = {
    "CREATE TABLE games (id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
    "recording TEXT NOT NULL, verified TEXT NOT NULL)",
    "CREATE TABLE entries (id INTEGER PRIMARY KEY, game INTEGER NOT NULL, nickname BLOB NOT NULL, "
    "points INTEGER NOT NULL, level BLOB NOT NULL, length INTEGER NOT NULL, walls BLOB NOT NULL, "
    "bytes BLOB NOT NULL)",
    "CREATE INDEX entries_by_place ON entries (points DESC, id)",
    "CREATE TABLE pictures (key TEXT PRIMARY KEY, bytes BLOB NOT NULL)",
};

// What the naive page asks: the rows after skipping every one before them.
constexpr char kOffsetPage[] =
    "SELECT e.nickname, e.points FROM entries e JOIN games g ON g.id = e.game "
    "ORDER BY e.points DESC, e.id LIMIT 100 OFFSET 99900";
constexpr char kKeyedPage[] =
    "SELECT e.nickname, e.points FROM entries e JOIN games g ON g.id = e.game "
    "WHERE e.place_key >= (SELECT start FROM entries_pages WHERE page = 1000) "
    "ORDER BY e.place_key LIMIT 100";

// Game k with one entry, a name of kNames, random points.
struct Row {
  int name, points;
};

std::vector<Row> Rows() {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> name(0, kNames - 1), points(1, 2000);
  std::vector<Row> rows(kEntries);
  for (Row& row : rows) row = {name(random), points(random)};
  return rows;
}

double Milliseconds(const std::function<void()>& run) {
  std::vector<double> times;
  for (int k = 0; k < kRuns; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::nth_element(times.begin(), times.begin() + kRuns / 2, times.end());
  return times[kRuns / 2];
}

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql.c_str(), error);
    std::exit(1);
  }
}

void FillSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "BEGIN");
  for (const char* sql : kFirstSchema) Exec(db, sql);
  sqlite3_stmt* game = nullptr;
  sqlite3_stmt* entry = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO games (hash, recording, verified) VALUES (?, 'wait 1', 'd')",
                     -1, &game, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
                     "VALUES (?, ?, ?, 'Normal', 6, 'Off', x'00')",
                     -1, &entry, nullptr);
  int id = 0;
  for (const Row& row : Rows()) {
    const std::string hash = Numbered("h", ++id);
    const std::string name = Numbered("N", row.name);
    sqlite3_bind_text(game, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(game);
    sqlite3_reset(game);
    sqlite3_bind_int(entry, 1, id);
    sqlite3_bind_blob(entry, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(entry, 3, row.points);
    sqlite3_step(entry);
    sqlite3_reset(entry);
  }
  sqlite3_finalize(game);
  sqlite3_finalize(entry);
  Exec(db, "COMMIT");
  sqlite3_close(db);
}

void FillPostgres(const std::string& url) {
  pqxx::connection connection(url);
  pqxx::work work(connection);
  for (const char* sql : kFirstSchema) {
    std::string text = sql;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"INTEGER PRIMARY KEY", "BIGSERIAL PRIMARY KEY"},
          {"BLOB", "BYTEA"}})
      for (size_t at; (at = text.find(from)) != std::string::npos;)
        text.replace(at, from.size(), to);
    work.exec(text);
  }
  work.exec(
      "INSERT INTO games (hash, recording, verified) "
      "SELECT 'h' || k, 'wait 1', 'd' FROM generate_series(1, " +
      std::to_string(kEntries) + ") AS k");
  // Names and points spread as the SQLite file's are, from the entry's number.
  work.exec(
      "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
      "SELECT k, convert_to('N' || (k::bigint * 7919) % " +
      std::to_string(kNames) +
      ", 'UTF8'), 1 + (k::bigint * 104729) % 2000, convert_to('Normal', 'UTF8'), 6, "
      "convert_to('Off', 'UTF8'), '\\x00'::bytea FROM generate_series(1, " +
      std::to_string(kEntries) + ") AS k");
  work.exec("ANALYZE");
  work.commit();
}

void PrintPlans(const std::string& kind, const std::string& url) {
  std::printf("  query plans, OFFSET then the hall's page start:\n");
  for (const char* query : {kOffsetPage, kKeyedPage}) {
    if (kind == "sqlite") {
      sqlite3* db = nullptr;
      sqlite3_open(url.c_str(), &db);
      sqlite3_stmt* plan = nullptr;
      sqlite3_prepare_v2(db, (std::string("EXPLAIN QUERY PLAN ") + query).c_str(), -1, &plan,
                         nullptr);
      while (sqlite3_step(plan) == SQLITE_ROW)
        std::printf("    %s\n", reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
      sqlite3_finalize(plan);
      sqlite3_close(db);
    } else {
      pqxx::connection connection(url);
      pqxx::work work(connection);
      for (const pqxx::row& row : work.exec(std::string("EXPLAIN ANALYZE ") + query))
        std::printf("    %s\n", row[0].c_str());
    }
    std::printf("    --\n");
  }
}

double OffsetBaseline(const std::string& kind, const std::string& url) {
  if (kind == "sqlite") {
    sqlite3* db = nullptr;
    sqlite3_open(url.c_str(), &db);
    sqlite3_stmt* page = nullptr;
    sqlite3_prepare_v2(db, kOffsetPage, -1, &page, nullptr);
    const double ms = Milliseconds([&] {
      while (sqlite3_step(page) == SQLITE_ROW) {
      }
      sqlite3_reset(page);
    });
    sqlite3_finalize(page);
    sqlite3_close(db);
    return ms;
  }
  pqxx::connection connection(url);
  return Milliseconds([&] { pqxx::read_transaction(connection).exec(kOffsetPage); });
}

void Measure(const std::string& kind, const std::string& url) {
  std::printf("%s, %d entries of %d names:\n", kind.c_str(), kEntries, kNames);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<snake::HallStore> store = snake::OpenHallStore(url);
  std::printf(
      "  bringing a database of the first schema up to date: %.0f ms\n",
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  // What the database's own autovacuum does after the migration rewrote
  // every entry: its page counts read the index alone again.
  if (kind == "postgresql")
    pqxx::nontransaction(*std::make_unique<pqxx::connection>(url)).exec("VACUUM ANALYZE");
  const int64_t players = store->PlayerCount();
  const int64_t pages = (players + 99) / 100;
  for (const int64_t page : {int64_t{1}, pages / 2, pages}) {
    const double ms = Milliseconds([&] {
      const std::vector<snake::RankedPlayer> rows = store->Players((page - 1) * 100, 100);
      snake::PlayersPage(rows, players, store->EntryCount(), page, pages);
    });
    std::printf("  the front page %lld of %lld (its rows, the counts, the HTML): %.2f ms\n",
                static_cast<long long>(page), static_cast<long long>(pages), ms);
  }
  std::printf("  /api/records offset 99000 limit 1000: %.2f ms\n",
              Milliseconds([&] { store->Ranks(99000, 1000); }));
  std::printf("  a name's entries with their ranks: %.2f ms\n",
              Milliseconds([&] { store->EntriesOf("N17", 0, 101); }));
  std::printf("  the same rows with OFFSET over the table (no hall code): %.2f ms\n",
              OffsetBaseline(kind, url));
  int next = 0;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> points(1, 2000);
  std::printf("  storing a new game, its pages shifted: %.2f ms\n", Milliseconds([&] {
                const std::string hash = Numbered("new", ++next);
                store->AddGame({hash,
                                hash,
                                "wait 1\n",
                                {{Numbered("N", next), static_cast<int16_t>(points(random)),
                                  "Normal", 6, "Off", std::string(65, '\0')}},
                                "d"});
              }));
  PrintPlans(kind, url);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string folder =
      (std::filesystem::temp_directory_path() / (Numbered("hall_pages_bench_", getpid()))).string();
  std::filesystem::create_directories(folder);
  FillSqlite(folder + "/hall.db");
  Measure("sqlite", folder + "/hall.db");
  std::filesystem::remove_all(folder);
  if (argc > 1) {
    const std::string server = argv[1];
    const std::string name = Numbered("hall_pages_bench_", getpid());
    pqxx::nontransaction(*std::make_unique<pqxx::connection>(server))
        .exec("CREATE DATABASE " + name);
    const std::string url = server.substr(0, server.rfind('/') + 1) + name;
    FillPostgres(url);
    Measure("postgresql", url);
    pqxx::nontransaction(*std::make_unique<pqxx::connection>(server))
        .exec("DROP DATABASE " + name + " WITH (FORCE)");
  }
  return 0;
}
