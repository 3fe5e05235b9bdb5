// The one storage interface, the same tests against SQLite and PostgreSQL: a
// game stored once however often it comes, the places in the game's own
// order, and what a reopened database still holds.
#include "hall/hall_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pqxx/pqxx>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hall/recording.h"
#include "records/record_place.h"
#include "support/freezable_proxy.h"
#include "support/small_disk.h"

namespace snake {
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

namespace fs = std::filesystem;

// The URL of the tests' PostgreSQL server, which the test run starts
// (tests/hall/postgres.sh) before these tests.
std::string PostgresServer() {
  // Takes the first line of the file. A missing or empty file gives an empty text, which Database
  // passes on as an empty URL and the fixtures report as a missing server.
  std::ifstream in(SNAKE_HALL_POSTGRES_URL_FILE);
  std::string url;
  std::getline(in, url);
  return url;
}

// A database of its own for each test: an empty hall.
class Database {
 public:
  explicit Database(const std::string& kind) : kind_(kind) {
    static std::atomic<int> counter{0};
    // The process number keeps test programs that run side by side apart, and the counter does the
    // same for the tests within one, as in hall_test_41_0 and hall_test_41_1.
    const std::string name = Numbered("hall_test_", getpid()) + "_" + std::to_string(counter++);
    if (kind == "sqlite") {
      folder_ = (fs::temp_directory_path() / name).string();
      // The folder alone is made here. The database file in it comes from the first opening of the
      // store.
      fs::create_directories(folder_);
      url_ = folder_ + "/hall.db";
      return;
    }
    server_ = PostgresServer();
    if (server_.empty()) return;
    pqxx::connection admin(server_);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so it is sent outside of one.
    // The same holds for the DROP in the destructor.
    pqxx::nontransaction(admin).exec("CREATE DATABASE " + name);
    // Until now name_ is empty, which tells the destructor that there is no database to drop.
    name_ = name;
    // Everything up to the last slash is kept and the name after it replaced, so a URL that ends
    // in /postgres ends in /hall_test_41_0.
    url_ = server_.substr(0, server_.rfind('/') + 1) + name;
  }
  ~Database() {
    if (!folder_.empty()) fs::remove_all(folder_);
    if (!name_.empty()) {
      pqxx::connection admin(server_);
      // A database with open connections cannot be dropped. FORCE ends those that are left, such
      // as the ones of a test that failed halfway.
      pqxx::nontransaction(admin).exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  }
  const std::string& Url() const { return url_; }

 private:
  std::string kind_, folder_, server_, name_, url_;
};

// The hash of the game and the hash of its bytes are made to differ, so a lookup by the wrong one
// finds nothing. By default every game has the same recording text: these tests tell games apart
// by the hash alone.
NewGame Game(const std::string& hash, const std::vector<HallEntry>& entries,
             const std::string& date = "d", const std::string& recording = "wait 1\n") {
  return {hash, "bytes of " + hash, recording, entries, date};
}

// The 65 bytes are filler that does not match the name and points beside them, so the order and
// the names these tests expect come from the separate fields.
HallEntry Entry(const std::string& name, int16_t points) {
  HallEntry entry;
  entry.nickname = name;
  entry.points = points;
  entry.level = "Normal";
  entry.length = 6;
  entry.walls = "Off";
  entry.bytes = std::string(65, '\x11');
  return entry;
}

class HallStoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<Database>(GetParam());
    // The check stands in SetUp and not in a constructor, where ASSERT cannot be used. A missing
    // server fails the test with the name of the file and does not skip it.
    ASSERT_FALSE(database_->Url().empty())
        << "no PostgreSQL server for the tests: " << SNAKE_HALL_POSTGRES_URL_FILE;
    store_ = OpenHallStore(database_->Url());
  }
  std::unique_ptr<Database> database_;
  // Declared after database_ and so destroyed before it: the store closes its connections or its
  // file before the database is removed.
  std::unique_ptr<HallStore> store_;
};

