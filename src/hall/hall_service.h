// What the hall answers, apart from HTTP: a submission verified by its
// replay, the table as a page, as JSON and as the game's own picture, and the
// recordings with their animations.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
};

// The places the page shows.
constexpr int64_t kPageEntries = 100;

class HallService {
 public:
  HallService(HallStore& store, Replays& replays, HallLimits limits);

  Answer Submit(const std::string& body);
  Answer Page();
  Answer Records(int64_t offset, int64_t limit);
  Answer TopTenPicture();
  Answer RecordingText(int64_t game);
  Answer Animation(int64_t game);
  Answer Health();

 private:
  // The replay's result, or an answer when it could not be had.
  bool Replay(ReplayRequest request, ReplayResult& result, Answer& busy);

  HallStore& store_;
  Replays& replays_;
  HallLimits limits_;
};

// SHA-256 of the bytes, in lower-case hexadecimal.
std::string ContentHash(std::string_view bytes);

}  // namespace snake
