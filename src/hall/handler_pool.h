// The threads that answer requests, apart from the threads that read and
// write connections: an answer may wait for the database or for a replay,
// and a connection must never wait for it. Two queues share the threads:
// requests that may wait for a replay (minutes, when many games are sent
// at once) may take at most three quarters of them, so that the page, the
// table, the recordings and the health are answered while games wait.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace snake {

class HandlerPool {
 public:
  explicit HandlerPool(int threads);
  ~HandlerPool();  // lets the running jobs finish, drops the waiting ones
  HandlerPool(const HandlerPool&) = delete;
  HandlerPool& operator=(const HandlerPool&) = delete;

  // Runs the job on one of the threads, in its turn among the jobs of its
  // kind.
  void Run(bool mayWaitForReplay, std::function<void()> job);

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable waiting_;
  std::deque<std::function<void()>> quick_;
  std::deque<std::function<void()>> slow_;
  int slowRunning_ = 0;
  int slowAtMost_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace snake