TEST_P(HallStoreTest, AGameIsStoredOnceWithItsEntriesAndPlaces) {
  EXPECT_FALSE(store_->FindGame("abc"));
  const StoredGame first =
      store_->AddGame(Game("abc", {Entry("Ann", 16), Entry("Bob", 8)}, "2026-12-21 10:00:00"));
  EXPECT_FALSE(first.storedBefore);
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_EQ(first.entries[0].entry.nickname, "Ann");
  EXPECT_EQ(first.entries[0].rank, 1);
  EXPECT_EQ(first.entries[1].rank, 2);
  EXPECT_EQ(first.entries[1].date, "2026-12-21 10:00:00");
  EXPECT_EQ(first.entries[1].entry.bytes, std::string(65, '\x11'));

  // The hash is known, so the one entry and the other date sent with it are passed over: the
  // answer still has the two entries of the first time.
  const StoredGame again = store_->AddGame(Game("abc", {Entry("Ann", 16)}, "later"));
  EXPECT_TRUE(again.storedBefore);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.entries.size(), 2u);
  const std::optional<StoredGame> found = store_->FindGame("abc");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->storedBefore);
  EXPECT_EQ(found->entries.size(), 2u);
  EXPECT_EQ(store_->EntryCount(), 2);
  EXPECT_EQ(store_->RecordingOf(first.id), "wait 1\n");
  // A number that no game has gives no value, which differs from a recording that is empty.
  EXPECT_FALSE(store_->RecordingOf(first.id + 100));
}

// Entries verified one after the other take their places by the game's rule,
// the game's own code applied to a table without an end: that order and the
// store's are one.
TEST_P(HallStoreTest, ThePlacesAreTheGamesRuleAppliedToEveryEntry) {
  // A fixed seed makes every run the same. There are twelve possible scores for sixty entries, so
  // ties are certain, and it is the order among equals that two rules could disagree on.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> points(1, 12);
  std::vector<HallEntry> oracle;
  for (int k = 0; k < 60; ++k) {
    const HallEntry entry = Entry(Numbered("P", k), static_cast<int16_t>(points(random) * 8));
    // RecordPlace finds where the game would put the points, and the insertion keeps the list
    // sorted for the next round. A name occurs once here, so it can be used to find the entry
    // again.
    oracle.insert(RecordPlace(oracle.begin(), oracle.end(), entry.points,
                              [](const HallEntry& e) { return e.points; }),
                  entry);
    const StoredGame game = store_->AddGame(Game(Numbered("game", k), {entry}));
    const auto place = std::find_if(oracle.begin(), oracle.end(), [&](const HallEntry& e) {
      return e.nickname == entry.nickname;
    });
    // The rank is compared right after each game is added, so it is the place at that moment,
    // which later entries may push down.
    EXPECT_EQ(game.entries.at(0).rank, place - oracle.begin() + 1) << entry.nickname;
  }
  std::vector<std::string> expected, stored;
  for (const HallEntry& entry : oracle) expected.push_back(entry.nickname);
  // Pages of seven do not divide sixty: the ninth begins at 56 and holds four. Joined together the
  // pages must give the whole order, with no entry twice or left out at a seam.
  for (int64_t offset = 0; offset < 60; offset += 7)
    for (const RankedEntry& ranked : store_->Ranks(offset, 7)) {
      EXPECT_EQ(ranked.rank, static_cast<int64_t>(stored.size()) + 1);
      stored.push_back(ranked.entry.nickname);
    }
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(store_->Ranks(60, 10).empty());
}

