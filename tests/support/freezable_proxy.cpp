/*
 * Passes bytes both ways between clients and a server on loopback, one thread serving every
 * connection with poll. The calling thread only sets flags under the mutex and writes a byte to a
 * pipe, which gets the proxy's thread out of poll to act on them. The connected pairs are handled
 * by that thread alone until it is joined.
 */
#include "support/freezable_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace snake::testing {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

FreezableProxy::FreezableProxy(int targetPort) : target_(targetPort) {
  // Binding to port 0 lets the kernel pick a free port, and getsockname tells which. When one of
  // these calls fails, Port() stays 0 and no thread starts.
  listening_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listening_, 64) != 0 ||
      getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  port_ = ntohs(address.sin_port);
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  thread_ = std::thread([this] { Run(); });
}

FreezableProxy::~FreezableProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag is set before the wake, so the woken thread is sure to see it. The pairs are closed
  // without the lock because the thread has ended by then.
  Wake();
  if (thread_.joinable()) thread_.join();
  for (const auto& [client, server] : pairs_) {
    close(client);
    close(server);
  }
  for (const int fd : {listening_, wake_[0], wake_[1]})
    if (fd >= 0) close(fd);
}

void FreezableProxy::Wake() {
  const char byte = 1;
  (void)!write(wake_[1], &byte, 1);
}

void FreezableProxy::Freeze(bool frozen) {
  {
    std::lock_guard lock(mutex_);
    frozen_ = frozen;
  }
  // Without the wake the thread would sleep on in poll, watching the old set of sockets. The call
  // does not wait for the change to take effect.
  Wake();
}

void FreezableProxy::BreakAll() {
  {
    std::lock_guard lock(mutex_);
    breaking_ = true;
  }
  Wake();
}

// Moves what one side sent to the other; a side that closed ends the pair.
void FreezableProxy::Pass(int from, int to, std::vector<std::pair<int, int>>& broken) {
  char buffer[16384];
  const ssize_t n = read(from, buffer, sizeof buffer);
  // A read of 0 is a closed side, and a short send also counts as broken. MSG_NOSIGNAL makes a
  // send to a closed socket fail instead of raising SIGPIPE. The pair is only noted, because Run()
  // is still finding pairs by their index.
  if (n <= 0 || send(to, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) {
    for (const auto& pair : pairs_)
      if (pair.first == from || pair.second == from) broken.push_back(pair);
  }
}

void FreezableProxy::Run() {
  for (;;) {
    bool frozen;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      frozen = frozen_;
      // Breaking comes before the frozen state is used, so a frozen proxy drops its connections
      // too.
      if (breaking_) {
        for (const auto& [client, server] : pairs_) {
          close(client);
          close(server);
        }
        pairs_.clear();
        breaking_ = false;
      }
    }
    // Frozen, nothing is read and no one is taken: the kernel still holds
    // the connections, as a stopped server's does.
    std::vector<pollfd> watched = {{wake_[0], POLLIN, 0}, {frozen ? -1 : listening_, POLLIN, 0}};
    for (const auto& [client, server] : pairs_) {
      watched.push_back({frozen ? -1 : client, POLLIN, 0});
      watched.push_back({frozen ? -1 : server, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    char drained[64];
    while (read(wake_[0], drained, sizeof drained) > 0) {
    }
    if (watched[1].revents & POLLIN) {
      const int client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
      const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const sockaddr_in address = Loopback(target_);
      if (client >= 0 &&
          connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pairs_.emplace_back(client, server);
      } else {
        if (client >= 0) close(client);
        close(server);
      }
    }
    std::vector<std::pair<int, int>> broken;
    for (size_t k = 2; k < watched.size(); ++k)
      if (watched[k].revents & (POLLIN | POLLHUP | POLLERR)) {
        // Entries 0 and 1 are the pipe and the listener; then come two for each pair. Entries 4
        // and 5 are pair 1, the even one its client. A pair just taken is at the end of the list
        // and moves no other.
        const auto& pair = pairs_[(k - 2) / 2];
        if (k % 2 == 0)
          Pass(pair.first, pair.second, broken);
        else
          Pass(pair.second, pair.first, broken);
      }
    for (const auto& pair : broken) {
      const auto at = std::find(pairs_.begin(), pairs_.end(), pair);
      // A pair whose two sides both failed in one round is listed twice, and must not be closed a
      // second time.
      if (at == pairs_.end()) continue;
      close(pair.first);
      close(pair.second);
      pairs_.erase(at);
    }
  }
}

}  // namespace snake::testing
