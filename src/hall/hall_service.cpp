/*
 * Turns the hall's requests into Answers from two sources: what the store keeps and what a replay
 * of a recording yields. A submission is read, replayed while its caller waits, credited and
 * stored, in that order, so nothing unverified is added. Pictures are not waited for: a request
 * claims the picture's key in the store and posts a background job, which replays and keeps the
 * picture or its failure under that key, where later requests find it. Store errors pass to the
 * caller, except when drawing the first ten after a game is stored.
 */
#include "hall/hall_service.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>

#include "hall/credit.h"
#include "hall/hall_page.h"
#include "hall/hall_paging.h"
#include "hall/recording.h"
#include "pc/cp866.h"

namespace snake {

namespace {

// The keys that pass the intro: the main menu then stands with the records
// table drawn, as the game shows it between games.
constexpr char kToMainMenu[] = "wait 1000000\nkey Space\nwait 1000000\n";

// Pictures waiting to be made, at most.
constexpr size_t kPicturesWaiting = 256;
// When a client is told to ask again for a picture being made.
constexpr int kPictureRetrySeconds = 5;

// Starts the key of each drawing of the first ten, so NewestPicture can find the latest one
// whatever table it shows.
constexpr char kTopTenKeys[] = "top10:";

// dump throws on text that is not valid UTF-8, so names in CP866 must be converted before they
// reach a body.
Answer Json(int status, const nlohmann::json& body) {
  return {status, "application/json", body.dump() + "\n", {}};
}

Answer Reason(int status, const std::string& reason) {
  return Json(status, {{"error", reason}});
}

Answer Later(int status, const std::string& reason, int seconds) {
  Answer answer = Reason(status, reason);
  answer.headers.push_back({"Retry-After", std::to_string(seconds)});
  return answer;
}

// The fields run from year to second at fixed width, so these texts sort in order of time.
// gmtime_r fills the caller's own struct, which keeps simultaneous calls apart.
std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The game and the entries it holds, as the request log says them: "game 7
// (sent before): Ann 8 points, place 1".
std::string GameNote(const StoredGame& game) {
  std::string note =
      "game " + std::to_string(game.id) + (game.storedBefore ? " (sent before):" : ":");
  // The first entry is told by its address, which works because the loop takes references into the
  // vector. A game without entries leaves the note ending at its colon.
  for (const RankedEntry& ranked : game.entries)
    note += (&ranked == &game.entries.front() ? " " : "; ") + Utf8FromCp866(ranked.entry.nickname) +
            " " + std::to_string(ranked.entry.points) + " points, place " +
            std::to_string(ranked.rank);
  return note;
}

// 201 when this submission stored the game, 200 when it was there already; the body has the same
// fields either way, so sending a game twice does no harm.
Answer GameAnswer(const StoredGame& game) {
  nlohmann::json entries = nlohmann::json::array();
  for (const RankedEntry& ranked : game.entries) entries.push_back(JsonOf(ranked));
  Answer answer = Json(game.storedBefore ? 200 : 201,
                       {{"game", game.id},
                        {"entries", entries},
                        {"recording", "/games/" + std::to_string(game.id) + ".txt"},
                        {"animation", "/games/" + std::to_string(game.id) + ".gif"},
                        {"watch", WatchLink(game.id)}});
  answer.note = GameNote(game);
  return answer;
}

Answer Picture(const std::string& type, std::string bytes, const std::string& cache) {
  return {200, type, std::move(bytes), {{"Cache-Control", cache}}};
}

// A refusal of a submission, and what the request log says of it: the
// hall's own words, never a reason that quotes the recording's lines.
Answer Refused(int status, const std::string& reason, const std::string& note) {
  Answer answer = Reason(status, reason);
  answer.note = note;
  return answer;
}

enum class Replayed { Yes, NoRoom, Stopping };

// Blocks until the replay ends. The result is written only for Yes; NoRoom comes back at once,
// with nothing queued.
Replayed ReplayOf(Replays& replays, ReplayRequest request, ReplayResult& result) {
  std::optional<std::future<ReplayResult>> future = replays.Offer(std::move(request));
  if (!future) return Replayed::NoRoom;
  try {
    result = future->get();
  } catch (const std::future_error&) {
    // A promise destroyed without a value makes get throw this: the replay was accepted but will
    // never be run to its end.
    return Replayed::Stopping;
  }
  return Replayed::Yes;
}

// In the background: the replay when there is room for it, its picture or
// its failure kept. With no room, the picture is left to be asked for again.
// It works with the store and the replays alone, which outlive the
// background.
void MakePicture(HallStore& store, Replays& replays, const std::string& key,
                 const ReplayRequest& request, const std::string& what) {
  ReplayResult result;
  // The claim must go, or the key would count as being made until it went stale and nobody could
  // start the picture before then.
  if (ReplayOf(replays, request, result) != Replayed::Yes) {
    store.ForgetClaim(key);
    std::fprintf(stderr, "snake-hall: %s waits for room among the replays\n", what.c_str());
    return;
  }
  // Any end but Finished is kept as a failure, and requests that find it do not replay the
  // recording again.
  if (result.end == ReplayResult::End::Finished)
    store.KeepPicture(key, result.picture);
  else
    store.KeepPictureFailure(key, what + " could not be made: " + result.message);
}

}  // namespace

// Members are initialised in the order of their declaration, so ownBackground_ has to be declared
// before background_, which takes what it points to.
HallService::HallService(HallStore& store, Replays& replays, HallLimits limits)
    : store_(store),
      replays_(replays),
      ownBackground_(std::make_unique<BackgroundThread>(kPicturesWaiting)),
      background_(*ownBackground_),
      limits_(limits) {}

HallService::HallService(HallStore& store, Replays& replays, Background& background,
                         HallLimits limits)
    : store_(store), replays_(replays), background_(background), limits_(limits) {}

// Nothing means the request may go on. TakeRate gives 0 when the address is within its rate,
// otherwise the seconds that go into Retry-After.
std::optional<Answer> HallService::Admit(const std::string& address, Traffic traffic) {
  const bool submission = traffic == Traffic::Submission;
  const int wait = store_.TakeRate(
      traffic, address, submission ? limits_.submissionsPerMinute : limits_.readsPerMinute);
  if (wait == 0) return std::nullopt;
  Answer answer = Later(429,
                        submission ? "too many submissions from this address; try again later"
                                   : "too many requests from this address; try again later",
                        wait);
  answer.note = submission ? "over the rate of submissions" : "over the rate of reads";
  return answer;
}

// On true the result is filled and busy is untouched; on false busy is the answer to send and the
// result must not be used.
bool HallService::Replay(ReplayRequest request, ReplayResult& result, Answer& busy) {
  switch (ReplayOf(replays_, std::move(request), result)) {
    case Replayed::Yes:
      return true;
    case Replayed::NoRoom:
      busy = Later(503, "the hall is busy verifying other games; try again shortly",
                   limits_.retryAfterSeconds);
      busy.note = "the replays' queue is full";
      return false;
    case Replayed::Stopping:
      break;
  }
  busy = Reason(503, "the hall is stopping");
  busy.note = "the hall is stopping";
  return false;
}

Answer HallService::Submit(const std::string& body) {
  Recording recording;
  RecordingRefusal refusal;
  if (!ReadRecording(body, limits_.maxUnits, recording, refusal))
    return Refused(refusal.status, refusal.reason,
                   refusal.status == 400 ? "not a recording the hall reads" : refusal.reason);
  // A game stored before was verified then, whatever bytes it came in.
  if (std::optional<StoredGame> game = store_.FindGame(recording.game)) return GameAnswer(*game);

  // The body is copied into the request, since its hash and text are still needed for storing once
  // the replay is over.
  ReplayResult result;
  Answer busy;
  if (!Replay({body, ReplayRequest::Picture::None}, result, busy)) return busy;
  if (result.end == ReplayResult::End::Refused)
    return Refused(400, result.message, "snake-replay would not run it");
  if (result.end == ReplayResult::End::Ended) return Refused(422, result.message, result.message);

  // Both sets of records are needed: those the recording began from and those the replay ended
  // with; what was added is credited.
  const std::vector<HallEntry> credited = CreditedEntries(recording.records, result.records);
  if (credited.empty())
    return Refused(422,
                   "the replay added no entry to the records table it began from: no game of "
                   "the recording ended in a record with its name entered",
                   "no entry added");
  // Other requests may have stored the same game during the replay, so storedBefore is asked again
  // of AddGame's result. Drawing starts only for a new game whose first entry ranks within
  // kRecordCount, the number of ranks the picture shows.
  const StoredGame game =
      store_.AddGame({recording.game, ContentHash(body), body, credited, NowUtc()});
  if (!game.storedBefore && !game.entries.empty() && game.entries.front().rank <= kRecordCount) {
    // The game is stored: a picture that cannot be begun now is begun when
    // it is asked for.
    try {
      DrawTopTenSoon();
    } catch (const StoreError& error) {
      std::fprintf(stderr, "snake-hall: the first ten wait to be drawn: %s\n", error.what());
    }
  }
  return GameAnswer(game);
}

Answer HallService::Page(int64_t page) {
  const int64_t total = store_.PlayerCount();
  // Division rounded up: were kPageRows 20, 41 players would give (41 + 19) / 20 = 3 pages. An
  // empty hall still has page 1.
  const int64_t pages = std::max<int64_t>(1, (total + kPageRows - 1) / kPageRows);
  if (page < 1 || page > pages) return Reason(404, "no such page of the hall");
  return {200,
          "text/html; charset=utf-8",
          PlayersPage(store_.Players((page - 1) * kPageRows, kPageRows), total, store_.EntryCount(),
                      page, pages),
          {}};
}

Answer HallService::PlayerPage(const std::string& shownName, int64_t page) {
  const std::string nickname = NicknameFromShown(shownName);
  const std::optional<RankedPlayer> player = store_.Player(nickname);
  if (!player) return Reason(404, "no player of that name");
  // Keeps (page - 1) * kPageRows below from overflowing, since the page number has no other upper
  // bound here.
  if (page < 1 || page > INT64_MAX / kPageRows)
    return Reason(404, "no such page of the player's entries");
  // One row more than a page holds shows whether another page follows, without counting the
  // player's entries.
  const std::vector<RankedEntry> entries =
      store_.EntriesOf(nickname, (page - 1) * kPageRows, kPageRows + 1);
  if (entries.empty() && page > 1) return Reason(404, "no such page of the player's entries");
  return {200, "text/html; charset=utf-8", PlayerEntriesPage(*player, entries, page), {}};
}

Answer HallService::Records(int64_t offset, int64_t limit) {
  nlohmann::json records = nlohmann::json::array();
  for (const RankedEntry& ranked : store_.Ranks(offset, limit)) records.push_back(JsonOf(ranked));
  return Json(
      200,
      {{"offset", offset}, {"limit", limit}, {"total", store_.EntryCount()}, {"records", records}});
}

// Here total counts names, not entries as in Records, so that it matches the list being paged
// through.
Answer HallService::BestOfEachName(int64_t offset, int64_t limit) {
  nlohmann::json players = nlohmann::json::array();
  for (const RankedPlayer& player : store_.Players(offset, limit))
    players.push_back(JsonOf(player));
  return Json(200, {{"offset", offset},
                    {"limit", limit},
                    {"names", "best"},
                    {"total", store_.PlayerCount()},
                    {"records", players}});
}

// With pictureStaleSeconds at 600, a claim made at 1000 still holds at 1599 and no longer at 1600.
// After that the maker is taken to be gone and the picture may be claimed anew.
bool HallService::BeingMade(const std::optional<KeptPicture>& kept) const {
  return kept && kept->state == KeptPicture::State::Making &&
         static_cast<int64_t>(std::time(nullptr)) - kept->claimed < limits_.pictureStaleSeconds;
}

// True means the picture is in hand, through this call or another's claim; false means that the
// background took no more work.
bool HallService::StartPicture(const std::string& key, ReplayRequest request,
                               const std::string& what) {
  // Claiming comes before posting, so that of several simultaneous requests for one key only the
  // one that gets the claim posts a job.
  if (!store_.ClaimPicture(key, limits_.pictureStaleSeconds)) return true;
  // The job runs after this call has returned, so it owns its key, request and words, and refers
  // to the store and the replays rather than to this service.
  const bool posted =
      background_.Post([&store = store_, &replays = replays_, key, request = std::move(request),
                        what] { MakePicture(store, replays, key, request, what); });
  if (!posted) store_.ForgetClaim(key);
  return posted;
}

// The picture of the first ten now: its key, and the replay that draws it.
std::pair<std::string, ReplayRequest> HallService::TopTen() {
  std::vector<HallEntry> first;
  for (RankedEntry& ranked : store_.Ranks(0, kRecordCount))
    first.push_back(std::move(ranked.entry));
  // The key is a hash of the table itself: a changed table gets a new key, and an unchanged one
  // finds its picture again, so no picture has to be invalidated.
  const RecordsBlock block = BlockOf(first);
  return {kTopTenKeys + ContentHash(block),
          {ScriptFrom(block, kToMainMenu), ReplayRequest::Picture::Final}};
}

// Whether it started is ignored: TopTenPicture tries again when the picture is asked for.
void HallService::DrawTopTenSoon() {
  auto [key, request] = TopTen();
  StartPicture(key, std::move(request), "the records table");
}

Answer HallService::TopTenPicture() {
  auto [key, request] = TopTen();
  const std::optional<KeptPicture> kept = store_.Picture(key);
  if (kept && kept->state == KeptPicture::State::Made)
    return Picture("image/png", kept->bytes, "no-cache");
  const bool failed = kept && kept->state == KeptPicture::State::Failed;
  // The order matters: a failed picture or one being made ends the test before StartPicture, so
  // neither is claimed again.
  const bool started =
      failed || BeingMade(kept) || StartPicture(key, std::move(request), "the records table");
  // Until the new first ten are drawn, the last drawn stand in for them.
  if (std::optional<std::string> newest = store_.NewestPicture(kTopTenKeys))
    return Picture("image/png", std::move(*newest), "no-cache");
  // Reached only when no earlier drawing exists to stand in.
  if (failed) return Reason(500, kept->reason);
  if (!started)
    return Later(503, "the hall is busy making other pictures; try again shortly",
                 limits_.retryAfterSeconds);
  return Later(202, "the first ten are being drawn; try again in a few seconds",
               kPictureRetrySeconds);
}

Answer HallService::RecordingText(int64_t game) {
  std::optional<std::string> recording = store_.RecordingOf(game);
  if (!recording) return Reason(404, "no such game");
  return {200, "text/plain; charset=utf-8", std::move(*recording), {}};
}

Answer HallService::Animation(int64_t game) {
  const std::string key = "gif:" + std::to_string(game);
  const std::optional<KeptPicture> kept = store_.Picture(key);
  // A game's animation stays the same under its address, so clients may keep it for a year (365 *
  // 86400 seconds); the first ten change, hence their no-cache.
  if (kept && kept->state == KeptPicture::State::Made)
    return Picture("image/gif", kept->bytes, "public, max-age=31536000");
  if (kept && kept->state == KeptPicture::State::Failed)
    return Reason(404, "this game has no animation: " + kept->reason);
  if (BeingMade(kept))
    return Later(202, "the animation is being made; try again in a few seconds",
                 kPictureRetrySeconds);
  // To be made, or its making left long ago by a server that stopped.
  std::optional<std::string> body = store_.RecordingOf(game);
  if (!body) return Reason(404, "no such game");
  ReplayRequest request{*std::move(body), ReplayRequest::Picture::Animation};
  request.animationSeconds = limits_.animationSeconds;
  request.animationBytes = limits_.animationBytes;
  if (!StartPicture(key, std::move(request), "the animation"))
    return Later(503, "the hall is busy making other pictures; try again shortly",
                 limits_.retryAfterSeconds);
  return Later(202, "the animation is being made; try again in a few seconds",
               kPictureRetrySeconds);
}

Answer HallService::Health() {
  // The count is dropped; the call is there so that a store that throws prevents the ok.
  store_.EntryCount();
  return Json(200, {{"status", "ok"}});
}

}  // namespace snake
