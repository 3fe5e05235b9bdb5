// The PostgreSQL connections of one server, each call on them held to a
// deadline of our own: a database that does not answer at all (a frozen
// server answers nothing, so its own statement timeout never ends the
// wait) costs a request no more than the deadline. A connection that a
// restarted server broke off is replaced before a request fails.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <string>
#include <thread>
#include <vector>

#include "hall/hall_store.h"

namespace snake {

// Ends the calls that outlive their deadline: it shuts down their sockets,
// so that the library's wait ends as if the server had gone.
class DeadlineWatch {
 public:
  DeadlineWatch();
  ~DeadlineWatch();
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  using Clock = std::chrono::steady_clock;
  // Watches the socket until Forget; `fired` is set when it was shut down.
  int Watch(int socket, Clock::time_point deadline, bool& fired);
  void Forget(int ticket);

 private:
  struct Watched {
    int socket;
    Clock::time_point deadline;
    bool* fired;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Watched> watched_;
  int next_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

class PostgresPool {
 public:
  PostgresPool(const std::string& url, StoreSettings settings,
               std::function<void(pqxx::connection&)> prepare);

  // Runs `call` on a connection of the pool within the deadline; the
  // library's failures become the store's. A connection that had waited in
  // the pool and is found broken is replaced once.
  template <typename Call>
  auto Use(Call call) {
    using Result = decltype(call(std::declval<pqxx::connection&>()));
    Result result{};
    Run([&](pqxx::connection& connection) { result = call(connection); });
    return result;
  }
  // As Use, without the deadline: for the schema's making when a server
  // starts, which may take a while on a large hall.
  void UseWithoutDeadline(const std::function<void(pqxx::connection&)>& call);

 private:
  using Clock = DeadlineWatch::Clock;
  void Run(const std::function<void(pqxx::connection&)>& call);
  std::unique_ptr<pqxx::connection> Take(Clock::time_point deadline);
  void GiveBack(std::unique_ptr<pqxx::connection> connection);
  std::unique_ptr<pqxx::connection> Connect();
  void DropIdle();

  // Connections of one server at most: many servers share the database's
  // own limit.
  static constexpr int kConnections = 16;

  int connectSeconds_;
  std::string url_;
  StoreSettings settings_;
  std::function<void(pqxx::connection&)> prepare_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
  int open_ = 0;
  DeadlineWatch watch_;
};

}  // namespace snake
