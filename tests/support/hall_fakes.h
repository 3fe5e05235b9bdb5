// The hall's service without a database and without snake-replay: a store in
// memory that keeps the store's rules, and replays that end as a test says.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hall/background.h"
#include "hall/hall_store.h"
#include "hall/rate_limit.h"
#include "hall/replays.h"

namespace snake::testing {

// A hall in memory: a game stored once under its hash, entries placed by the
// game's rule, pictures kept by their keys. It can be made to fail as a
// database that cannot be reached fails, or with a fault of the hall's own.
class MemoryHallStore : public HallStore {
 public:
  enum class Failure {
    None,
    Unreachable,  // every call throws a StoreError
    Unanswered,   // ... that says the database did not answer in time
    DiskFull,     // ... that says its disk is full
    Broken,       // every call throws another exception
  };
  void FailWith(Failure failure);

  std::optional<StoredGame> FindGame(const std::string& gameHash) override;
  StoredGame AddGame(const NewGame& game) override;
  std::vector<RankedEntry> Ranks(int64_t offset, int64_t limit) override;
  int64_t EntryCount() override;
  std::vector<RankedPlayer> Players(int64_t offset, int64_t limit) override;
  int64_t PlayerCount() override;
  std::optional<RankedPlayer> Player(const std::string& nickname) override;
  std::vector<RankedEntry> EntriesOf(const std::string& nickname, int64_t offset,
                                     int64_t limit) override;
  std::optional<std::string> RecordingOf(int64_t game) override;
  std::optional<KeptPicture> Picture(const std::string& key) override;
  bool ClaimPicture(const std::string& key, int64_t staleSeconds) override;
  void KeepPicture(const std::string& key, const std::string& bytes) override;
  void KeepPictureFailure(const std::string& key, const std::string& reason) override;
  void ForgetClaim(const std::string& key) override;
  std::optional<std::string> NewestPicture(const std::string& prefix) override;
  int TakeRate(Traffic traffic, const std::string& address, double perMinute) override;

 private:
  struct Game {
    std::string gameHash, recordingHash, recording;
  };
  void ThrowWhenFailing() const;
  std::optional<StoredGame> Find(const std::string& gameHash) const;
  StoredGame GameWithPlaces(int64_t id) const;
  // Each name at its best, in the hall's order, with its games.
  std::vector<RankedPlayer> PlayersNow() const;

  std::mutex mutex_;
  Failure failure_ = Failure::None;
  std::vector<Game> games_;          // game k + 1 at k
  std::vector<RankedEntry> places_;  // in the hall's order; ranks are counted when asked
  std::map<std::string, KeptPicture> pictures_;
  std::map<std::string, int> made_;  // the order pictures were made in
  std::map<std::pair<Traffic, double>, std::unique_ptr<RateLimit>> rates_;
};

// Background work that waits until the test runs it.
class FakeBackground : public Background {
 public:
  bool Post(std::function<void()> job) override;
  // Runs every job posted so far, and those they post; how many ran.
  int RunAll();
  // Drops the jobs waiting, as a server that stops does.
  void DropAll();
  void HaveNoRoom() { noRoom_ = true; }

 private:
  std::mutex mutex_;
  std::vector<std::function<void()>> jobs_;
  bool noRoom_ = false;
};

// Replays that end at once as the rule says (by default: finished, with the
// table they began from, a game that earned nothing). Every request offered
// is kept. They can find no room, as a full queue does, or be dropped, as the
// waiting ones are when the queue stops.
class FakeReplays : public Replays {
 public:
  using Rule = std::function<ReplayResult(const ReplayRequest&)>;
  void AnswerWith(Rule rule);
  void HaveNoRoom();
  void DropEvery();

  std::vector<ReplayRequest> Requests();
  std::optional<std::future<ReplayResult>> Offer(ReplayRequest request) override;

 private:
  enum class Mode { Answer, NoRoom, Drop };
  std::mutex mutex_;
  Mode mode_ = Mode::Answer;
  Rule rule_;
  std::vector<ReplayRequest> requests_;
};

// An entry as the game stores one, Normal with the walls off.
HallEntry Entry(const std::string& nickname, int16_t points, int16_t length = 6);
// A recording of a game that began from this table, its keys after the
// `records` line.
std::string RecordingFrom(const std::vector<HallEntry>& table,
                          std::string_view keys = "wait 5000\nkey Esc\n");
// The table a replay's script begins from.
RecordsBlock TableOf(const ReplayRequest& request);

// A replay that finished with this table at its end, and this picture.
ReplayResult Finished(const std::vector<HallEntry>& table, std::string picture = "");
ReplayResult Refused(std::string message);
ReplayResult Ended(std::string message);

// Replays that all end with this table.
FakeReplays::Rule EndingWith(const std::vector<HallEntry>& table);

}  // namespace snake::testing
