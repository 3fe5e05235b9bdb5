// A TCP proxy on a loopback port of its own in front of a server, that can
// freeze as a server stopped with SIGSTOP does (its connections stay open
// and nothing more passes either way, and new ones are not taken), and break
// every connection as a server that restarts does. For the tests of a client
// that must not wait for ever.
#pragma once

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace snake::testing {

class FreezableProxy {
 public:
  // In front of 127.0.0.1:targetPort.
  explicit FreezableProxy(int targetPort);
  ~FreezableProxy();
  FreezableProxy(const FreezableProxy&) = delete;
  FreezableProxy& operator=(const FreezableProxy&) = delete;

  int Port() const { return port_; }
  void Freeze(bool frozen);
  void BreakAll();

 private:
  void Run();
  void Wake();
  void Pass(int from, int to, std::vector<std::pair<int, int>>& broken);

  int target_;
  int listening_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  bool frozen_ = false;
  bool breaking_ = false;
  bool stopping_ = false;
  std::vector<std::pair<int, int>> pairs_;  // client, server
  std::thread thread_;
};

}  // namespace snake::testing
