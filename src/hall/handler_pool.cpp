/*
 * Workers share one mutex over two queues: each takes a job under the lock and runs it with the
 * lock released, while a count of running slow jobs keeps them from taking every thread when there
 * are two or more.
 */
#include "hall/handler_pool.h"

#include <algorithm>
#include <utility>

namespace snake {

// With 8 threads, 6 may run slow jobs; with 1, the outer max still lets one run, or slow jobs
// would wait forever.
HandlerPool::HandlerPool(int threads)
    : slowAtMost_(std::max(1, threads - std::max(1, threads / 4))) {
  for (int k = 0; k < std::max(1, threads); ++k) threads_.emplace_back([this] { Work(); });
}

HandlerPool::~HandlerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  waiting_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HandlerPool::Run(bool mayWaitForReplay, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    (mayWaitForReplay ? slow_ : quick_).push_back(std::move(job));
  }
  waiting_.notify_one();
}

void HandlerPool::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto slowMayGo = [this] { return !slow_.empty() && slowRunning_ < slowAtMost_; };
    waiting_.wait(lock, [&] { return stopping_ || !quick_.empty() || slowMayGo(); });
    if (stopping_) return;
    // A quick job goes first: it never waits behind a replay.
    const bool slow = quick_.empty();
    std::deque<std::function<void()>>& from = slow ? slow_ : quick_;
    std::function<void()> job = std::move(from.front());
    from.pop_front();
    if (slow) ++slowRunning_;
    lock.unlock();
    job();
    // Destroys what the job captured before the lock is taken again, so those destructors do not
    // run under the mutex.
    job = nullptr;
    lock.lock();
    if (slow) {
      --slowRunning_;
      // A slow job that waited for this one's place may go now.
      waiting_.notify_one();
    }
  }
}

}  // namespace snake