TEST_P(HallStoreTest, APictureIsClaimedOnceAndKeptMadeOrFailed) {
  EXPECT_FALSE(store_->Picture("gif:1"));
  // The second argument is how old, in seconds, a claim may be before another maker takes it over.
  // With 600 the claim is still good for the next two calls.
  EXPECT_TRUE(store_->ClaimPicture("gif:1", 600));
  EXPECT_FALSE(store_->ClaimPicture("gif:1", 600)) << "one maker at a time";
  // A second store on the same database sees the claim, so it is kept in the database and not in
  // the memory of the store that made it.
  std::unique_ptr<HallStore> other = OpenHallStore(database_->Url());
  EXPECT_FALSE(other->ClaimPicture("gif:1", 600)) << "another server's claim holds too";
  EXPECT_EQ(store_->Picture("gif:1")->state, KeptPicture::State::Making);
  // With -5 even a claim of this moment is too old, so the takeover is tested without waiting.
  EXPECT_TRUE(store_->ClaimPicture("gif:1", -5)) << "a claim older than it may be is taken over";

  // The length is given because the bytes hold a NUL, at which a string made from the literal
  // alone would end. Six letters and three bytes make nine.
  const std::string bytes("GIF89a\0\x01\xff", 9);
  // Keeping the bytes ends the claim for good: the call after it uses the same -5 that took a
  // claim over just before, and is refused.
  store_->KeepPicture("gif:1", bytes);
  EXPECT_FALSE(store_->ClaimPicture("gif:1", -5)) << "a made picture is not made again";
  const std::optional<KeptPicture> made = store_->Picture("gif:1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->state, KeptPicture::State::Made);
  EXPECT_EQ(made->bytes, bytes);

  EXPECT_TRUE(store_->ClaimPicture("gif:2", 600));
  store_->KeepPictureFailure("gif:2", "too large");
  EXPECT_FALSE(store_->ClaimPicture("gif:2", -5)) << "nor a failed one";
  EXPECT_EQ(store_->Picture("gif:2")->state, KeptPicture::State::Failed);
  EXPECT_EQ(store_->Picture("gif:2")->reason, "too large");

  EXPECT_TRUE(store_->ClaimPicture("gif:3", 600));
  // Giving a claim up leaves nothing behind, so the picture can be begun again. That is the
  // difference from a failure, which stays and blocks.
  store_->ForgetClaim("gif:3");
  EXPECT_FALSE(store_->Picture("gif:3"));
  store_->ForgetClaim("gif:1");
  EXPECT_EQ(store_->Picture("gif:1")->state, KeptPicture::State::Made)
      << "only a claim is forgotten";
}

TEST_P(HallStoreTest, TheNewestPictureOfAKindIsTheOneMadeLast) {
  EXPECT_FALSE(store_->NewestPicture("top10:"));
  // The key that sorts first, a, is made last, so the newest goes by the time of making and not by
  // the key. The semicolon follows the colon in ASCII, so a search by range with a wrong end would
  // take that key in. The failed one comes later still but is no picture to show.
  store_->KeepPicture("top10:b", "second table");
  store_->KeepPicture("top10:a", "third table");
  store_->KeepPicture("top10;", "not a table");
  store_->KeepPicture("gif:9", "an animation");
  store_->KeepPictureFailure("top10:c", "failed");
  EXPECT_EQ(store_->NewestPicture("top10:"), "third table");
}

// Entries and names come in at random, names again and again, some with a
// better score: the table of entries, the table of players with their
// places and games, and every page of both, are the game's rule applied to
// every entry, however the pages have shifted.
TEST_P(HallStoreTest, ThePlayersAndThePagesFollowTheGamesRule) {
  std::mt19937 random(11);
  // 340 names for 700 games make repeats certain, and forty possible scores, from 4 to 160, make
  // many ties.
  std::uniform_int_distribution<int> points(1, 40), name(0, 339);
  std::vector<RankedEntry> oracle;  // in the hall's order
  for (int k = 0; k < 700; ++k) {
    std::vector<HallEntry> entries = {
        Entry("N" + std::to_string(name(random)), static_cast<int16_t>(points(random) * 4))};
    // Every seventh game gives its player a second entry, 100 of them in all. The table thus has
    // 800 entries, and games and entries of a name are different counts.
    if (k % 7 == 0) entries.push_back(Entry(entries[0].nickname, 1));
    const StoredGame game = store_->AddGame(Game(Numbered("g", k), entries));
    // The entries go in one by one in the order they were sent, which settles ties within a game
    // as well. The rank in the oracle stays 0, since the position in the list is the rank.
    for (const HallEntry& entry : entries)
      oracle.insert(RecordPlace(oracle.begin(), oracle.end(), entry.points,
                                [](const RankedEntry& e) { return e.entry.points; }),
                    RankedEntry{0, game.id, "d", entry});
  }
  std::vector<std::string> players;
  std::map<std::string, std::set<int64_t>> games;
  for (const RankedEntry& ranked : oracle) {
    // The look-up makes an empty set for a name not seen before, so the check has to come before
    // the insertion. As the list is in the hall's order, the first sight of a name is its best
    // entry, and the names fall into the order of the players.
    if (games[ranked.entry.nickname].empty()) players.push_back(ranked.entry.nickname);
    games[ranked.entry.nickname].insert(ranked.game);
  }
  EXPECT_EQ(store_->EntryCount(), static_cast<int64_t>(oracle.size()));
  EXPECT_EQ(store_->PlayerCount(), static_cast<int64_t>(players.size()));
  // What is left of a table of `size` from place offset + 1 on, at most `limit`.
  const auto left = [](size_t size, int64_t offset, size_t limit) {
    return std::min(limit, size - std::min(static_cast<size_t>(offset), size));
  };
  // The offsets lie around hundreds and at the very end of the 800 entries. From 399 on they are
  // past the last player, as there are at most 340, so the page of players must be empty.
  for (const int64_t offset : {0, 1, 99, 100, 101, 250, 399, 400, 601, 799, 800}) {
    SCOPED_TRACE(offset);
    const std::vector<RankedEntry> ranks = store_->Ranks(offset, 150);
    for (size_t k = 0; k < ranks.size(); ++k) {
      const RankedEntry& expected = oracle.at(static_cast<size_t>(offset) + k);
      EXPECT_EQ(ranks[k].rank, offset + static_cast<int64_t>(k) + 1);
      EXPECT_EQ(ranks[k].game, expected.game);
      EXPECT_EQ(ranks[k].entry.nickname, expected.entry.nickname);
    }
    EXPECT_EQ(ranks.size(), left(oracle.size(), offset, 150));
    const std::vector<RankedPlayer> page = store_->Players(offset, 120);
    EXPECT_EQ(page.size(), left(players.size(), offset, 120));
    for (size_t k = 0; k < page.size(); ++k) {
      const std::string& nickname = players.at(static_cast<size_t>(offset) + k);
      EXPECT_EQ(page[k].place, offset + static_cast<int64_t>(k) + 1);
      EXPECT_EQ(page[k].best.entry.nickname, nickname);
      EXPECT_EQ(page[k].games, static_cast<int64_t>(games[nickname].size()));
      // The first entry of the name from the top is its best one. Its rank counts entries, while
      // the place checked above counts names.
      const auto best = std::find_if(oracle.begin(), oracle.end(), [&](const RankedEntry& e) {
        return e.entry.nickname == nickname;
      });
      EXPECT_EQ(page[k].best.rank, best - oracle.begin() + 1);
    }
  }
  // The first player, one from the middle and the last are looked up by name, which must give the
  // same place as the pages did.
  for (const std::string& nickname : {players.front(), players[150], players.back()}) {
    const std::optional<RankedPlayer> player = store_->Player(nickname);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->place,
              std::find(players.begin(), players.end(), nickname) - players.begin() + 1);
    // The limit of 1000 is above the 800 entries there are, so every entry of the name comes back.
    // The ranks expected are those in the whole hall and not within the name's own list.
    const std::vector<RankedEntry> entries = store_->EntriesOf(nickname, 0, 1000);
    std::vector<int64_t> expected;
    for (size_t k = 0; k < oracle.size(); ++k)
      if (oracle[k].entry.nickname == nickname) expected.push_back(static_cast<int64_t>(k) + 1);
    std::vector<int64_t> ranks;
    for (const RankedEntry& entry : entries) ranks.push_back(entry.rank);
    EXPECT_EQ(ranks, expected) << nickname;
  }
  EXPECT_FALSE(store_->Player("nobody"));
}

