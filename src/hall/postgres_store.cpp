// The hall in PostgreSQL, shared by every server that names the same
// database: the table is the database's, and a server holds only its
// connections.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <type_traits>
#include <vector>

#include "hall/hall_store.h"

namespace snake {

namespace {

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS games (id BIGSERIAL PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
    "recording TEXT NOT NULL, verified TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS entries (id BIGSERIAL PRIMARY KEY, "
    "game BIGINT NOT NULL REFERENCES games (id), nickname BYTEA NOT NULL, "
    "points INTEGER NOT NULL, level BYTEA NOT NULL, length INTEGER NOT NULL, "
    "walls BYTEA NOT NULL, bytes BYTEA NOT NULL)",
    // The game's order: higher points first, and among equal points the one
    // verified first, since a new entry goes below every equal one.
    "CREATE INDEX IF NOT EXISTS entries_by_place ON entries (points DESC, id)",
    "CREATE INDEX IF NOT EXISTS entries_by_game ON entries (game, id)",
    "CREATE TABLE IF NOT EXISTS pictures (key TEXT PRIMARY KEY, bytes BYTEA NOT NULL)",
};

// Servers that start together make the tables one after the other.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(2315)";

constexpr char kEntryColumns[] =
    "e.game, g.verified, e.nickname, e.points, e.level, e.length, e.walls, e.bytes";

void Prepare(pqxx::connection& connection) {
  connection.prepare("game_by_hash", "SELECT id FROM games WHERE hash = $1");
  connection.prepare("add_game",
                     "INSERT INTO games (hash, recording, verified) VALUES ($1, $2, $3) "
                     "ON CONFLICT (hash) DO NOTHING RETURNING id");
  connection.prepare("add_entry",
                     "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) "
                     "VALUES ($1, $2, $3, $4, $5, $6, $7)");
  connection.prepare("entries_of_game",
                     std::string("SELECT ") + kEntryColumns +
                         ", (SELECT count(*) FROM entries o WHERE o.points > e.points) + "
                         "(SELECT count(*) FROM entries o WHERE o.points = e.points AND "
                         "o.id < e.id) FROM entries e JOIN games g ON g.id = e.game "
                         "WHERE e.game = $1 ORDER BY e.id");
  connection.prepare("ranks", std::string("SELECT ") + kEntryColumns +
                                  " FROM entries e JOIN games g ON g.id = e.game "
                                  "ORDER BY e.points DESC, e.id LIMIT $1 OFFSET $2");
  connection.prepare("count", "SELECT count(*) FROM entries");
  connection.prepare("recording", "SELECT recording FROM games WHERE id = $1");
  connection.prepare("picture", "SELECT bytes FROM pictures WHERE key = $1");
  connection.prepare("keep_picture",
                     "INSERT INTO pictures (key, bytes) VALUES ($1, $2) "
                     "ON CONFLICT (key) DO NOTHING");
}

std::string BytesOf(const pqxx::field& field) {
  return pqxx::binarystring(field).str();
}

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

StoredGame GameOf(pqxx::transaction_base& work, int64_t id, bool storedBefore) {
  StoredGame game{id, storedBefore, {}};
  for (const pqxx::row& row : work.exec_prepared("entries_of_game", id)) {
    RankedEntry ranked = EntryIn(row);
    ranked.rank = row[8].as<int64_t>() + 1;
    game.entries.push_back(std::move(ranked));
  }
  return game;
}

class PostgresStore final : public HallStore {
 public:
  explicit PostgresStore(std::string url) : url_(std::move(url)) {
    Use([](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec(kSchemaLock);
      for (const char* sql : kSchema) work.exec(sql);
      work.commit();
      return 0;
    });
  }

  std::optional<StoredGame> FindGame(const std::string& hash) override {
    return Use([&](pqxx::connection& connection) -> std::optional<StoredGame> {
      pqxx::read_transaction work(connection);
      const pqxx::result found = work.exec_prepared("game_by_hash", hash);
      if (found.empty()) return std::nullopt;
      return GameOf(work, found[0][0].as<int64_t>(), true);
    });
  }

