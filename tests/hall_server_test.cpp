// The hall's front door as a stranger meets it: bytes on a loopback socket
// that no HTTP client would send (garbage, bodies chunked past the limit,
// headers too long, requests that never end), the connections it keeps and
// the ones it refuses, and the line each request leaves in the log.
#include "hall/hall_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hall/hall_service.h"
#include "hall/request_log.h"
#include "support/hall_fakes.h"
#include "support/hall_loopback.h"
#include "support/stdout_capture.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_literals;

// A client that speaks bytes, on a connection of its own to 127.0.0.1.
class RawClient {
 public:
  // The result of connect is kept for Connected() instead of being checked here. A successful
  // connect only means the kernel finished the handshake: the server may not have accepted the
  // connection yet, or may close it right after.
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // The object owns its descriptor, which is why it cannot be copied: two copies would close the
  // same number twice. Destroying a client is also how tests hang up on the server.
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }
  // send may take only part of the bytes, so the loop drops what was taken and goes on.
  // MSG_NOSIGNAL turns a write to a closed connection into a false result, where SIGPIPE would end
  // the whole test program. True means the kernel has the bytes, not that the server has read
  // them.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }
  // What the server sent until it closed the connection, or until nothing
  // came for `quiet`: then `closed` is false.
  std::string Read(std::chrono::milliseconds quiet = 20s, int reads = -1) {
    std::string read;
    closed_ = false;
    // With the default of -1 the count never reaches zero in practice, so only a close or silence
    // ends the loop. A count of 1 returns after a single recv, which is what ReadUntil needs.
    for (; reads != 0; --reads) {
      pollfd wanted{fd_, POLLIN, 0};
      // The wait starts afresh before each recv, so `quiet` bounds the gap between pieces and not
      // the whole read.
      if (poll(&wanted, 1, static_cast<int>(quiet.count())) <= 0) return read;
      char buffer[65536];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      // Zero is an orderly close and a negative result an error such as a reset. Both count as
      // closed, and whatever was read before is still returned.
      if (got <= 0) {
        closed_ = true;
        return read;
      }
      read.append(buffer, static_cast<size_t>(got));
    }
    return read;
  }
  // What the server sent until the text holds `marker`, or it closed.
  std::string ReadUntil(const std::string& marker) {
    // The text may run past the marker, since a piece is added whole. An empty piece means a close
    // or 20 s of silence, and then the text comes back without the marker, for the caller's check
    // to fail on.
    std::string read;
    while (read.find(marker) == std::string::npos) {
      const std::string more = Read(20s, 1);
      if (more.empty()) break;
      read += more;
    }
    return read;
  }
  // Tells how the latest Read ended, because each Read clears the flag first.
  bool Closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
};

// The status of the first answer in what was read, or 0.
int StatusOf(const std::string& read) {
  // In "HTTP/1.1 431 ..." the version and its space take 9 characters and the status the next 3,
  // so anything under 12 cannot hold one. An empty read, as from a connection closed without an
  // answer, gives 0.
  if (read.size() < 12 || !read.starts_with("HTTP/1.")) return 0;
  return std::stoi(read.substr(9, 3));
}

std::string HeaderOf(const std::string& read, const std::string& name) {
  // The leading line end makes the name match only at the start of a line, in the exact case
  // given. A match after the blank line lies in the body and is not a header.
  const size_t at = read.find("\r\n" + name + ": ");
  if (at == std::string::npos || at > read.find("\r\n\r\n")) return "";
  // The 4 are the line end before the name and the colon and space after it: for "Connection" the
  // value starts 14 characters past the match.
  const size_t start = at + name.size() + 4;
  return read.substr(start, read.find("\r\n", start) - start);
}

std::string ErrorOf(const std::string& read) {
  const size_t body = read.find("\r\n\r\n");
  if (body == std::string::npos) return "";
  // The last argument turns exceptions off: a body that is not JSON becomes a discarded value,
  // which is no object, so the result is an empty string and the test fails on a comparison
  // instead of a throw.
  const nlohmann::json json = nlohmann::json::parse(read.substr(body + 4), nullptr, false);
  return json.is_object() ? json.value("error", "") : "";
}

// Encodes a body as HTTP chunks of at most `chunk` bytes, which must not be zero or the loop would
// not advance. Sizes are written in hex: 1001 bytes by 100 become ten chunks marked 64, one marked
// 1, and the closing 0.
std::string Chunked(const std::string& body, size_t chunk) {
  std::string sent;
  for (size_t at = 0; at < body.size(); at += chunk) {
    const std::string part = body.substr(at, chunk);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    sent += size + part + "\r\n";
  }
  return sent + "0\r\n\r\n";
}

