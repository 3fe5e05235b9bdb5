// The one storage interface, the same tests against SQLite and PostgreSQL: a
// game stored once however often it comes, the places in the game's own
// order, and what a reopened database still holds.
#include "hall/hall_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "records/record_place.h"

namespace snake {
namespace {

namespace fs = std::filesystem;

// The URL of the tests' PostgreSQL server, which the test run starts
// (tests/hall/postgres.sh) before these tests.
std::string PostgresServer() {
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
    const std::string name =
        "hall_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (kind == "sqlite") {
      folder_ = (fs::temp_directory_path() / name).string();
      fs::create_directories(folder_);
      url_ = folder_ + "/hall.db";
      return;
    }
    server_ = PostgresServer();
    if (server_.empty()) return;
    pqxx::connection admin(server_);
    pqxx::nontransaction(admin).exec("CREATE DATABASE " + name);
    name_ = name;
    url_ = server_.substr(0, server_.rfind('/') + 1) + name;
  }
  ~Database() {
    if (!folder_.empty()) fs::remove_all(folder_);
    if (!name_.empty()) {
      pqxx::connection admin(server_);
      pqxx::nontransaction(admin).exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
  }
  const std::string& Url() const { return url_; }

 private:
  std::string kind_, folder_, server_, name_, url_;
};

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
    ASSERT_FALSE(database_->Url().empty())
        << "no PostgreSQL server for the tests: " << SNAKE_HALL_POSTGRES_URL_FILE;
    store_ = OpenHallStore(database_->Url());
  }
  std::unique_ptr<Database> database_;
  std::unique_ptr<HallStore> store_;
};

TEST_P(HallStoreTest, AGameIsStoredOnceWithItsEntriesAndPlaces) {
  EXPECT_FALSE(store_->FindGame("abc"));
  const StoredGame first = store_->AddGame("abc", "wait 1\n", {Entry("Ann", 16), Entry("Bob", 8)},
                                           "2026-12-21 10:00:00");
  EXPECT_FALSE(first.storedBefore);
  ASSERT_EQ(first.entries.size(), 2u);
  EXPECT_EQ(first.entries[0].entry.nickname, "Ann");
  EXPECT_EQ(first.entries[0].rank, 1);
  EXPECT_EQ(first.entries[1].rank, 2);
  EXPECT_EQ(first.entries[1].date, "2026-12-21 10:00:00");
  EXPECT_EQ(first.entries[1].entry.bytes, std::string(65, '\x11'));

  const StoredGame again = store_->AddGame("abc", "wait 1\n", {Entry("Ann", 16)}, "later");
  EXPECT_TRUE(again.storedBefore);
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.entries.size(), 2u);
  const std::optional<StoredGame> found = store_->FindGame("abc");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->storedBefore);
  EXPECT_EQ(found->entries.size(), 2u);
  EXPECT_EQ(store_->EntryCount(), 2);
  EXPECT_EQ(store_->RecordingOf(first.id), "wait 1\n");
  EXPECT_FALSE(store_->RecordingOf(first.id + 100));
}

// Entries verified one after the other take their places by the game's rule,
// the game's own code applied to a table without an end: that order and the
// store's are one.
TEST_P(HallStoreTest, ThePlacesAreTheGamesRuleAppliedToEveryEntry) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> points(1, 12);
  std::vector<HallEntry> oracle;
  for (int k = 0; k < 60; ++k) {
    const HallEntry entry =
        Entry("P" + std::to_string(k), static_cast<int16_t>(points(random) * 8));
    oracle.insert(RecordPlace(oracle.begin(), oracle.end(), entry.points,
                              [](const HallEntry& e) { return e.points; }),
                  entry);
    const StoredGame game = store_->AddGame("game" + std::to_string(k), "wait 1\n", {entry}, "d");
    const auto place = std::find_if(oracle.begin(), oracle.end(), [&](const HallEntry& e) {
      return e.nickname == entry.nickname;
    });
    EXPECT_EQ(game.entries.at(0).rank, place - oracle.begin() + 1) << entry.nickname;
  }
  std::vector<std::string> expected, stored;
  for (const HallEntry& entry : oracle) expected.push_back(entry.nickname);
  for (int64_t offset = 0; offset < 60; offset += 7)
    for (const RankedEntry& ranked : store_->Ranks(offset, 7)) {
      EXPECT_EQ(ranked.rank, static_cast<int64_t>(stored.size()) + 1);
      stored.push_back(ranked.entry.nickname);
    }
  EXPECT_EQ(stored, expected);
  EXPECT_TRUE(store_->Ranks(60, 10).empty());
}

TEST_P(HallStoreTest, PicturesAreKeptOnce) {
  EXPECT_FALSE(store_->Picture("gif:1"));
  const std::string bytes("GIF89a\0\x01\xff", 9);
  store_->KeepPicture("gif:1", bytes);
  store_->KeepPicture("gif:1", "another");
  EXPECT_EQ(store_->Picture("gif:1"), bytes);
}

TEST_P(HallStoreTest, AReopenedDatabaseHoldsWhatWasCommitted) {
  store_->AddGame("kept", "wait 2\n", {Entry("Kept", 40)}, "d");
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
      HallStore& store = t % 2 ? *other : *store_;
      for (int k = 0; k < 20; ++k) {
        const StoredGame game = store.AddGame("same" + std::to_string(k), "wait 1\n",
                                              {Entry("S" + std::to_string(k), 8)}, "d");
        if (!game.storedBefore) ++firsts;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(firsts, 20);
  EXPECT_EQ(store_->EntryCount(), 20);
}

INSTANTIATE_TEST_SUITE_P(Databases, HallStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace snake