  StoredGame AddGame(const std::string& hash, const std::string& recording,
                     const std::vector<HallEntry>& entries, const std::string& date) override {
    return Use([&](pqxx::connection& connection) {
      {
        pqxx::work work(connection);
        // A submission of the same recording that is still being stored holds
        // the hash until it commits; then this one finds it.
        const pqxx::result added = work.exec_prepared("add_game", hash, recording, date);
        if (!added.empty()) {
          const int64_t id = added[0][0].as<int64_t>();
          for (const HallEntry& entry : entries)
            work.exec_prepared("add_entry", id, pqxx::binarystring(entry.nickname),
                               int{entry.points}, pqxx::binarystring(entry.level),
                               int{entry.length}, pqxx::binarystring(entry.walls),
                               pqxx::binarystring(entry.bytes));
          work.commit();
          pqxx::read_transaction read(connection);
          return GameOf(read, id, false);
        }
        work.commit();
      }
      pqxx::read_transaction read(connection);
      const pqxx::result found = read.exec_prepared("game_by_hash", hash);
      if (found.empty()) throw StoreError("postgresql: the stored game " + hash + " is gone");
      return GameOf(read, found[0][0].as<int64_t>(), true);
    });
  }

  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) override {
    return Use([&](pqxx::connection& connection) {
      pqxx::read_transaction work(connection);
      std::vector<RankedEntry> ranks;
      for (const pqxx::row& row : work.exec_prepared("ranks", limit, offset)) {
        RankedEntry ranked = EntryIn(row);
        ranked.rank = offset + static_cast<int64_t>(ranks.size()) + 1;
        ranks.push_back(std::move(ranked));
      }
      return ranks;
    });
  }

  int64_t EntryCount() override {
    return Use([](pqxx::connection& connection) {
      pqxx::read_transaction work(connection);
      return work.exec_prepared("count")[0][0].as<int64_t>();
    });
  }

  std::optional<std::string> RecordingOf(int64_t game) override {
    return Use([&](pqxx::connection& connection) -> std::optional<std::string> {
      pqxx::read_transaction work(connection);
      const pqxx::result found = work.exec_prepared("recording", game);
      if (found.empty()) return std::nullopt;
      return found[0][0].as<std::string>();
    });
  }

  std::optional<std::string> Picture(const std::string& key) override {
    return Use([&](pqxx::connection& connection) -> std::optional<std::string> {
      pqxx::read_transaction work(connection);
      const pqxx::result found = work.exec_prepared("picture", key);
      if (found.empty()) return std::nullopt;
      return BytesOf(found[0][0]);
    });
  }

  void KeepPicture(const std::string& key, const std::string& bytes) override {
    Use([&](pqxx::connection& connection) {
      pqxx::work work(connection);
      work.exec_prepared("keep_picture", key, pqxx::binarystring(bytes));
      work.commit();
      return 0;
    });
  }

 private:
  // Runs `body` on an idle connection of the pool, made when none is idle. A
  // connection that broke is dropped, and the failure is the caller's.
  template <typename Body>
  std::invoke_result_t<Body&, pqxx::connection&> Use(Body body) {
    std::unique_ptr<pqxx::connection> connection;
    {
      std::unique_lock lock(mutex_);
      returned_.wait(lock, [this] { return !idle_.empty() || open_ < kConnections; });
      if (!idle_.empty()) {
        connection = std::move(idle_.back());
        idle_.pop_back();
      } else {
        ++open_;
      }
    }
    // However the body ends, the connection goes back, or its place does.
    struct Return {
      PostgresStore& store;
      std::unique_ptr<pqxx::connection>& connection;
      ~Return() {
        {
          std::lock_guard lock(store.mutex_);
          if (connection && connection->is_open())
            store.idle_.push_back(std::move(connection));
          else
            --store.open_;
        }
        store.returned_.notify_one();
      }
    } giveBack{*this, connection};
    try {
      if (!connection) {
        connection = std::make_unique<pqxx::connection>(url_);
        Prepare(*connection);
      }
      return body(*connection);
    } catch (const pqxx::broken_connection& broken) {
      connection.reset();
      throw StoreError(std::string("postgresql: ") + broken.what());
    } catch (const pqxx::sql_error& error) {
      throw StoreError(std::string("postgresql: ") + error.what());
    } catch (const pqxx::failure& failure) {
      throw StoreError(std::string("postgresql: ") + failure.what());
    }
  }

  // Connections of one server at most: many servers share the database's
  // own limit.
  static constexpr int kConnections = 16;

  std::string url_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int open_ = 0;
};

}  // namespace

std::unique_ptr<HallStore> OpenPostgresStore(const std::string& url) {
  return std::make_unique<PostgresStore>(url);
}

}  // namespace snake
