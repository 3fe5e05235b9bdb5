#include "hall/http_connection.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "hall/request_log.h"

namespace snake {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// A request's line and header fields together; beyond, 431.
constexpr uint32_t kHeaderBytes = 16 * 1024;
// After a refusal the client may still be sending: what it sends is read and
// dropped for this long, up to so many bytes, so that it reads the refusal
// rather than a reset.
constexpr auto kLinger = std::chrono::seconds(1);
constexpr size_t kLingerBytes = 1 << 20;
constexpr size_t kReadBytes = 16 * 1024;

// The status that answers a request that could not be read, or 0 when there
// is no one to answer: the client went, or the server is stopping.
int RefusalFor(const error_code& error, bool timedOut, bool lineRead) {
  if (timedOut) return 408;
  if (error == http::error::body_limit) return 413;
  // A request line that never ended is an address too long to read.
  if (error == http::error::header_limit) return lineRead ? 431 : 414;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return 0;
  if (error.category() == http::make_error_code(http::error::bad_method).category()) return 400;
  return 0;
}

// Beast's own string view, as the standard's.
std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

// The target's path and query, of an absolute target too.
std::string_view OriginForm(std::string_view target) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    const std::string_view start = target.substr(0, scheme.size());
    if (!beast::iequals(beast::string_view(start.data(), start.size()),
                        beast::string_view(scheme.data(), scheme.size())))
      continue;
    const size_t path = target.find('/', scheme.size());
    return path == std::string_view::npos ? std::string_view("/") : target.substr(path);
  }
  return target;
}

