/*
 * Keeps a hall's games, places and pictures in memory, holds background jobs until a test runs
 * them, and answers replay requests the way a test has set. The store's places are one list in
 * order of rank, and ranks and players are worked out from it at each call. A mutex guards each
 * fake's state, so a test can change its behaviour while other threads use it. The functions at
 * the end build the entries, recordings and replay results that tests feed in.
 */
#include "support/hall_fakes.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <set>
#include <stdexcept>
#include <utility>

#include "hall/credit.h"
#include "hall/recording.h"
#include "records/record_place.h"

namespace snake::testing {

void MemoryHallStore::FailWith(Failure failure) {
  std::lock_guard lock(mutex_);
  failure_ = failure;
}

// Called with the mutex held at the start of each store operation, before anything is changed, so
// a call that fails leaves the store as it was. Broken throws a plain logic_error where the other
// failures throw a StoreError.
void MemoryHallStore::ThrowWhenFailing() const {
  if (failure_ == Failure::Unreachable)
    throw StoreError(StoreFault::Unreachable, "the test's database is unreachable");
  if (failure_ == Failure::Unanswered)
    throw StoreError(StoreFault::Unanswered, "the test's database does not answer");
  if (failure_ == Failure::DiskFull)
    throw StoreError(StoreFault::DiskFull, "the test's disk is full");
  if (failure_ == Failure::Broken) throw std::logic_error("the test's store is broken");
}

// Goes through the places in order, so the game's entries come out best first. Entries at indexes
// 0 and 4 get the ranks 1 and 5. The caller holds the mutex.
StoredGame MemoryHallStore::GameWithPlaces(int64_t id) const {
  StoredGame game{id, false, {}};
  for (size_t k = 0; k < places_.size(); ++k) {
    if (places_[k].game != id) continue;
    game.entries.push_back(places_[k]);
    game.entries.back().rank = static_cast<int64_t>(k) + 1;
  }
  return game;
}

std::optional<StoredGame> MemoryHallStore::Find(const std::string& gameHash) const {
  for (size_t k = 0; k < games_.size(); ++k) {
    if (games_[k].gameHash != gameHash) continue;
    // A game's id is its index plus 1; games are only ever appended here, so an id keeps its
    // meaning.
    StoredGame game = GameWithPlaces(static_cast<int64_t>(k) + 1);
    game.storedBefore = true;
    return game;
  }
  return std::nullopt;
}

std::optional<StoredGame> MemoryHallStore::FindGame(const std::string& gameHash) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  return Find(gameHash);
}

StoredGame MemoryHallStore::AddGame(const NewGame& game) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  // A game sent again, known by its hash, adds nothing: the answer is the first one's, marked as
  // stored before and with its ranks as they are now.
  if (std::optional<StoredGame> before = Find(game.gameHash)) return *before;
  games_.push_back({game.gameHash, game.recordingHash, game.recording});
  // Taken after the push, so the first game has id 1.
  const auto id = static_cast<int64_t>(games_.size());
  for (const HallEntry& entry : game.entries) {
    const auto place = RecordPlace(places_.begin(), places_.end(), entry.points,
                                   [](const RankedEntry& ranked) { return ranked.entry.points; });
    // The rank is stored as 0 because each insertion moves the places below it; the readers fill
    // it in from the index.
    places_.insert(place, RankedEntry{0, id, game.date, entry});
  }
  return GameWithPlaces(id);
}

std::vector<RankedEntry> MemoryHallStore::Ranks(int64_t offset, int64_t limit) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  std::vector<RankedEntry> ranks;
  // A negative offset starts at the first place, and one past the end gives an empty list. With
  // offset 10 and limit 5 the ranks are 11 to 15, if there are that many.
  for (int64_t k = std::max<int64_t>(offset, 0);
       k < static_cast<int64_t>(places_.size()) && static_cast<int64_t>(ranks.size()) < limit;
       ++k) {
    ranks.push_back(places_[static_cast<size_t>(k)]);
    ranks.back().rank = k + 1;
  }
  return ranks;
}

int64_t MemoryHallStore::EntryCount() {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  // Counts entries, so a game that earned two places counts twice.
  return static_cast<int64_t>(places_.size());
}

