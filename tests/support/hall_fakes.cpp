#include "support/hall_fakes.h"

#include <algorithm>
#include <cstdint>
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

void MemoryHallStore::ThrowWhenFailing() const {
  if (failure_ == Failure::Unreachable) throw StoreError("the test's database is unreachable");
  if (failure_ == Failure::Broken) throw std::logic_error("the test's store is broken");
}

StoredGame MemoryHallStore::GameWithPlaces(int64_t id) const {
  StoredGame game{id, false, {}};
  for (size_t k = 0; k < places_.size(); ++k) {
    if (places_[k].game != id) continue;
    game.entries.push_back(places_[k]);
    game.entries.back().rank = static_cast<int64_t>(k) + 1;
  }
  return game;
}

std::optional<StoredGame> MemoryHallStore::Find(const std::string& hash) const {
  for (size_t k = 0; k < games_.size(); ++k) {
    if (games_[k].hash != hash) continue;
    StoredGame game = GameWithPlaces(static_cast<int64_t>(k) + 1);
    game.storedBefore = true;
    return game;
  }
  return std::nullopt;
}

std::optional<StoredGame> MemoryHallStore::FindGame(const std::string& hash) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  return Find(hash);
}

StoredGame MemoryHallStore::AddGame(const std::string& hash, const std::string& recording,
                                    const std::vector<HallEntry>& entries,
                                    const std::string& date) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  if (std::optional<StoredGame> before = Find(hash)) return *before;
  games_.push_back({hash, recording});
  const auto id = static_cast<int64_t>(games_.size());
  for (const HallEntry& entry : entries) {
    const auto place = RecordPlace(places_.begin(), places_.end(), entry.points,
                                   [](const RankedEntry& ranked) { return ranked.entry.points; });
    places_.insert(place, RankedEntry{0, id, date, entry});
  }
  return GameWithPlaces(id);
}

std::vector<RankedEntry> MemoryHallStore::Ranks(int64_t offset, int64_t limit) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  std::vector<RankedEntry> ranks;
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
  return static_cast<int64_t>(places_.size());
}

std::optional<std::string> MemoryHallStore::RecordingOf(int64_t game) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  if (game < 1 || game > static_cast<int64_t>(games_.size())) return std::nullopt;
  return games_[static_cast<size_t>(game - 1)].recording;
}

std::optional<std::string> MemoryHallStore::Picture(const std::string& key) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  const auto found = pictures_.find(key);
  if (found == pictures_.end()) return std::nullopt;
  return found->second;
}

void MemoryHallStore::KeepPicture(const std::string& key, const std::string& bytes) {
  std::lock_guard lock(mutex_);
  ThrowWhenFailing();
  pictures_[key] = bytes;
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
  requests_.push_back(request);
  if (mode_ == Mode::NoRoom) return std::nullopt;
  std::promise<ReplayResult> promise;
  std::future<ReplayResult> result = promise.get_future();
  if (mode_ == Mode::Answer) {
    if (rule_) {
      promise.set_value(rule_(request));
    } else {
      ReplayResult nothingEarned;
      nothingEarned.end = ReplayResult::End::Finished;
      nothingEarned.records = TableOf(request);
      promise.set_value(nothingEarned);
    }
  }
  // A dropped request's promise goes unkept: its result is a broken promise.
  return result;
}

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
  return [result = Finished(table)](const ReplayRequest&) { return result; };
}

}  // namespace snake::testing