// The listening socket's queue of connections not taken yet, as the kernel
// counts it.
std::optional<unsigned> WaitingToBeAccepted(int port) {
  // The server runs inside the test's own process, so its listening socket is among this process's
  // descriptors. Entries that are not sockets fail getsockname and are passed over.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t size = sizeof listening;
    // Connections the server has accepted share the listening socket's local port, so the port
    // alone does not single it out: SO_ACCEPTCONN is set only on the socket that listens.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening)
      continue;
    tcp_info info{};
    socklen_t infoSize = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) != 0) continue;
    return info.tcpi_unacked;  // for a listening socket, the connections waiting
  }
  return std::nullopt;
}

// Checks the condition at once and then about every 10 ms, giving up after 20 s. The time is
// looked at only between calls, so a condition that blocks can stretch the wait.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A test changes settings_ first and then calls Serve, which builds the hall from them. After that
// it talks through Ask, or through RawClients when it needs several connections or a request sent
// in parts.
class HallServerTest : public ::testing::Test {
 protected:
  // Sixty seconds outlasts the 20 s a Read waits, so connections left half sent are not ended by
  // the deadline in tests about something else.
  HallServerTest() { settings_.requestSeconds = 60; }
  ~HallServerTest() override {
    // The hall was built on the service, so it goes first, while the service it answers from still
    // exists.
    hall_.reset();
    service_.reset();
  }

  int Serve() {
    // A hall from an earlier call must be gone before service_ is assigned, since the assignment
    // destroys the service that hall was built on.
    hall_.reset();
    service_ = std::make_unique<HallService>(store_, replays_, HallLimits{});
    hall_ = std::make_unique<HallOnLoopback>(*service_, settings_);
    EXPECT_NE(hall_->Port(), 0) << "the hall could not listen on loopback";
    return hall_->Port();
  }

  // One request on a connection of its own, read until the server closes.
  std::string Ask(const std::string& bytes) {
    // The request must be one after which the server hangs up: it says Connection: close, or it is
    // refused. Otherwise the Read can run into its 20 s of silence and the check on Closed fails.
    // The result of Send is ignored because a server may answer and close before it has taken all
    // the bytes.
    RawClient client(hall_->Port());
    EXPECT_TRUE(client.Connected());
    client.Send(bytes);
    std::string read = client.Read();
    EXPECT_TRUE(client.Closed()) << "the server ends the connection after: " << bytes.substr(0, 80);
    return read;
  }

  ServeSettings settings_;
  MemoryHallStore store_;
  FakeReplays replays_;
  std::unique_ptr<HallService> service_;
  std::unique_ptr<HallOnLoopback> hall_;
};

// Stops before the blank line, so each test can add its own headers and must end them itself.
constexpr char kPost[] = "POST /api/games HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n";