// The places are in order, so the first one found for a name is that player's best, and the order
// of first finds is the order of players. For places held by a, a and b, player b is second while
// b's best entry has rank 3. The caller holds the mutex.
std::vector<RankedPlayer> MemoryHallStore::PlayersNow() const {
  std::vector<RankedPlayer> players;
  std::map<std::string, std::set<std::string>> games;  // a name's games, by their hashes
  for (size_t k = 0; k < places_.size(); ++k) {
    const RankedEntry& ranked = places_[k];
    // A set of hashes, so two entries from one game count as one game.
    games[ranked.entry.nickname].insert(games_[static_cast<size_t>(ranked.game - 1)].gameHash);
    const bool seen = std::any_of(players.begin(), players.end(), [&](const RankedPlayer& p) {
      return p.best.entry.nickname == ranked.entry.nickname;
    });
    if (seen) continue;
    players.push_back({static_cast<int64_t>(players.size()) + 1, 0, ranked});
    players.back().best.rank = static_cast<int64_t>(k) + 1;
  }
  // The numbers of games are filled in only now, since places further down may add games to a
  // player already listed.
  for (RankedPlayer& player : players)
    player.games = static_cast<int64_t>(games[player.best.entry.nickname].size());
  return players;
}

std::vector<RankedPlayer> MemoryHallStore::Players(int64_t offset, int64_t limit) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  std::vector<RankedPlayer> all = PlayersNow();
  std::vector<RankedPlayer> players;
  // The page is cut from the full list, so a player's rank is the one among all players and does
  // not start again on each page.
  for (int64_t k = offset; k < static_cast<int64_t>(all.size()) && k < offset + limit; ++k)
    players.push_back(all[static_cast<size_t>(k)]);
  return players;
}

int64_t MemoryHallStore::PlayerCount() {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  return static_cast<int64_t>(PlayersNow().size());
}

std::optional<RankedPlayer> MemoryHallStore::Player(const std::string& nickname) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  for (const RankedPlayer& player : PlayersNow())
    if (player.best.entry.nickname == nickname) return player;
  return std::nullopt;
}

std::vector<RankedEntry> MemoryHallStore::EntriesOf(const std::string& nickname, int64_t offset,
                                                    int64_t limit) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  std::vector<RankedEntry> entries;
  int64_t seen = 0;
  for (size_t k = 0; k < places_.size() && static_cast<int64_t>(entries.size()) < limit; ++k) {
    // The count of seen entries goes up only for this nickname's, as the name is tested first.
    // With offset 1 the first match is passed over (0 < 1) and the second is kept. The rank given
    // is the place among everyone's entries.
    if (places_[k].entry.nickname != nickname || seen++ < offset) continue;
    entries.push_back(places_[k]);
    entries.back().rank = static_cast<int64_t>(k) + 1;
  }
  return entries;
}

std::optional<std::string> MemoryHallStore::RecordingOf(int64_t game) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  // Ids run from 1 to the number of games; any other has no recording.
  if (game < 1 || game > static_cast<int64_t>(games_.size())) return std::nullopt;
  return games_[static_cast<size_t>(game - 1)].recording;
}

std::optional<KeptPicture> MemoryHallStore::Picture(const std::string& key) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  const auto found = pictures_.find(key);
  if (found == pictures_.end()) return std::nullopt;
  return found->second;
}

bool MemoryHallStore::ClaimPicture(const std::string& key, int64_t staleSeconds) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  const auto now = static_cast<int64_t>(std::time(nullptr));
  const auto found = pictures_.find(key);
  // A made or failed picture is never claimed again, and one in the making only when its claim is
  // too old. With staleSeconds 60, a claim made at second 1000 still holds at 1060 and can be
  // taken over at 1061.
  if (found != pictures_.end() && (found->second.state != KeptPicture::State::Making ||
                                   found->second.claimed >= now - staleSeconds))
    return false;
  pictures_[key] = {KeptPicture::State::Making, "", "", now};
  return true;
}

void MemoryHallStore::KeepPicture(const std::string& key, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  pictures_[key] = {KeptPicture::State::Made, bytes, "", 0};
  made_[key] = static_cast<int>(made_.size()) + 1;
}

void MemoryHallStore::KeepPictureFailure(const std::string& key, const std::string& reason) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  // Replaces the claim, so later claims on this key are refused and the reason can be read through
  // Picture().
  pictures_[key] = {KeptPicture::State::Failed, "", reason, 0};
}

void MemoryHallStore::ForgetClaim(const std::string& key) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  const auto found = pictures_.find(key);
  // Only a claim is dropped; a picture already made or failed stays.
  if (found != pictures_.end() && found->second.state == KeptPicture::State::Making)
    pictures_.erase(found);
}

std::optional<std::string> MemoryHallStore::NewestPicture(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  std::optional<std::string> newest;
  int newestMade = 0;
  for (const auto& [key, made] : made_)
    if (key.rfind(prefix, 0) == 0 && made > newestMade) {
      newest = pictures_[key].bytes;
      newestMade = made;
    }
  return newest;
}

