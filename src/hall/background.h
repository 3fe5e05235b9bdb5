// Work done after the answer, never in a request: the pictures that the hall
// makes once and keeps. One job at a time, in the order posted, so that the
// pictures take one replay worker at most and the submissions the rest.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace snake {

class Background {
 public:
  virtual ~Background() = default;
  // False when there is no room for the job: it is not done.
  virtual bool Post(std::function<void()> job) = 0;
};

// The server's background: a thread of its own and a queue of bounded
// length. Jobs still waiting when it goes are dropped; the one running is
// finished.
class BackgroundThread final : public Background {
 public:
  explicit BackgroundThread(size_t capacity);
  ~BackgroundThread() override;
  BackgroundThread(const BackgroundThread&) = delete;
  BackgroundThread& operator=(const BackgroundThread&) = delete;

  bool Post(std::function<void()> job) override;

 private:
  void Work();

  size_t capacity_;
  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace snake