TEST_P(HallStoreTest, AGameIsFoundByItsGamesHashAndNotStoredAgainInOtherBytes) {
  const StoredGame first = store_->AddGame(Game("game", {Entry("Ann", 16)}));
  NewGame copy = Game("game", {Entry("Ann", 16)});
  // The hash of the game stays while that of the bytes and the text change, so AddGame has to
  // recognise it by the first and leave the stored recording as it was.
  copy.recordingHash = "other bytes";
  copy.recording = "# the same game\nwait 1\n";
  const StoredGame again = store_->AddGame(copy);
  EXPECT_TRUE(again.storedBefore);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(store_->EntryCount(), 1);
  EXPECT_EQ(store_->RecordingOf(first.id), "wait 1\n") << "the bytes first sent are kept";
}

// Two servers on one PostgreSQL share an address's share of requests; an
// SQLite file is one server's.
TEST_P(HallStoreTest, AnAddressIsCountedForEachKindOfRequest) {
  std::unique_ptr<HallStore> other = OpenHallStore(database_->Url());
  const bool shared = GetParam() == "postgresql";
  EXPECT_EQ(store_->TakeRate(Traffic::Read, "10.0.0.1", 2), 0);
  EXPECT_EQ(store_->TakeRate(Traffic::Read, "10.0.0.1", 2), 0);
  // The share is 2 and both are used through store_. On PostgreSQL the other store sees them and
  // refuses the third, while on SQLite it keeps its own count and this is its first.
  EXPECT_EQ(other->TakeRate(Traffic::Read, "10.0.0.1", 2) > 0, shared);
  const int wait = store_->TakeRate(Traffic::Read, "10.0.0.1", 2);
  // At two requests a minute one comes free every 30 seconds, so the wait lies between 1 and 30.
  // The call goes through store_, which has used up its two with either database.
  EXPECT_TRUE(wait >= 1 && wait <= 30) << wait;
  EXPECT_EQ(store_->TakeRate(Traffic::Submission, "10.0.0.1", 2), 0) << "another kind";
  EXPECT_EQ(store_->TakeRate(Traffic::Read, "10.0.0.2", 2), 0) << "another address";
}

