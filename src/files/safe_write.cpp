#include "files/safe_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>

namespace snake {

namespace {

// The files being made, and whether a stop holds new ones back.
struct WritesInProgress {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  int holds = 0;
};
WritesInProgress& Writes() {
  static WritesInProgress writes;
  return writes;
}

void CountIn() {
  WritesInProgress& writes = Writes();
  std::unique_lock lock(writes.mutex);
  writes.changed.wait(lock, [&] { return writes.holds == 0; });
  ++writes.count;
}

void CountOut() {
  WritesInProgress& writes = Writes();
  std::lock_guard lock(writes.mutex);
  --writes.count;
  writes.changed.notify_all();
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporaries are named ".NAME.PID-N": hidden, beside their target, and
// telling which process made them.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".";
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The process that made a temporary of our naming, or 0 when the name is not
// one of ours.
pid_t MakerOf(std::string_view entry, const std::string& prefix) {
  if (entry.substr(0, prefix.size()) != prefix) return 0;
  const std::string_view rest = entry.substr(prefix.size());
  // A process id has at most nine digits here; no dash at all is npos.
  const size_t dash = rest.find('-');
  if (dash > 9 || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1))) return 0;
  pid_t maker = 0;
  std::from_chars(rest.data(), rest.data() + dash, maker);
  return maker;
}

// The rename that never replaces, where the system has one (Linux); the
// browser's C library has none and goes to the hard link.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

// A killed save leaves its temporary behind; the next one removes those whose
// process is gone. Another running instance's file is left alone, and so is
// anything when the folder cannot be read.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = TemporaryPrefix(name);
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const pid_t maker = MakerOf(entry->d_name, prefix);
    if (maker <= 0 || maker == self) continue;
    if (kill(maker, 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

SafeFile::~SafeFile() {
  Abandon();
}

bool SafeFile::Fail(Step step) {
  const int error = errno;
  failed_ = step;
  if (step != Step::FlushFolder) Abandon();
  Release();
  errno = error;
  return false;
}

void SafeFile::Release() {
  if (counted_) CountOut();
  counted_ = false;
}

bool SafeFile::Open(const std::string& path) {
  Abandon();
  failed_ = Step::None;
  CountIn();
  counted_ = true;

  // A link at the target is the player's: the file goes where it points.
  target_ = path;
  struct stat status;
  bool exists = lstat(path.c_str(), &status) == 0;
  if (exists && S_ISLNK(status.st_mode)) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return Fail(Step::Open);
    target_ = real;
    free(real);
    exists = stat(target_.c_str(), &status) == 0;
  }
  if (exists && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    errno = EINVAL;
    return Fail(Step::Open);
  }
  // Writing in place would be refused for a read-only file; a rename alone
  // would not be, so ask first.
  if (exists && !S_ISDIR(status.st_mode) &&
      faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
    return Fail(Step::Open);

  folder_ = FolderOf(target_);
  const std::string name = NameOf(target_);
  RemoveStaleTemporaries(folder_, name);

  static std::atomic<unsigned> counter{0};
  const std::string stem = folder_ + "/" + TemporaryPrefix(name) + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temporary_ = stem + std::to_string(counter++);
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    temporary_.clear();
    return Fail(Step::Open);
  }
  if (exists && S_ISREG(status.st_mode) && fchmod(fd_, status.st_mode & 0777) != 0)
    return Fail(Step::Open);
  return true;
}

bool SafeFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail(Step::Write);
  }
  while (!bytes.empty()) {
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(Step::Write);
    if (n == 0) {
      errno = ENOSPC;
      return Fail(Step::Write);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SafeFile::Flush() {
  if (fd_ < 0) {
    errno = EBADF;
    return Fail(Step::Flush);
  }
  if (fsync(fd_) != 0) return Fail(Step::Flush);
  return true;
}

bool SafeFile::Commit(bool replace) {
  if (!Flush()) return false;
  const int closed = close(fd_);
  fd_ = -1;
  // Linux releases the descriptor even when close is interrupted, and the
  // data is already on the disk.
  if (closed != 0 && errno != EINTR) return Fail(Step::Close);

  if (replace) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(Step::Rename);
  } else if (RenameNoReplace(temporary_.c_str(), target_.c_str()) != 0) {
    // A file system without the no-replace rename: a hard link is refused
    // just the same when the name is taken.
    if (errno != EINVAL && errno != ENOSYS) return Fail(Step::Rename);
    if (link(temporary_.c_str(), target_.c_str()) != 0) return Fail(Step::Rename);
    unlink(temporary_.c_str());
  }
  temporary_.clear();

  // The rename lasts only once the folder is on the disk too. A folder that
  // may be written but not read cannot be opened for that; its file is in
  // place all the same.
  const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    const int flushed = fsync(folder);
    const int error = errno;
    close(folder);
    errno = error;
    if (flushed != 0 && error != EINVAL) return Fail(Step::FlushFolder);
  }
  Release();
  return true;
}

void SafeFile::Abandon() {
  const int error = errno;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  Release();
  errno = error;
}

bool WriteFileSafely(const std::string& path, std::string_view bytes, bool replace) {
  SafeFile file;
  return file.Open(path) && file.Write(bytes) && file.Commit(replace);
}

FileWritesHeld::FileWritesHeld() {
  WritesInProgress& writes = Writes();
  std::unique_lock lock(writes.mutex);
  ++writes.holds;
  writes.changed.wait(lock, [&] { return writes.count == 0; });
}

FileWritesHeld::~FileWritesHeld() {
  WritesInProgress& writes = Writes();
  std::lock_guard lock(writes.mutex);
  --writes.holds;
  writes.changed.notify_all();
}

}  // namespace snake