TEST_F(HallServerTest, AChunkedBodyCountsAgainstTheLimitAsItArrives) {
  settings_.maxBodyBytes = 1000;
  Serve();
  std::string recording = RecordingFrom({}, "wait 5\n# ");
  // Fills the recording to exactly the limit: one of 200 bytes would get 799 x's and a newline.
  recording += std::string(1000 - recording.size() - 1, 'x') + "\n";
  ASSERT_EQ(recording.size(), 1000u);
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  // A 422 shows the body passed the limit and reached the replay, which the count at the end
  // confirms. The third case declares 3e9, hex for 1001, but sends two bytes, so its 413 has to
  // come from the declared size. The two Content-Length cases send no body at all, so waiting for
  // one would leave them unanswered.
  const Case cases[] = {
      {"chunked, at the limit",
       std::string(kPost) + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(recording, 100), 422},
      {"chunked, a byte over",
       std::string(kPost) + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(recording + "\n", 100),
       413},
      {"one chunk that says it is over, and never comes",
       std::string(kPost) + "Transfer-Encoding: chunked\r\n\r\n3e9\r\nxx", 413},
      {"a length over the limit, and no body", std::string(kPost) + "Content-Length: 1001\r\n\r\n",
       413},
      {"a length of a gigabyte", std::string(kPost) + "Content-Length: 1073741824\r\n\r\n", 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string read = Ask(c.request);
    EXPECT_EQ(StatusOf(read), c.status) << read;
    if (c.status == 413) {
      EXPECT_EQ(ErrorOf(read), "a recording is at most 1000 bytes");
    }
  }
  EXPECT_EQ(replays_.Requests().size(), 1u) << "only the body at the limit is replayed";
}

TEST_F(HallServerTest, AFormEncodedBodyIsHeldToTheSameLimitAsAny) {
  settings_.maxBodyBytes = 100000;
  Serve();
  // The body is a little over 50000 bytes, about half the limit set above, so a 413 here would
  // mean that form bodies are held to a smaller limit.
  const std::string body = RecordingFrom({}, "wait 5\n# " + std::string(50000, 'x') + "\n");
  const std::string read = Ask(std::string(kPost) +
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_EQ(StatusOf(read), 422) << "a body of 50 KB is read and replayed, whatever its type";
}

TEST_F(HallServerTest, GarbageIs400AndTheConnectionEnds) {
  Serve();
  // The s suffix keeps the zero bytes: a plain literal would stop at the first one, and the second
  // case would be empty. The first case has no line end either, so the server must refuse it
  // without waiting for a full request line.
  const std::string cases[] = {
      "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"s,  // a TLS hello
      "\x00\x01\x02garbage\r\n\r\n"s,
      "GET / HTTP/1.1 extra\r\n\r\n",
      "GET  / HTTP/1.1\r\n\r\n",
      "GET / HTTX/1.1\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nNo colon here\r\n\r\n",
      "GET / HTTP/1.1\r\nX\x01: y\r\n\r\n",
      "GET / HTTP/1.1\r\nX: a\x01b\r\n\r\n",
      "POST /api/games HTTP/1.1\r\nContent-Length: ten\r\n\r\n",
      "POST /api/games HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello",
      "POST /api/games HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "POST /api/games HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n",
  };
  for (const std::string& bytes : cases) {
    // The bytes are escaped so that a failure does not print raw control characters.
    SCOPED_TRACE(EscapedForLog(bytes));
    const std::string read = Ask(bytes);
    EXPECT_EQ(StatusOf(read), 400) << read;
    EXPECT_EQ(ErrorOf(read), "the request cannot be read");
    // None of these requests asks for a close, so the header shows that the server decided on it:
    // after unreadable bytes it cannot tell where a next request would begin.
    EXPECT_EQ(HeaderOf(read, "Connection"), "close");
  }
  // This request has no Host header and still gets 200, so a missing Host is not what earned the
  // cases above their 400.
  RawClient after(hall_->Port());
  after.Send("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(after.Read()), 200) << "the server goes on";
}

TEST_F(HallServerTest, AMethodNoPageTakesIs405WithTheMethodsThePageTakes) {
  Serve();
  const std::string read = Ask("BREW /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(read), 405) << read;
  EXPECT_EQ(HeaderOf(read, "Allow"), "GET, HEAD");
}

TEST_F(HallServerTest, AHeaderOrAnAddressTooLongIsRefusedWithItsOwnStatus) {
  Serve();
  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string reason;
  };
  const Case cases[] = {
      {"a header field of 20 KB",
       "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n", 431,
       "the request's header is too long"},
      {"a thousand fields",
       [] {
         std::string request = "GET / HTTP/1.1\r\n";
         // Each field is only 15 to 18 bytes long, so it is their sum that is too much, unlike the
         // single long field of the case before.
         for (int k = 0; k < 2000; ++k) request += "X-" + std::to_string(k) + ": 12345678\r\n";
         return request + "\r\n";
       }(),
       431, "the request's header is too long"},
      {"an address of 20 KB", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 414,
       "the address is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string read = Ask(c.request);
    EXPECT_EQ(StatusOf(read), c.status) << read.substr(0, 200);
    EXPECT_EQ(ErrorOf(read), c.reason);
  }
}

TEST_F(HallServerTest, ARequestThatIsNotWholeByItsDeadlineIs408) {
  settings_.requestSeconds = 1;
  settings_.keepAliveSeconds = 1;
  Serve();
  // A byte every 200 ms never lets the stall of a read run out: only the
  // deadline of the whole request ends it.
  RawClient slow(hall_->Port());
  // The request is 147 bytes, which at 200 ms each would need about 29 s, far beyond the deadline
  // of one second.
  const std::string request =
      "GET /healthz HTTP/1.1\r\nHost: hall\r\nX-Slow: " + std::string(100, 'a') + "\r\n\r\n";
  std::string read;
  for (const char c : request) {
    if (!slow.Send(std::string(1, c))) break;
    // This Read is both the pause between bytes and the watch for an early answer. Once anything
    // arrives the loop stops sending, and the Read after it collects the rest up to the close.
    read += slow.Read(200ms);
    if (slow.Closed() || !read.empty()) break;
  }
  read += slow.Read();
  EXPECT_EQ(StatusOf(read), 408) << read;
  EXPECT_EQ(ErrorOf(read), "the request took too long to arrive");
  EXPECT_TRUE(slow.Closed());

  // Both time limits are one second here, so the close comes well within the 20 s that Read waits.
  RawClient silent(hall_->Port());
  EXPECT_EQ(silent.Read(), "") << "a connection that never sends is closed without an answer";
  EXPECT_TRUE(silent.Closed());
}

TEST_F(HallServerTest, AConnectionIsKeptForTheNextRequestAndAnswersInOrder) {
  Serve();
  RawClient client(hall_->Port());
  // Both requests go out in one Send, so the second is already there while the first is answered.
  // The marker is the body of the second answer, so once it is read both answers are complete.
  client.Send(
      "GET /healthz HTTP/1.1\r\nHost: hall\r\n\r\n"
      "GET /nowhere HTTP/1.1\r\nHost: hall\r\n\r\n");
  std::string read = client.ReadUntil("{\"error\":\"no such page\"}\n");
  EXPECT_FALSE(client.Closed());
  client.Send("HEAD /healthz HTTP/1.1\r\nHost: hall\r\nConnection: close\r\n\r\n");
  read += client.Read();
  EXPECT_TRUE(client.Closed());
  // The search starts at 1 to step over the first answer's own status line. Cutting the text at
  // each later one lets StatusOf find it at the start.
  const size_t second = read.find("HTTP/1.1", 1);
  const size_t third = read.find("HTTP/1.1", second + 1);
  ASSERT_NE(third, std::string::npos) << read;
  EXPECT_EQ(StatusOf(read), 200);
  EXPECT_EQ(StatusOf(read.substr(second)), 404);
  EXPECT_EQ(StatusOf(read.substr(third)), 200);
  EXPECT_TRUE(read.ends_with("\r\n\r\n")) << "a HEAD's answer has no body";
}

TEST_F(HallServerTest, AClientThatAsksBeforeItSendsIsToldToGoOnOrRefusedAtOnce) {
  settings_.maxBodyBytes = 1000;
  Serve();
  RawClient asks(hall_->Port());
  const std::string recording = RecordingFrom({});
  asks.Send(std::string(kPost) + "Expect: 100-continue\r\nContent-Length: " +
            std::to_string(recording.size()) + "\r\n\r\n");
  // The body is held back until this interim answer arrives. The exact comparison also shows that
  // no final status was sent along with it.
  EXPECT_EQ(asks.ReadUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  asks.Send(recording);
  EXPECT_EQ(StatusOf(asks.Read()), 422);

  // 5000 is over the limit of 1000, and Ask sends no body, so the refusal rests on the headers
  // alone.
  const std::string refused =
      Ask(std::string(kPost) + "Expect: 100-continue\r\nContent-Length: 5000\r\n\r\n");
  EXPECT_EQ(StatusOf(refused), 413) << refused;
}

TEST_F(HallServerTest, ConnectionsWaitingForTheirRequestsHoldNoThread) {
  settings_.threads = 1;
  Serve();
  std::vector<std::unique_ptr<RawClient>> waiting;
  for (int k = 0; k < 40; ++k) {
    waiting.push_back(std::make_unique<RawClient>(hall_->Port()));
    // Each connection has sent 4 of its 100 body bytes and stays open in the vector. If one of
    // them held the only thread, the request below would go unanswered until its Read gave up.
    waiting.back()->Send("POST /api/games HTTP/1.1\r\nContent-Length: 100\r\n\r\nwait");
  }
  const std::string read = Ask("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(read), 200) << "one thread, forty connections half sent, and an answer";
}

TEST_F(HallServerTest, ReadsAreAnsweredWhileSubmissionsWaitForTheirReplays) {
  settings_.threads = 4;
  Serve();
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  int replaying = 0;
  // The fake holds its own lock while a rule runs: one replay waits here,
  // and the other submissions wait behind it, each on a thread.
  replays_.AnswerWith([&](const ReplayRequest& request) {
    // The wait releases the test's mutex, so the test can read `replaying` and set `released`
    // meanwhile. Once released is true, later replays pass without stopping.
    std::unique_lock lock(mutex);
    ++replaying;
    changed.wait(lock, [&] { return released; });
    return Finished({}, request.script);
  });
  std::vector<std::unique_ptr<RawClient>> submitting;
  const std::string recording = RecordingFrom({});
  for (int k = 0; k < 8; ++k) {
    submitting.push_back(std::make_unique<RawClient>(hall_->Port()));
    submitting.back()->Send(std::string(kPost) + "Content-Length: " +
                            std::to_string(recording.size()) + "\r\n\r\n" + recording);
  }
  // Without this wait the reads below could be answered before any submission was held up, and
  // would prove nothing. The checks up to the release are EXPECTs, because leaving the test early
  // would strand a replay that waits on its local variables.
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(mutex);
    return replaying > 0;
  }));
  for (const char* path : {"/healthz", "/api/records", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(StatusOf(Ask(std::string("GET ") + path + " HTTP/1.1\r\nConnection: close\r\n\r\n")),
              200);
  }
  {
    // The flag is set under the mutex so that the change cannot fall between a replay's check of
    // it and its going to sleep, which would lose the notification.
    std::lock_guard lock(mutex);
    released = true;
  }
  changed.notify_all();
  for (const std::unique_ptr<RawClient>& client : submitting)
    EXPECT_EQ(StatusOf(client->Read()), 422) << "each submission is answered in its turn";
}

TEST_F(HallServerTest, AnAddressHasItsShareOfConnectionsAndTheRestAreClosed) {
  settings_.connectionsPerAddress = 3;
  Serve();
  std::vector<std::unique_ptr<RawClient>> held;
  for (int k = 0; k < 3; ++k) {
    held.push_back(std::make_unique<RawClient>(hall_->Port()));
    held.back()->Send("GET /healthz HTTP/1.1\r\n");
  }
  RawClient fourth(hall_->Port());
  fourth.Send("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(fourth.Read(), "");
  EXPECT_TRUE(fourth.Closed()) << "a connection beyond the address's share is closed at once";

  // These bytes complete the request begun above, which shows that refusing the fourth did not
  // disturb those already held.
  held[0]->Send("Connection: close\r\n\r\n");
  EXPECT_EQ(StatusOf(held[0]->Read()), 200) << "the held ones are served";
  held.erase(held.begin());
  // The server notices the hang-up in its own time, so each try opens a new connection. One that
  // is still refused reads as empty, gives status 0 and is tried again.
  EXPECT_TRUE(Eventually([&] {
    RawClient again(hall_->Port());
    again.Send("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
    return StatusOf(again.Read()) == 200;
  })) << "a share that was freed is taken again";
}

TEST_F(HallServerTest, BeyondTheConnectionsInAllNewOnesWaitToBeAccepted) {
  settings_.connections = 2;
  const int port = Serve();
  // Held by pointer so that the test can close this one early, while the others stay open.
  auto idle = std::make_unique<RawClient>(port);
  RawClient other(port);
  idle->Send("GET /healthz HTTP/1.1\r\n");
  other.Send("GET /healthz HTTP/1.1\r\n");
  RawClient third(port);
  third.Send("GET /healthz HTTP/1.1\r\nConnection: close\r\n\r\n");
  // All three handshakes are done by now, so the count falls from at most 3 as the server accepts,
  // and 1 means that two were taken and one was left. If no listening socket is found the empty
  // optional equals no number, and the try fails.
  EXPECT_TRUE(Eventually([&] { return WaitingToBeAccepted(port) == 1u; }))
      << "the third waits in the queue";
  idle.reset();
  EXPECT_EQ(StatusOf(third.Read()), 200) << "and is served once one of the two has gone";
}

TEST(HallRequestLog, ALineHasTheFieldsInOrderAndEscapesWhatTheClientSent) {
  struct Case {
    const char* what;
    LoggedRequest request;
    std::string line;
  };
  // Times are rounded to one decimal, so 12.34 becomes 12.3, and an empty note leaves no trailing
  // space. A backslash is itself written as \x5c, so an escape typed by a client cannot pass for
  // one the log made. Readable UTF-8 stays, while a stray \xff or a \xc3 without its second byte
  // is escaped byte by byte. Valid sequences that encode control characters or line separators are
  // escaped too.
  const Case cases[] = {
      {"a submission",
       {"127.0.0.1", "POST", "/api/games", 201, 245, 12.34, "game 7: Ann 8 points, place 1"},
       "127.0.0.1 POST /api/games 201 245 12.3 ms game 7: Ann 8 points, place 1\n"},
      {"no note", {"::1", "GET", "/?page=2", 200, 0, 0.04, ""}, "::1 GET /?page=2 200 0 0.0 ms\n"},
      {"a line's end in the path",
       {"10.0.0.1", "GET", "/x\r\n10.0.0.2 GET / 200 1 1.0 ms", 404, 25, 1, ""},
       "10.0.0.1 GET /x\\x0d\\x0a10.0.0.2 GET / 200 1 1.0 ms 404 25 1.0 ms\n"},
      {"a backslash, an escape and DEL",
       {"a", "GET", "/\\\x1b[2J\x7f", 404, 0, 0, ""},
       "a GET /\\x5c\\x1b[2J\\x7f 404 0 0.0 ms\n"},
      {"UTF-8 kept, bytes that are not escaped",
       {"a", "GET", "/players/Привет\xff\xc3", 200, 0, 0, "Ж"},
       "a GET /players/Привет\\xff\\xc3 200 0 0.0 ms Ж\n"},
      {"C1 controls and line separators",
       {"a", "GET", "/\xc2\x9b\xe2\x80\xa8", 200, 0, 0, ""},
       "a GET /\\xc2\\x9b\\xe2\\x80\\xa8 200 0 0.0 ms\n"},
      {"an overlong NUL",
       {"a", "GET", "/\xc0\x80", 200, 0, 0, ""},
       "a GET /\\xc0\\x80 200 0 0.0 ms\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LogLine(c.request), c.line);
  }
}

TEST_F(HallServerTest, EachRequestLeavesOneLineWithItsOutcomeAndNothingOfTheBody) {
  Serve();
  // With this rule the first submission is accepted with 201 and becomes game 1, which the request
  // for /games/1.txt further down depends on.
  replays_.AnswerWith(EndingWith({Entry("Ann", 16)}));
  const std::string recording = RecordingFrom({}, "wait 5\n# SECRET-BODY\n");
  // Both recordings carry the word SECRET, so the one search at the end covers the accepted and
  // the refused submission alike.
  const std::string unreadable = RecordingFrom({}, "wait 5\nkey SECRET-KEY\n");
  // The capture starts after Serve, so it holds what the five requests print and nothing from
  // starting the hall.
  StdoutCapture log;
  for (const std::string& body : {recording, unreadable})
    Ask(std::string(kPost) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  Ask("GET /games/1.txt HTTP/1.1\r\nConnection: close\r\n\r\n");
  Ask("GET /a%0d%0a\xff\xc2\x9b[2J HTTP/1.1\r\nConnection: close\r\n\r\n");
  Ask("\x16\x03\x01garbage\r\n\r\n");
  const std::string lines = log.Finish();

  std::vector<std::string> split;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    split.push_back(lines.substr(at, end - at));
    at = end + 1;
  }
  // This has to stop the test on a mismatch, because the loop below uses the line's position as an
  // index into the five expected starts.
  ASSERT_EQ(split.size(), 5u) << lines;
  // The percent escapes in the path are logged as they were sent, not decoded, while the raw bytes
  // after them are escaped. Bytes that form no request have no method or path, hence the two
  // dashes, and 39 is the length of the JSON error answer: 26 characters of message, 12 around it
  // and a newline.
  const char* const starts[] = {"127.0.0.1 POST /api/games 201 ", "127.0.0.1 POST /api/games 400 ",
                                "127.0.0.1 GET /games/1.txt 200 ",
                                "127.0.0.1 GET /a%0d%0a\\xff\\xc2\\x9b[2J 404 ",
                                "127.0.0.1 - - 400 39 "};
  for (size_t k = 0; k < split.size(); ++k) {
    SCOPED_TRACE(split[k]);
    EXPECT_TRUE(split[k].starts_with(starts[k]));
    EXPECT_NE(split[k].find(" ms"), std::string::npos);
  }
  EXPECT_TRUE(split[0].ends_with(" ms game 1: Ann 16 points, place 1"));
  EXPECT_TRUE(split[1].ends_with(" ms not a recording the hall reads"));
  EXPECT_TRUE(split[2].find(" 200 " + std::to_string(recording.size()) + " ") != std::string::npos)
      << "the bytes are the answer's body";
  EXPECT_EQ(lines.find("SECRET"), std::string::npos) << "nothing of a recording is logged";
}

}  // namespace
}  // namespace snake::testing