TEST_P(HallStoreTest, AReopenedDatabaseHoldsWhatWasCommitted) {
  store_->AddGame(Game("kept", {Entry("Kept", 40)}));
  // The first store is closed before the second is opened, so what is found afterwards can come
  // from the database alone.
  store_.reset();
  store_ = OpenHallStore(database_->Url());
  ASSERT_TRUE(store_->FindGame("kept"));
  EXPECT_EQ(store_->Ranks(0, 1).at(0).entry.nickname, "Kept");
}

// Threads of one server, and two stores on one database as two servers
// would have, send the same games at once: each is stored once.
TEST_P(HallStoreTest, ConcurrentSubmissionsOfTheSameGamesStoreEachOnce) {
  std::unique_ptr<HallStore> other = OpenHallStore(database_->Url());
  std::vector<std::thread> threads;
  std::atomic<int> firsts{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Odd threads use the second store, so four threads work on each. That lets them meet inside
      // one store and between two.
      HallStore& store = t % 2 ? *other : *store_;
      for (int k = 0; k < 20; ++k) {
        // Hash and name depend on k and not on the thread, so each of the twenty games is sent
        // eight times, 160 sends in all.
        const StoredGame game =
            store.AddGame(Game(Numbered("same", k), {Entry(Numbered("S", k), 8)}));
        if (!game.storedBefore) ++firsts;
      }
    });
  for (std::thread& thread : threads) thread.join();
  // Just one of the eight senders of a game may be told that it was new. The count of entries
  // alone would not show two threads that both believed they were first.
  EXPECT_EQ(firsts, 20);
  EXPECT_EQ(store_->EntryCount(), 20);
}

// A database as the first servers made it: the games known by the hash of
// their bytes, the same game twice in other bytes, and a recording that no
// longer reads.
void MakeFirstSchema(const std::string& kind, const std::string& url,
                     const std::vector<std::string>& statements) {
  const std::vector<std::string> schema = {
      kind == "sqlite" ? "CREATE TABLE games (id INTEGER PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
                         "recording TEXT NOT NULL, verified TEXT NOT NULL)"
                       : "CREATE TABLE games (id BIGSERIAL PRIMARY KEY, hash TEXT NOT NULL UNIQUE, "
                         "recording TEXT NOT NULL, verified TEXT NOT NULL)",
      kind == "sqlite"
          ? "CREATE TABLE entries (id INTEGER PRIMARY KEY, game INTEGER NOT NULL REFERENCES "
            "games(id), nickname BLOB NOT NULL, points INTEGER NOT NULL, level BLOB NOT NULL, "
            "length INTEGER NOT NULL, walls BLOB NOT NULL, bytes BLOB NOT NULL)"
          : "CREATE TABLE entries (id BIGSERIAL PRIMARY KEY, game BIGINT NOT NULL REFERENCES "
            "games (id), nickname BYTEA NOT NULL, points INTEGER NOT NULL, level BYTEA NOT NULL, "
            "length INTEGER NOT NULL, walls BYTEA NOT NULL, bytes BYTEA NOT NULL)",
      "CREATE INDEX entries_by_place ON entries (points DESC, id)",
      "CREATE INDEX entries_by_game ON entries (game, id)",
      std::string("CREATE TABLE pictures (key TEXT PRIMARY KEY, bytes ") +
          (kind == "sqlite" ? "BLOB" : "BYTEA") + " NOT NULL)",
  };
  if (kind == "sqlite") {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(url.c_str(), &db), SQLITE_OK);
    // The tables come first and the rows after them, as the rows need the tables. The PostgreSQL
    // branch keeps the same order.
    for (const std::vector<std::string>* list : {&schema, &statements})
      for (const std::string& sql : *list)
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
    return;
  }
  pqxx::connection connection(url);
  pqxx::work work(connection);
  for (const std::vector<std::string>* list : {&schema, &statements})
    for (const std::string& sql : *list) work.exec(sql);
  // All the statements run in one transaction, so without this commit the tables and rows would be
  // rolled back when it ends.
  work.commit();
}

