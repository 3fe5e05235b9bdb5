#include "hall/hall_service.h"

#include <openssl/evp.h>

#include <chrono>
#include <ctime>
#include <future>

#include "hall/credit.h"
#include "hall/hall_page.h"
#include "hall/recording.h"
#include "pc/cp866.h"

namespace snake {

namespace {

// The keys that pass the intro: the main menu then stands with the records
// table drawn, as the game shows it between games.
constexpr char kToMainMenu[] = "wait 1000000\nkey Space\nwait 1000000\n";

Answer Json(int status, const nlohmann::json& body) {
  return {status, "application/json", body.dump() + "\n", {}};
}

Answer Reason(int status, const std::string& reason) {
  return Json(status, {{"error", reason}});
}

std::string NowUtc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// The request log's words for an answer.
Answer Noted(Answer answer, std::string note) {
  answer.note = std::move(note);
  return answer;
}

// The game and the entries it holds, as the request log says them: "game 7
// (sent before): Ann 8 points, place 1".
std::string GameNote(const StoredGame& game) {
  std::string note =
      "game " + std::to_string(game.id) + (game.storedBefore ? " (sent before):" : ":");
  for (const RankedEntry& ranked : game.entries)
    note += (&ranked == &game.entries.front() ? " " : "; ") + Utf8FromCp866(ranked.entry.nickname) +
            " " + std::to_string(ranked.entry.points) + " points, place " +
            std::to_string(ranked.rank);
  return note;
}

Answer GameAnswer(const StoredGame& game) {
  nlohmann::json entries = nlohmann::json::array();
  for (const RankedEntry& ranked : game.entries) entries.push_back(JsonOf(ranked));
  return Noted(Json(game.storedBefore ? 200 : 201,
                    {{"game", game.id},
                     {"entries", entries},
                     {"recording", "/games/" + std::to_string(game.id) + ".txt"},
                     {"animation", "/games/" + std::to_string(game.id) + ".gif"}}),
               GameNote(game));
}

std::string Hex(const unsigned char* bytes, unsigned length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned k = 0; k < length; ++k) {
    text.push_back(kDigits[bytes[k] >> 4]);
    text.push_back(kDigits[bytes[k] & 15]);
  }
  return text;
}

}  // namespace

std::string ContentHash(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return Hex(digest, length);
}

HallService::HallService(HallStore& store, Replays& replays, HallLimits limits)
    : store_(store), replays_(replays), limits_(limits) {}

bool HallService::Replay(ReplayRequest request, ReplayResult& result, Answer& busy) {
  std::optional<std::future<ReplayResult>> future = replays_.Offer(std::move(request));
  if (!future) {
    busy = Noted(Reason(503, "the hall is busy verifying other games; try again shortly"),
                 "the replays' queue is full");
    busy.headers.push_back({"Retry-After", std::to_string(limits_.retryAfterSeconds)});
    return false;
  }
  try {
    result = future->get();
  } catch (const std::future_error&) {
    busy = Noted(Reason(503, "the hall is stopping"), "the hall is stopping");
    return false;
  }
  return true;
}

Answer HallService::Submit(const std::string& body) {
  // A recording stored before was read and verified then.
  const std::string hash = ContentHash(body);
  if (std::optional<StoredGame> game = store_.FindGame(hash)) return GameAnswer(*game);

  // The log's notes name the refusal in the hall's own words: a reason
  // that quotes the recording's lines is not one of them.
  Recording recording;
  RecordingRefusal refusal;
  if (!ReadRecording(body, limits_.maxUnits, recording, refusal))
    return Noted(Reason(refusal.status, refusal.reason),
                 refusal.status == 400 ? "not a recording the hall reads" : refusal.reason);

  ReplayResult result;
  Answer busy;
  if (!Replay({body, ReplayRequest::Picture::None}, result, busy)) return busy;
  if (result.end == ReplayResult::End::Refused)
    return Noted(Reason(400, result.message), "snake-replay would not run it");
  if (result.end == ReplayResult::End::Ended)
    return Noted(Reason(422, result.message), result.message);

  const std::vector<HallEntry> credited = CreditedEntries(recording.records, result.records);
  if (credited.empty())
    return Noted(Reason(422,
                        "the replay added no entry to the records table it began from: no game "
                        "of the recording ended in a record with its name entered"),
                 "no entry added");
  return GameAnswer(store_.AddGame(hash, body, credited, NowUtc()));
}

Answer HallService::Page() {
  return {200,
          "text/html; charset=utf-8",
          HallPage(store_.Ranks(0, kPageEntries), store_.EntryCount()),
          {}};
}

Answer HallService::Records(int64_t offset, int64_t limit) {
  nlohmann::json records = nlohmann::json::array();
  for (const RankedEntry& ranked : store_.Ranks(offset, limit)) records.push_back(JsonOf(ranked));
  return Json(
      200,
      {{"offset", offset}, {"limit", limit}, {"total", store_.EntryCount()}, {"records", records}});
}

Answer HallService::TopTenPicture() {
  std::vector<HallEntry> first;
  for (RankedEntry& ranked : store_.Ranks(0, 10)) first.push_back(std::move(ranked.entry));
  const RecordsBlock block = BlockOf(first);
  const std::string key = "top10:" + ContentHash(block);
  std::optional<std::string> png = store_.Picture(key);
  if (!png) {
    ReplayResult result;
    Answer busy;
    if (!Replay({ScriptFrom(block, kToMainMenu), ReplayRequest::Picture::Final}, result, busy))
      return busy;
    if (result.end != ReplayResult::End::Finished)
      return Reason(500, "the records table could not be drawn: " + result.message);
    store_.KeepPicture(key, result.picture);
    png = std::move(result.picture);
  }
  return {200, "image/png", std::move(*png), {{"Cache-Control", "no-cache"}}};
}

Answer HallService::RecordingText(int64_t game) {
  std::optional<std::string> recording = store_.RecordingOf(game);
  if (!recording) return Reason(404, "no such game");
  return {200, "text/plain; charset=utf-8", std::move(*recording), {}};
}

Answer HallService::Animation(int64_t game) {
  const std::string key = "gif:" + std::to_string(game);
  std::optional<std::string> gif = store_.Picture(key);
  if (!gif) {
    std::optional<std::string> body = store_.RecordingOf(game);
    if (!body) return Reason(404, "no such game");
    Recording recording;
    RecordingRefusal refusal;
    if (!ReadRecording(*body, UINT64_MAX, recording, refusal))
      return Reason(500, "the stored recording cannot be read: " + refusal.reason);
    ReplayResult result;
    Answer busy;
    if (!Replay({*body, ReplayRequest::Picture::Animation}, result, busy)) return busy;
    if (result.end != ReplayResult::End::Finished)
      return Reason(500, "the animation could not be made: " + result.message);
    store_.KeepPicture(key, result.picture);
    gif = std::move(result.picture);
  }
  return {200, "image/gif", std::move(*gif), {{"Cache-Control", "public, max-age=31536000"}}};
}

Answer HallService::Health() {
  store_.EntryCount();
  return Json(200, {{"status", "ok"}});
}

}  // namespace snake
