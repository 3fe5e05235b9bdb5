#include "hall/postgres_pool.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace snake {

namespace {

// SQLSTATE codes the server answers with: no room on its disk, and a
// statement ended by its statement timeout.
constexpr char kDiskFull[] = "53100";
constexpr char kQueryCanceled[] = "57014";

// The library's own deadline on connecting, the one wait the watch cannot
// reach: in whole seconds, 2 at least, half the deadline.
int ConnectSeconds(int deadlineMilliseconds) {
  return std::max(2, deadlineMilliseconds / 2000);
}

// The URL with the connect timeout, unless it names one.
std::string WithConnectTimeout(const std::string& url, int seconds) {
  if (url.find("connect_timeout=") != std::string::npos) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") +
         "connect_timeout=" + std::to_string(seconds);
}

StoreError ErrorOf(const pqxx::sql_error& error) {
  const std::string& state = error.sqlstate();
  if (state == kDiskFull)
    return {StoreFault::DiskFull, std::string("postgresql: the disk is full: ") + error.what()};
  if (state == kQueryCanceled)
    return {StoreFault::Unanswered, std::string("postgresql: no answer in time: ") + error.what()};
  return {StoreFault::Refused, std::string("postgresql: ") + error.what()};
}

}  // namespace

DeadlineWatch::DeadlineWatch() : thread_([this] { Run(); }) {}

DeadlineWatch::~DeadlineWatch() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int DeadlineWatch::Watch(int socket, Clock::time_point deadline, bool& fired) {
  std::lock_guard lock(mutex_);
  const int ticket = next_++;
  watched_[ticket] = {socket, deadline, &fired};
  changed_.notify_all();
  return ticket;
}

void DeadlineWatch::Forget(int ticket) {
  std::lock_guard lock(mutex_);
  watched_.erase(ticket);
}

void DeadlineWatch::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    auto next = Clock::time_point::max();
    const auto now = Clock::now();
    for (auto& [ticket, watched] : watched_) {
      if (watched.deadline <= now && !*watched.fired) {
        // The socket stays open, its owner's to close: only its traffic ends.
        shutdown(watched.socket, SHUT_RDWR);
        *watched.fired = true;
      } else if (!*watched.fired) {
        next = std::min(next, watched.deadline);
      }
    }
    if (next == Clock::time_point::max())
      changed_.wait(lock);
    else
      changed_.wait_until(lock, next);
  }
}

PostgresPool::PostgresPool(const std::string& url, StoreSettings settings,
                           std::function<void(pqxx::connection&)> prepare)
    : connectSeconds_(ConnectSeconds(settings.deadlineMilliseconds)),
      url_(WithConnectTimeout(url, connectSeconds_)),
      settings_(settings),
      prepare_(std::move(prepare)) {}

std::unique_ptr<pqxx::connection> PostgresPool::Take(Clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  if (!returned_.wait_until(lock, deadline,
                            [this] { return !idle_.empty() || open_ < kConnections; }))
    throw StoreError(StoreFault::Unanswered,
                     "postgresql: no connection came free in time: every one is waiting for the "
                     "database");
  if (idle_.empty()) {
    ++open_;
    return nullptr;
  }
  std::unique_ptr<pqxx::connection> connection = std::move(idle_.back());
  idle_.pop_back();
  return connection;
}

void PostgresPool::GiveBack(std::unique_ptr<pqxx::connection> connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection && connection->is_open())
      idle_.push_back(std::move(connection));
    else
      --open_;
  }
  returned_.notify_one();
}

void PostgresPool::DropIdle() {
  std::vector<std::unique_ptr<pqxx::connection>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(idle_);
    open_ -= static_cast<int>(dropped.size());
  }
  returned_.notify_all();
}

std::unique_ptr<pqxx::connection> PostgresPool::Connect() {
  auto connection = std::make_unique<pqxx::connection>(url_);
  // The server ends a statement too, at the same deadline, so that one that
  // waits for a lock does not hold it past the answer.
  pqxx::nontransaction(*connection)
      .exec("SET statement_timeout = " + std::to_string(settings_.deadlineMilliseconds));
  // Compiling a short statement costs more than running it.
  pqxx::nontransaction(*connection).exec("SET jit = off");
  prepare_(*connection);
  return connection;
}

void PostgresPool::Run(const std::function<void(pqxx::connection&)>& call) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(settings_.deadlineMilliseconds);
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<pqxx::connection> connection = Take(deadline);
    const bool waited = connection != nullptr;
    bool fired = false;
    // However the call ends, the connection goes back, or its place does.
    struct Return {
      PostgresPool& pool;
      std::unique_ptr<pqxx::connection>& connection;
      ~Return() { pool.GiveBack(std::move(connection)); }
    } giveBack{*this, connection};
    try {
      // A connection begun this late could outlast the deadline.
      if (!connection && Clock::now() + std::chrono::seconds(connectSeconds_) > deadline)
        throw StoreError(StoreFault::Unanswered,
                         "postgresql: no connection came free in time to connect");
      if (!connection) connection = Connect();
      struct Watching {
        DeadlineWatch& watch;
        int ticket;
        ~Watching() { watch.Forget(ticket); }
      } watching{watch_, watch_.Watch(connection->sock(), deadline, fired)};
      call(*connection);
      return;
    } catch (const pqxx::broken_connection& broken) {
      connection.reset();
      if (fired)
        throw StoreError(StoreFault::Unanswered,
                         "postgresql: the database did not answer within " +
                             std::to_string(settings_.deadlineMilliseconds) + " ms");
      // A server that restarted broke every connection that waited here.
      DropIdle();
      if (waited && attempt == 0) continue;
      throw StoreError(StoreFault::Unreachable, std::string("postgresql: ") + broken.what());
    } catch (const pqxx::sql_error& error) {
      throw ErrorOf(error);
    } catch (const pqxx::failure& failure) {
      connection.reset();
      throw StoreError(fired ? StoreFault::Unanswered : StoreFault::Unreachable,
                       std::string("postgresql: ") + failure.what());
    }
  }
}

void PostgresPool::UseWithoutDeadline(const std::function<void(pqxx::connection&)>& call) {
  try {
    auto connection = std::make_unique<pqxx::connection>(url_);
    call(*connection);
  } catch (const pqxx::sql_error& error) {
    throw ErrorOf(error);
  } catch (const pqxx::failure& failure) {
    throw StoreError(StoreFault::Unreachable, std::string("postgresql: ") + failure.what());
  }
}

}  // namespace snake