TEST_P(HallStoreTest, ADatabaseOfTheFirstSchemaKeepsEveryGameAndCountsCopiesOnce) {
  // SetUp has opened the store and so given the database today's tables. The store is closed and
  // an empty database put in its place, in which the old tables can be made.
  store_.reset();
  database_ = std::make_unique<Database>(GetParam());
  const std::string game = ScriptFrom(std::string(650, '\0'), "wait 5000\nkey A\n");
  // The comment at its end changes the bytes but not the game, so both recordings have one game
  // hash. The third waits 6000 units and is another game.
  const std::string copy = game + "# the same game, sent again\n";
  const std::string other = ScriptFrom(std::string(650, '\0'), "wait 6000\nkey A\n");
  const std::string bytes = GetParam() == "sqlite" ? "x'00'" : "'\\x00'::bytea";
  // The columns for names hold raw bytes, so a quoted text has to be turned into bytes in the way
  // each database knows.
  const auto name = [&](const std::string& nickname) {
    return GetParam() == "sqlite" ? "CAST('" + nickname + "' AS BLOB)"
                                  : "convert_to('" + nickname + "', 'UTF8')";
  };
  const auto entry = [&](int game, const std::string& nickname, int points) {
    return "INSERT INTO entries (game, nickname, points, level, length, walls, bytes) VALUES (" +
           std::to_string(game) + ", " + name(nickname) + ", " + std::to_string(points) + ", " +
           name("Normal") + ", 6, " + name("Off") + ", " + bytes + ")";
  };
  // The tables are empty, so the games get the numbers 1 to 4 in the order of these inserts, and
  // the entries refer to them by those numbers. The old hashes h1 to h4 match no recording, so a
  // later find by GameHashOf shows that the opening worked the hash out anew.
  MakeFirstSchema(
      GetParam(), database_->Url(),
      {"INSERT INTO games (hash, recording, verified) VALUES ('h1', '" + game +
           "', '2026-01-01 10:00:00')",
       entry(1, "Ann", 16), entry(1, "Bob", 8),
       "INSERT INTO games (hash, recording, verified) VALUES ('h2', '" + copy +
           "', '2026-01-02 10:00:00')",
       entry(2, "Ann", 16), entry(2, "Bob", 8),
       "INSERT INTO games (hash, recording, verified) VALUES ('h3', '" + other +
           "', '2026-01-03 10:00:00')",
       entry(3, "Ann", 40),
       "INSERT INTO games (hash, recording, verified) VALUES ('h4', 'key Hyper', "
       "'2026-01-04 10:00:00')",
       entry(4, "Eve", 4), "INSERT INTO pictures (key, bytes) VALUES ('gif:1', " + bytes + ")"});
  // The second pass opens a database that is already up to date, so all the checks are made again
  // to show that opening it twice changes nothing.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening == 0 ? "brought up to date" : "opened again");
    store_ = OpenHallStore(database_->Url());
    const std::optional<StoredGame> found = store_->FindGame(*GameHashOf(copy));
    ASSERT_TRUE(found) << "a stored recording is found by its game";
    EXPECT_EQ(found->id, 1) << "the first of the copies";
    EXPECT_EQ(store_->EntryCount(), 6) << "every entry is kept";
    std::vector<std::pair<std::string, int64_t>> ranks;
    for (const RankedEntry& ranked : store_->Ranks(0, 10))
      ranks.emplace_back(ranked.entry.nickname, ranked.game);
    // The points are 40, 16, 16, 8, 8, 4. Among equals the entry stored first stands higher, so
    // game 1 comes before its copy, game 2. The copies keep their entries and their places.
    EXPECT_EQ(ranks, (std::vector<std::pair<std::string, int64_t>>{
                         {"Ann", 3}, {"Ann", 1}, {"Ann", 2}, {"Bob", 1}, {"Bob", 2}, {"Eve", 4}}));
    const std::vector<RankedPlayer> players = store_->Players(0, 10);
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(players[0].best.entry.nickname, "Ann");
    EXPECT_EQ(players[0].best.entry.points, 40);
    // Ann has entries in games 1, 2 and 3, but 1 and 2 are the same game. Bob has the two copies
    // alone and so one game.
    EXPECT_EQ(players[0].games, 2) << "two copies of one game count once";
    EXPECT_EQ(players[1].games, 1);
    EXPECT_EQ(players[2].best.rank, 6);
    EXPECT_EQ(store_->RecordingOf(4), "key Hyper") << "an unreadable recording stays";
    const std::optional<KeptPicture> gif = store_->Picture("gif:1");
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->state, KeptPicture::State::Made);
    EXPECT_EQ(gif->bytes, std::string(1, '\0'));
    // Closed at the end of each pass, so the next one opens the database afresh and reads what
    // this one left.
    store_.reset();
  }
  store_ = OpenHallStore(database_->Url());
  const StoredGame added = store_->AddGame(Game("new", {Entry("Bob", 20)}));
  // Bob's 20 lies between Ann's 40 and her 16, so it is the second entry, and he is the second
  // player. His games become 2: the copied one, counted once, and this.
  EXPECT_EQ(added.entries.at(0).rank, 2);
  EXPECT_EQ(store_->Player("Bob")->place, 2);
  EXPECT_EQ(store_->Player("Bob")->games, 2);
}

