/*
 * Worker threads take replays from a bounded queue, first come first served, and deliver each
 * result through the promise whose future Offer returned. One mutex guards the jobs and the
 * stopping flag.
 */
#include "hall/replay_queue.h"

#include <algorithm>

namespace snake {

ReplayQueue::ReplayQueue(const ReplayChild& child, int workers, int capacity)
    : child_(child), capacity_(static_cast<size_t>(std::max(capacity, 0))) {
  for (int k = 0; k < std::max(workers, 1); ++k) workers_.emplace_back([this] { Work(); });
}

ReplayQueue::~ReplayQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  waiting_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::optional<std::future<ReplayResult>> ReplayQueue::Offer(ReplayRequest request) {
  std::lock_guard lock(mutex_);
  // Running replays have left the queue and do not count; a capacity of 0 refuses everything.
  if (jobs_.size() >= capacity_) return std::nullopt;
  jobs_.push_back(Job{std::move(request), {}});
  std::future<ReplayResult> result = jobs_.back().result.get_future();
  waiting_.notify_one();
  return result;
}

void ReplayQueue::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested before the jobs, so waiting ones are dropped.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.result.set_value(child_.Run(job.request));
  }
}

}  // namespace snake
