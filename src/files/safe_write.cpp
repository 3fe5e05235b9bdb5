#include "files/safe_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "files/path_parts.h"
#include "files/temporaries.h"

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

}  // namespace

SafeFile::~SafeFile() {
  if (ifCut_ == IfCut::Keep)
    LetGo();
  else
    Abandon();
}

// A kept file's write or flush that fails leaves it open, for its maker to
// finish what is there; anything else ends the file being made.
bool SafeFile::Fail(Step step) {
  const int error = errno;
  failed_ = step;
  const bool goesOn =
      ifCut_ == IfCut::Keep && !committing_ && (step == Step::Write || step == Step::Flush);
  if (!goesOn) {
    if (step == Step::Open || (ifCut_ == IfCut::Remove && step != Step::FlushFolder))
      Abandon();
    else
      LetGo();
    Release();
  }
  errno = error;
  return false;
}

// The temporary stays on the disk as it is.
void SafeFile::LetGo() {
  const int error = errno;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  FreeSignalSlot(signalSlot_);
  Release();
  errno = error;
}

void SafeFile::Release() {
  if (counted_) CountOut();
  counted_ = false;
}

bool SafeFile::Open(const std::string& path, IfCut ifCut) {
  Abandon();
  ifCut_ = ifCut;
  size_ = 0;
  reservedTo_ = 0;
  noReserve_ = false;
  committing_ = false;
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
  const std::string stem = TemporaryStem(folder_, name, ifCut == IfCut::Keep);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temporary_ = stem + std::to_string(counter++);
    // Known to a stop by signal before it exists, so that none is left.
    if (ifCut == IfCut::Remove) signalSlot_ = TakeSignalSlot(temporary_);
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ >= 0 || errno != EEXIST) break;
    FreeSignalSlot(signalSlot_);
  }
  if (fd_ < 0) {
    const int error = errno;
    FreeSignalSlot(signalSlot_);
    temporary_.clear();
    errno = error;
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
    size_ += static_cast<uint64_t>(n);
  }
  return true;
}

// Room beyond what is written is taken in steps, so that a file written line
// by line asks the disk rarely.
constexpr uint64_t kReserveStep = 64 * 1024;

bool SafeFile::Reserve(uint64_t bytes) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (noReserve_ || size_ + bytes <= reservedTo_) return true;
#if defined(FALLOC_FL_KEEP_SIZE) && !defined(__EMSCRIPTEN__)
  // A step more if the disk has it, else just what was asked for.
  for (const uint64_t more : {kReserveStep, uint64_t{0}}) {
    const uint64_t to = size_ + bytes + more;
    int taken;
    do {
      taken = fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size_),
                        static_cast<off_t>(to - size_));
    } while (taken != 0 && errno == EINTR);
    if (taken == 0) {
      reservedTo_ = to;
      return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) break;
    if (errno != ENOSPC && errno != EDQUOT) return false;
  }
  if (errno == ENOSPC || errno == EDQUOT) return false;
#endif
  noReserve_ = true;
  return true;
}

bool SafeFile::CutTo(uint64_t size) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0 ||
      lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0)
    return false;
  size_ = size;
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
  committing_ = true;
  // The room taken ahead and not used goes back to the disk: cutting a file
  // to its own length gives it back.
  if (reservedTo_ > size_ && fd_ >= 0) ftruncate(fd_, static_cast<off_t>(size_));
  if (!Flush()) return false;
  const int closed = close(fd_);
  fd_ = -1;
  // Linux releases the descriptor even when close is interrupted, and the
  // data is already on the disk.
  if (closed != 0 && errno != EINTR) return Fail(Step::Close);

  if (replace) {
    if (rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(Step::Rename);
  } else if (!RenameWithoutReplacing(temporary_, target_)) {
    return Fail(Step::Rename);
  }
  temporary_.clear();
  FreeSignalSlot(signalSlot_);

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
  FreeSignalSlot(signalSlot_);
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

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (RenameNoReplace(from.c_str(), to.c_str()) == 0) return true;
  // A file system without the no-replace rename: a hard link is refused just
  // the same when the name is taken.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

}  // namespace snake
