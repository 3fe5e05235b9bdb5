#include "hall/page_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>

namespace snake {

namespace {

// The kinds of file the page is made of, by their endings; no other is
// served, so that nothing an operator leaves beside the page (a backup, a
// note) goes out.
struct Kind {
  std::string_view ending;
  std::string_view type;
};
constexpr Kind kKinds[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".webmanifest", "application/manifest+json"},
    {".png", "image/png"},
    {".gif", "image/gif"},
    {".json", "application/json"},
    {".txt", "text/plain; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
};

std::optional<std::string_view> TypeOf(std::string_view name) {
  for (const Kind& kind : kKinds)
    if (name.size() > kind.ending.size() && name.ends_with(kind.ending)) return kind.type;
  return std::nullopt;
}

// A segment that names a file or a folder of the page: not empty, not
// hidden (which keeps out `.` and `..` too), and one segment (a decoded
// `%2F` or NUL is not).
bool Plain(const std::string& segment) {
  return !segment.empty() && segment.front() != '.' &&
         segment.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The regular file's bytes at the segments below the folder, or nothing.
// Each step is opened from the one before without following a link, so no
// link leads out of the folder (nor anywhere); a FIFO is opened without
// waiting for a writer, and then refused like every other file that is not
// a regular one.
std::optional<std::string> ReadBelow(const std::string& folder,
                                     const std::vector<std::string>& segments) {
  Descriptor at(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t k = 0; at.get() >= 0 && k + 1 < segments.size(); ++k)
    at = Descriptor(
        openat(at.get(), segments[k].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (at.get() < 0) return std::nullopt;
  const Descriptor file(openat(at.get(), segments.back().c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(status.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got == 0) return bytes;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    bytes.append(buffer, static_cast<size_t>(got));
  }
}

// Whether an If-None-Match names the tag (compared weakly, as a GET's is).
bool Matches(std::string_view ifNoneMatch, std::string_view tag) {
  size_t start = 0;
  while (start < ifNoneMatch.size()) {
    size_t end = ifNoneMatch.find(',', start);
    if (end == std::string_view::npos) end = ifNoneMatch.size();
    std::string_view one = ifNoneMatch.substr(start, end - start);
    while (!one.empty() && (one.front() == ' ' || one.front() == '\t')) one.remove_prefix(1);
    while (!one.empty() && (one.back() == ' ' || one.back() == '\t')) one.remove_suffix(1);
    if (one.starts_with("W/")) one.remove_prefix(2);
    if (one == "*" || one == tag) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<Answer> PageFileAnswer(const std::string& folder,
                                     const std::vector<std::string>& segments,
                                     const std::optional<std::string>& ifNoneMatch) {
  std::vector<std::string> path = segments;
  if (path.size() == 1 && path[0].empty()) path[0] = "index.html";
  if (path.empty() || !std::all_of(path.begin(), path.end(), Plain)) return std::nullopt;
  const std::optional<std::string_view> type = TypeOf(path.back());
  if (!type) return std::nullopt;
  std::optional<std::string> bytes = ReadBelow(folder, path);
  if (!bytes) return std::nullopt;

  // The build names the page's files plainly (snake.wasm, not a name made of
  // its digest), and its offline worker, sw.js, must be found anew after
  // every build, as must the index that registers it: a browser may keep
  // any of them, but uses what it kept only once the hall says it is still
  // the same. The tag is the file's digest, not its time, as a package
  // gives every file of a version the same time.
  // Appended, not added to a literal: GCC 12 at -O3 takes the library's copy
  // in "\"" + std::string(...) for an overlap (-Wrestrict), which it is not.
  std::string tag = "\"";
  tag += ContentHash(*bytes).substr(0, 32);
  tag += '"';
  std::vector<std::pair<std::string, std::string>> headers = {{"Cache-Control", "no-cache"},
                                                              {"ETag", tag}};
  if (ifNoneMatch && Matches(*ifNoneMatch, tag)) return Answer{304, "", "", std::move(headers)};
  return Answer{200, std::string(*type), std::move(*bytes), std::move(headers)};
}

Answer PageHallAnswer() {
  return {200,
          "application/json",
          nlohmann::json{{"hall", "../"}}.dump() + "\n",
          {{"Cache-Control", "no-cache"}}};
}

}  // namespace snake
