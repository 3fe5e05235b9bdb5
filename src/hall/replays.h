// What the hall asks of a replay, what it learns from one, and the one way it
// asks: a request offered, its result to come, or nothing at once when there
// is no room for it, so that the server says "later" rather than pile up
// work. The server's replays are snake-replay in sandboxed children, behind a
// queue of bounded length (hall/replay_queue.h).
#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>

#include "hall/recording.h"

namespace snake {

struct ReplayRequest {
  enum class Picture { None, Animation, Final };
  std::string script;  // with its `records` line
  Picture picture = Picture::None;
  // An animation of the game's last seconds only, and no larger than this
  // (0: the whole game, snake-replay's own limit).
  int animationSeconds = 0;
  uint64_t animationBytes = 0;
};

struct ReplayResult {
  enum class End {
    Finished,  // the game stopped or the script ended
    Refused,   // snake-replay would not run it: `message` is what it said
    Ended,     // killed, crashed or too long: `message` says how
  };
  End end = End::Ended;
  int exitCode = 0;
  std::string message;
  RecordsBlock records;  // the table at the end, when Finished
  std::string picture;   // the GIF or the final PNG, when asked for
};

class Replays {
 public:
  virtual ~Replays() = default;

  // The replay's result to come, or nothing when there is no room for it. A
  // result that will never come (the replays are stopping) is a broken
  // promise.
  virtual std::optional<std::future<ReplayResult>> Offer(ReplayRequest request) = 0;
};

}  // namespace snake
