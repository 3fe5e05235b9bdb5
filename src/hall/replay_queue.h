// The replays waiting and running: at most as many at once as there are
// workers (one a core by default), the rest in a queue of bounded length. A
// replay offered to a full queue is refused at once, so that the server says
// "later" rather than pile up work.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "hall/replay_child.h"

namespace snake {

class ReplayQueue : public Replays {
 public:
  ReplayQueue(const ReplayChild& child, int workers, int capacity);
  ~ReplayQueue() override;  // lets the running replays finish, drops the waiting ones
  ReplayQueue(const ReplayQueue&) = delete;
  ReplayQueue& operator=(const ReplayQueue&) = delete;

  // The replay's result to come, or nothing when the queue is full.
  std::optional<std::future<ReplayResult>> Offer(ReplayRequest request) override;

 private:
  struct Job {
    ReplayRequest request;
    std::promise<ReplayResult> result;
  };
  void Work();

  const ReplayChild& child_;
  size_t capacity_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace snake