int MemoryHallStore::TakeRate(Traffic traffic, const std::string& address, double perMinute) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  // There is one limiter for each kind of traffic and rate together, made at its first use. Asking
  // with another rate starts a new one that knows nothing of earlier calls.
  std::unique_ptr<RateLimit>& limit = rates_[{traffic, perMinute}];
  if (!limit) limit = std::make_unique<RateLimit>(perMinute);
  return limit->Take(address, std::chrono::steady_clock::now());
}

bool FakeBackground::Post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // A job that finds no room is not kept, and false tells the caller that it will not run.
  if (noRoom_) return false;
  jobs_.push_back(std::move(job));
  return true;
}

void FakeBackground::DropAll() {
  std::lock_guard lock(mutex_);
  jobs_.clear();
}

int FakeBackground::RunAll() {
  int ran = 0;
  for (;;) {
    std::vector<std::function<void()>> jobs;
    {
      std::lock_guard lock(mutex_);
      // The jobs are taken out under the lock but run without it, so a job may post another. Those
      // run in the next round, and count too; a job that always posts a new one would keep this
      // from returning.
      jobs.swap(jobs_);
    }
    if (jobs.empty()) return ran;
    for (const std::function<void()>& job : jobs) {
      job();
      ++ran;
    }
  }
}

void FakeReplays::AnswerWith(Rule rule) {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Answer;
  rule_ = std::move(rule);
}

void FakeReplays::HaveNoRoom() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::NoRoom;
}

void FakeReplays::DropEvery() {
  std::lock_guard lock(mutex_);
  mode_ = Mode::Drop;
}

std::vector<ReplayRequest> FakeReplays::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::optional<std::future<ReplayResult>> FakeReplays::Offer(ReplayRequest request) {
  std::lock_guard lock(mutex_);
  // Noted before the mode is looked at, so Requests() also shows those refused for want of room
  // and those dropped.
  requests_.push_back(request);
  if (mode_ == Mode::NoRoom) return std::nullopt;
  std::promise<ReplayResult> promise;
  std::future<ReplayResult> result = promise.get_future();
  if (mode_ == Mode::Answer) {
    if (rule_) {
      // The rule runs with the mutex held, so it must not call back into this object. The result
      // is ready by the time Offer returns.
      promise.set_value(rule_(request));
    } else {
      ReplayResult nothingEarned;
      nothingEarned.end = ReplayResult::End::Finished;
      // Without a rule the replay ends with the very table its script began with, so no entry is
      // new.
      nothingEarned.records = TableOf(request);
      promise.set_value(nothingEarned);
    }
  }
  // A dropped request's promise goes unkept: its result is a broken promise.
  return result;
}

// Level and walls are fixed, so entries made here differ only in name, points and length.
HallEntry Entry(const std::string& nickname, int16_t points, int16_t length) {
  HallEntry entry;
  entry.nickname = nickname;
  entry.points = points;
  entry.level = "Normal";
  entry.length = length;
  entry.walls = "Off";
  return entry;
}

std::string RecordingFrom(const std::vector<HallEntry>& table, std::string_view keys) {
  return ScriptFrom(BlockOf(table), keys);
}

RecordsBlock TableOf(const ReplayRequest& request) {
  Recording recording;
  RecordingRefusal refusal;
  // A script that cannot be read throws, so a test's mistake in its recording shows at once and is
  // not taken for an empty table.
  if (!ReadRecording(request.script, UINT64_MAX, recording, refusal))
    throw std::invalid_argument("a replay was asked for a script that cannot be read: " +
                                refusal.reason);
  return recording.records;
}

ReplayResult Finished(const std::vector<HallEntry>& table, std::string picture) {
  ReplayResult result;
  result.end = ReplayResult::End::Finished;
  result.records = BlockOf(table);
  result.picture = std::move(picture);
  return result;
}

ReplayResult Refused(std::string message) {
  ReplayResult result;
  result.end = ReplayResult::End::Refused;
  // Only a refusal carries an exit code here; Ended() below leaves that field at its default.
  result.exitCode = 64;
  result.message = std::move(message);
  return result;
}

ReplayResult Ended(std::string message) {
  ReplayResult result;
  result.end = ReplayResult::End::Ended;
  result.message = std::move(message);
  return result;
}

FakeReplays::Rule EndingWith(const std::vector<HallEntry>& table) {
  // The result is built once and copied for each request, whatever the request holds.
  return [result = Finished(table)](const ReplayRequest&) { return result; };
}

}  // namespace snake::testing
