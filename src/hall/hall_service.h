// What the hall answers, apart from HTTP: a submission verified by its
// replay, the table of players as pages, each player's entries, the table as
// JSON and as the game's own picture, and the recordings with their
// animations, made once in the background.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hall/background.h"
#include "hall/hall_store.h"
#include "hall/replays.h"

namespace snake {

struct Answer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // What the request log says of it beside its status, when there is more to
  // say (a submission's credited entries, or its reason); never anything
  // taken from a recording's bytes.
  std::string note = {};
};

struct HallLimits {
  uint64_t maxUnits = 6 * kUnitsPerHour;  // a game's length on its clock
  int retryAfterSeconds = 10;             // told to a client when the queue is full
  double submissionsPerMinute = 20;       // per client address
  double readsPerMinute = 600;            // per client address: pages, pictures, recordings
  // An animation shows the last minutes of its game, at the game's pace, up
  // to a size.
  int animationSeconds = 300;
  uint64_t animationBytes = uint64_t{8} << 20;
  // A picture whose making began this long ago and kept nothing (its server
  // stopped) is made again when it is asked for.
  int64_t pictureStaleSeconds = 900;
};

class HallService {
 public:
  // With a background of its own, or one that may outlive the service but
  // not the store and the replays, which its jobs work with.
  HallService(HallStore& store, Replays& replays, HallLimits limits);
  HallService(HallStore& store, Replays& replays, Background& background, HallLimits limits);

  // Nothing when the address may be answered now (and it is counted), else
  // the 429 to answer.
  std::optional<Answer> Admit(const std::string& address, Traffic traffic);

  Answer Submit(const std::string& body);
  // The table of players, a page of kPageRows from 1.
  Answer Page(int64_t page);
  // A name's entries, from the name as it is shown (UTF-8); a page from 1.
  Answer PlayerPage(const std::string& shownName, int64_t page);
  Answer Records(int64_t offset, int64_t limit);
  // The front page's view as JSON: each name once, at its best.
  Answer BestOfEachName(int64_t offset, int64_t limit);
  Answer TopTenPicture();
  Answer RecordingText(int64_t game);
  Answer Animation(int64_t game);
  Answer Health();

 private:
  // The replay's result, or an answer when it could not be had.
  bool Replay(ReplayRequest request, ReplayResult& result, Answer& busy);
  // The picture begun in the background when no one is making it: false
  // when there is no room for it.
  bool StartPicture(const std::string& key, ReplayRequest request, const std::string& what);
  // Whether the picture is being made by someone who has not given up.
  bool BeingMade(const std::optional<KeptPicture>& kept) const;
  std::pair<std::string, ReplayRequest> TopTen();
  void DrawTopTenSoon();

  HallStore& store_;
  Replays& replays_;
  std::unique_ptr<BackgroundThread> ownBackground_;
  Background& background_;
  HallLimits limits_;
};

}  // namespace snake
