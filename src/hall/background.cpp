/*
 * Runs posted jobs in order on one thread. Post queues under mutex_ and wakes Work, which takes
 * the front job and runs it with the lock released, so posting never waits for a job to finish.
 */
#include "hall/background.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace snake {

// thread_ is declared last, so the mutex, queue and flag exist before Work uses them.
BackgroundThread::BackgroundThread(size_t capacity)
    : capacity_(capacity), thread_([this] { Work(); }) {}

BackgroundThread::~BackgroundThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  waiting_.notify_all();
  thread_.join();
}

bool BackgroundThread::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // The running job has already left the queue: capacity 2 allows one running and two waiting.
    if (stopping_ || jobs_.size() >= capacity_) return false;
    jobs_.push_back(std::move(job));
  }
  waiting_.notify_one();
  return true;
}

void BackgroundThread::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      waiting_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job's failure is its own: the next one runs all the same.
    try {
      job();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "snake-hall: in the background: %s\n", error.what());
    }
  }
}

}  // namespace snake