HallRequest RequestOf(http::request<http::string_body>&& request, const std::string& address) {
  const std::string_view target = OriginForm(View(request.target()));
  const size_t question = target.find('?');
  HallRequest hall;
  hall.method = std::string(request.method_string());
  hall.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) hall.query = QueryParameters(target.substr(question + 1));
  for (const auto& field : request)
    hall.headers.emplace_back(std::string(View(field.name_string())),
                              std::string(View(field.value())));
  hall.body = std::move(request.body());
  hall.address = address;
  return hall;
}

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::string address, HttpServing& serving)
      : socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        address_(std::move(address)),
        serving_(serving) {}
  ~Connection() { serving_.left(address_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void WaitForRequest();

 private:
  void BeginRequest();
  void ReadBody(const error_code& headerError);
  void NoteRequestLine();
  void Dispatch();
  void Refuse(const error_code& error);
  void Send(Answer answer, bool head, bool keepAlive);
  void WriteSome();
  void Finish(bool sent);
  void Linger();
  void Drain(size_t left);
  void Close();
  void Expire(Clock::duration after);
  void Disarm();

  tcp::socket socket_;
  net::steady_timer timer_;
  unsigned deadline_ = 0;  // the deadline set last: an older one that fires is past
  bool timedOut_ = false;
  const std::string address_;
  HttpServing& serving_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::optional<http::response<http::string_body>> response_;
  std::optional<http::response_serializer<http::string_body>> serializer_;
  bool keepAlive_ = false;
  unsigned version_ = 11;  // the request's HTTP version, 11 for 1.1, answered in kind
  Clock::time_point began_;
  LoggedRequest logged_;
};

// Between requests the connection waits for the next one's first byte at
// most the keep-alive time, holding no thread.
void Connection::WaitForRequest() {
  if (buffer_.size() > 0) return BeginRequest();
  Expire(std::chrono::seconds(serving_.settings.keepAliveSeconds));
  socket_.async_read_some(buffer_.prepare(kReadBytes),
                          [self = shared_from_this()](const error_code& error, size_t read) {
                            if (error) return self->Close();
                            self->buffer_.commit(read);
                            self->BeginRequest();
                          });
}

// From its first byte, a request has the request time for its header and
// its body together, however slowly they come.
void Connection::BeginRequest() {
  began_ = Clock::now();
  logged_ = {address_, "-", "-", 0, 0, 0, ""};
  Expire(std::chrono::seconds(serving_.settings.requestSeconds));
  parser_.emplace();
  parser_->header_limit(kHeaderBytes);
  parser_->body_limit(serving_.settings.maxBodyBytes);
  http::async_read_header(
      socket_, buffer_, *parser_,
      [self = shared_from_this()](const error_code& error, size_t) { self->ReadBody(error); });
}

void Connection::ReadBody(const error_code& headerError) {
  if (headerError) return Refuse(headerError);
  // A body whose end cannot be told (a transfer coding that is not chunked)
  // is not read as anything else.
  const http::request<http::string_body>& request = parser_->get();
  if (request.count(http::field::transfer_encoding) > 0 && !request.chunked())
    return Refuse(http::error::bad_transfer_encoding);
  const auto read = [self = shared_from_this()] {
    http::async_read(self->socket_, self->buffer_, *self->parser_,
                     [self](const error_code& error, size_t) {
                       if (error) return self->Refuse(error);
                       self->Dispatch();
                     });
  };
  // A client that asks whether to send its body is told to go on: a body
  // over the limit was refused with its header.
  if (!beast::iequals(request[http::field::expect], "100-continue")) return read();
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  net::async_write(socket_, net::buffer(kContinue.data(), kContinue.size()),
                   [self = shared_from_this(), read](const error_code& error, size_t) {
                     if (error) return self->Close();
                     read();
                   });
}

// The answer is made on a handler thread; the connection waits for it
// without a deadline, as the answer is the hall's own work.
void Connection::Dispatch() {
  Disarm();
  NoteRequestLine();
  http::request<http::string_body> request = parser_->release();
  parser_.reset();
  const bool head = request.method() == http::verb::head;
  const bool keepAlive = request.keep_alive();
  version_ = request.version();
  auto hall = std::make_shared<HallRequest>(RequestOf(std::move(request), address_));
  serving_.handlers.Run(serving_.routes.MayWaitForReplay(*hall),
                        [self = shared_from_this(), hall, head, keepAlive] {
                          Answer answer = self->serving_.routes.Respond(*hall);
                          net::post(self->socket_.get_executor(),
                                    [self, answer = std::move(answer), head, keepAlive]() mutable {
                                      self->Send(std::move(answer), head, keepAlive);
                                    });
                        });
}

// The log names the request by its line, once the line has been read.
void Connection::NoteRequestLine() {
  const http::request<http::string_body>& request = parser_->get();
  if (request.method_string().empty()) return;
  logged_.method = std::string(request.method_string());
  logged_.target = std::string(request.target());
}

void Connection::Refuse(const error_code& error) {
  NoteRequestLine();
  const int status = RefusalFor(error, timedOut_, logged_.method != "-");
  if (status == 0) return Close();
  Send(serving_.routes.Refusal(status), false, false);
}

void Connection::Send(Answer answer, bool head, bool keepAlive) {
  keepAlive_ = keepAlive;
  response_.emplace(static_cast<http::status>(answer.status), version_);
  for (const auto& [name, value] : answer.headers) response_->insert(name, value);
  if (!answer.contentType.empty()) response_->set(http::field::content_type, answer.contentType);
  logged_.status = answer.status;
  logged_.note = std::move(answer.note);
  logged_.bytes = head ? 0 : answer.body.size();
  // A 204 or a 304 has no body and says no length: a 304's would be taken
  // for the length of what the client kept.
  const bool bodiless = answer.status == 204 || answer.status == 304;
  if (!head) response_->body() = std::move(answer.body);
  if (head && !bodiless) response_->content_length(answer.body.size());
  if (!head && !bodiless) response_->prepare_payload();
  response_->keep_alive(keepAlive);
  serializer_.emplace(*response_);
  WriteSome();
}

// An answer is written as fast as the client reads it; a client that stops
// reading for the write time is left.
void Connection::WriteSome() {
  Expire(std::chrono::seconds(serving_.settings.ioTimeoutSeconds));
  http::async_write_some(socket_, *serializer_,
                         [self = shared_from_this()](const error_code& error, size_t) {
                           if (error) return self->Finish(false);
                           if (!self->serializer_->is_done()) return self->WriteSome();
                           self->Finish(true);
                         });
}

void Connection::Finish(bool sent) {
  logged_.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - began_).count();
  if (!sent) logged_.note += logged_.note.empty() ? "(unsent)" : " (unsent)";
  LogRequest(logged_);
  serializer_.reset();
  response_.reset();
  if (!sent) return Close();
  if (keepAlive_) return WaitForRequest();
  Linger();
}

void Connection::Linger() {
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  Expire(kLinger);
  buffer_.clear();
  Drain(kLingerBytes);
}

void Connection::Drain(size_t left) {
  socket_.async_read_some(buffer_.prepare(kReadBytes),
                          [self = shared_from_this(), left](const error_code& error, size_t read) {
                            if (error || read >= left) return self->Close();
                            self->Drain(left - read);
                          });
}

void Connection::Close() {
  Disarm();
  error_code ignored;
  socket_.close(ignored);
}

void Connection::Expire(Clock::duration after) {
  const unsigned deadline = ++deadline_;
  timedOut_ = false;
  timer_.expires_after(after);
  timer_.async_wait([self = shared_from_this(), deadline](const error_code& error) {
    if (error || deadline != self->deadline_) return;
    self->timedOut_ = true;
    error_code ignored;
    self->socket_.cancel(ignored);
  });
}

void Connection::Disarm() {
  ++deadline_;
  timer_.cancel();
}

}  // namespace

void ServeConnection(tcp::socket socket, std::string address, HttpServing& serving) {
  std::make_shared<Connection>(std::move(socket), std::move(address), serving)->WaitForRequest();
}

}  // namespace snake