// A disk with no room left is named as a full disk: the store says so, and
// what was committed before stays.
TEST(HallStoreOnAFullDisk, AWriteThatFindsNoRoomIsADiskFull) {
  const std::string folder =
      (fs::temp_directory_path() / (Numbered("hall_full_", getpid()))).string();
  fs::create_directories(folder);
  // The child does the mounting and the writing and tells how it went by its exit code, since a
  // failed check there would not reach the test in the parent. It leaves by _exit, so it never
  // goes on into the other tests.
  const pid_t child = fork();
  if (child == 0) {
    if (!testing::MountSmallDisk(folder, 256 * 1024)) _exit(77);
    int kept = 0;
    try {
      std::unique_ptr<HallStore> store = OpenSqliteStore(folder + "/hall.db");
      // Each recording is 4000 bytes long, so 256 KiB cannot hold more than 65 of them. The bound
      // of 100000 is there so that the loop ends even if the disk never fills.
      for (int k = 0; k < 100000; ++k) {
        store->AddGame(
            Game(Numbered("g", k), {Entry(Numbered("N", k), 8)}, "d", std::string(4000, 'w')));
        // Counted after AddGame has returned, so kept holds the games that were reported stored
        // and not the one that failed.
        kept = k + 1;
      }
    } catch (const StoreError& error) {
      if (error.fault != StoreFault::DiskFull) _exit(2);
      if (std::string(error.what()).find("the disk is full") == std::string::npos) _exit(3);
      // The first store is already closed, as leaving the try block destroyed it. The file is
      // opened again on the full disk and must hold exactly the games counted.
      std::unique_ptr<HallStore> again = OpenSqliteStore(folder + "/hall.db");
      _exit(kept > 0 && again->EntryCount() == kept ? 0 : 4);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  fs::remove_all(folder);
  ASSERT_TRUE(WIFEXITED(status));
  // 77 is the child's sign that mounting was not possible, which says nothing about the store, so
  // the test is skipped and not failed.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small disk can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: the disk never filled, 2: another fault, 3: not said, 4: a committed game lost";
}

// The name of the database becomes the end of each test's name, so a failure shows which of the
// two it belongs to.
INSTANTIATE_TEST_SUITE_P(Databases, HallStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// PostgreSQL behind a proxy that freezes as a server stopped with SIGSTOP
// does, and breaks every connection as a restarted server does.
class HallPostgresFaults : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    database_ = std::make_unique<Database>(GetParam());
    ASSERT_FALSE(database_->Url().empty()) << "no PostgreSQL server for the tests";
    const std::string& url = database_->Url();
    // The last colon stands before the port and the last slash after it. The number between them
    // is the real port, and below it is replaced by the proxy's while the rest of the URL stays.
    const size_t colon = url.rfind(':'), slash = url.rfind('/');
    proxy_ = std::make_unique<testing::FreezableProxy>(
        std::stoi(url.substr(colon + 1, slash - colon - 1)));
    ASSERT_NE(proxy_->Port(), 0);
    // Short, so that a frozen database is given up on within the test. The case below adds its
    // margin to this same value.
    settings_.deadlineMilliseconds = 2500;
    store_ = OpenHallStore(
        url.substr(0, colon + 1) + std::to_string(proxy_->Port()) + url.substr(slash), settings_);
  }
  void TearDown() override {
    // Thawed first, so that closing the store does not wait on a frozen connection. The store goes
    // before the proxy it is connected through, and proxy_ is null if SetUp ended early.
    if (proxy_) proxy_->Freeze(false);
    store_.reset();
    proxy_.reset();
  }
  std::unique_ptr<Database> database_;
  std::unique_ptr<testing::FreezableProxy> proxy_;
  StoreSettings settings_;
  std::unique_ptr<HallStore> store_;
};

// Every call, those waiting for a connection of the pool among them, ends
// by its deadline with the database frozen, and works again once it thaws.
TEST_P(HallPostgresFaults, AFrozenDatabaseIsAnsweredByTheDeadline) {
  store_->AddGame(Game("before", {Entry("Ann", 16)}));
  proxy_->Freeze(true);
  std::vector<std::thread> callers;
  std::atomic<int> unanswered{0}, late{0};
  // Of the 24 callers eight write and sixteen read, all at once, so both kinds of call are held to
  // the deadline, also while others hold the connections.
  for (int k = 0; k < 24; ++k)
    callers.emplace_back([&, k] {
      const auto start = std::chrono::steady_clock::now();
      try {
        if (k % 3 == 0)
          store_->AddGame(Game(Numbered("frozen", k), {Entry("Bob", 8)}));
        else
          store_->Ranks(0, 10);
      } catch (const StoreError& error) {
        // Either fault counts: a caller may have sent its question and got no answer, or may not
        // have got as far as a connection. An error of another kind, or none, leaves the count
        // below 24.
        if (error.fault == StoreFault::Unanswered || error.fault == StoreFault::Unreachable)
          ++unanswered;
      }
      // The deadline, and a second for the threads of a loaded machine.
      if (std::chrono::steady_clock::now() - start >
          std::chrono::milliseconds(settings_.deadlineMilliseconds + 1000))
        ++late;
    });
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(unanswered, 24) << "every call fails as the database does not answer";
  EXPECT_EQ(late, 0) << "none waits past its deadline";

  proxy_->Freeze(false);
  // The one entry is Ann's. The eight games sent while the database was frozen were reported as
  // failed, and none of them may turn up after the thaw.
  EXPECT_EQ(store_->EntryCount(), 1) << "thawed, it answers, and what was committed is there";
}

TEST_P(HallPostgresFaults, ConnectionsThatARestartBrokeAreReplacedBeforeACallFails) {
  std::vector<std::thread> readers;
  // Eight readers at once can make the pool open several connections, which are then idle when the
  // restart breaks them.
  for (int k = 0; k < 8; ++k) readers.emplace_back([&] { store_->EntryCount(); });
  for (std::thread& reader : readers) reader.join();
  store_->AddGame(Game("before", {Entry("Ann", 16)}));
  for (int restart = 0; restart < 3; ++restart) {
    proxy_->BreakAll();
    // Twenty calls after each break give the broken connections that are left in the pool a chance
    // to be picked. None of the calls may fail because of them.
    for (int call = 0; call < 20; ++call) {
      SCOPED_TRACE("restart " + std::to_string(restart) + ", call " + std::to_string(call));
      EXPECT_NO_THROW(EXPECT_EQ(store_->EntryCount(), 1));
    }
  }
  // A write has to work after the restarts as well, and Bob's 8 goes below Ann's 16 to rank 2.
  EXPECT_EQ(store_->AddGame(Game("after", {Entry("Bob", 8)})).entries.at(0).rank, 2);
}

// Run with PostgreSQL alone, since the proxy stands in front of a server's port and an SQLite file
// has none.
INSTANTIATE_TEST_SUITE_P(Databases, HallPostgresFaults, ::testing::Values("postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace snake
