#include "records/records_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/console.h"

namespace snake {

WriteCall RecordsWrite = ::write;

namespace {

static_assert(sizeof(RecordsState::RecordsTable) == (kRecordCount + 1) * sizeof(RecordEntry),
              "ranks 1 to 10 lie one after the other, as the block does on disk");

constexpr char kRecordsFile[] = "records.txt";
constexpr char kBackupFile[] = "recordslast.txt";

// The code location of a run-time error names the operation (segment) and the
// step of it that failed (offset); docs/faithfulness.md has the table.
enum Operation : uint16_t { kLoad = 1, kSave = 2, kBackup = 3 };
enum Step : uint16_t {
  kOpen = 1,
  kTransfer = 2,
  kClose = 3,
  kFlushFile = 4,
  kRename = 5,
  kFlushFolder = 6,
};

// The run time's error numbers for what the system reports. `missing` is 2
// when the file itself was looked for (the load) and 3 when the folder it
// goes into is gone (a save creates its file).
int RunTimeErrorOf(int error, int missing, int otherwise) {
  switch (error) {
    case ENOENT:
      return missing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 101;
    default:
      return otherwise;
  }
}

char* Block() {
  return reinterpret_cast<char*>(&Records.RecordsTable[1]);
}

// A name beside the target that no other save is using: a killed save may
// have left one behind, and another process may be saving at the same time.
int CreateTemporary(const char* target, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name = std::string(".") + target + "." + std::to_string(getpid()) + "-" +
           std::to_string(counter++);
    // 0666 under the umask: the mode a newly created records file gets.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the block beside the target, flushes it to the disk and renames it
// over the target. A crash leaves the old file or the new one, never a torn
// one; a failure leaves the old file as it was and stops with its error.
void SaveBlock(const char* target, Operation operation) {
  std::string temporary;
  int fd = -1;
  auto fail = [&](int number, Step step) {
    if (fd >= 0) close(fd);
    if (!temporary.empty()) unlink(temporary.c_str());
    RunError(number, CodeLocation{operation, step});
  };

  // Creating the file in place would have been refused for a read-only
  // target; a rename alone would not be, so ask first.
  if (faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0 && errno != ENOENT)
    fail(RunTimeErrorOf(errno, 3, 5), kOpen);
  struct stat old;
  bool replacing = stat(target, &old) == 0;

  fd = CreateTemporary(target, temporary);
  if (fd < 0) {
    int error = errno;
    temporary.clear();
    fail(RunTimeErrorOf(error, 3, 5), kOpen);
  }
  if (replacing && fchmod(fd, old.st_mode & 0777) != 0) fail(RunTimeErrorOf(errno, 3, 5), kOpen);

  const char* data = Block();
  size_t written = 0;
  while (written < kRecordsBlockSize) {
    ssize_t n = RecordsWrite(fd, data + written, kRecordsBlockSize - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(RunTimeErrorOf(errno, 3, 101), kTransfer);
    if (n == 0) fail(101, kTransfer);
    written += static_cast<size_t>(n);
  }

  if (fsync(fd) != 0) fail(RunTimeErrorOf(errno, 3, 101), kFlushFile);
  int closed = close(fd);
  fd = -1;
  // Linux releases the descriptor even when close is interrupted, and the
  // data is already on the disk.
  if (closed != 0 && errno != EINTR) fail(RunTimeErrorOf(errno, 3, 101), kClose);

  if (rename(temporary.c_str(), target) != 0) fail(RunTimeErrorOf(errno, 3, 5), kRename);
  temporary.clear();

  // The rename lasts only once the folder is on the disk too. A folder that
  // may be written but not read cannot be opened for that; its file is in
  // place all the same.
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  int flushed = fsync(folder);
  int error = errno;
  close(folder);
  if (flushed != 0 && error != EINVAL) fail(RunTimeErrorOf(error, 3, 101), kFlushFolder);
}

}  // namespace

void LoadRecords() {
  // Opened for reading and writing, as the run time opened every file it
  // read: a read-only records.txt is refused.
  int fd = open(kRecordsFile, O_RDWR | O_CLOEXEC);
  if (fd < 0) RunError(RunTimeErrorOf(errno, 2, 5), CodeLocation{kLoad, kOpen});

  char* data = Block();
  size_t got = 0;
  while (got < kRecordsBlockSize) {
    ssize_t n = read(fd, data + got, kRecordsBlockSize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int number = n < 0 ? RunTimeErrorOf(errno, 2, 100) : 100;
      close(fd);
      RunError(number, CodeLocation{kLoad, kTransfer});
    }
    got += static_cast<size_t>(n);
  }

  if (close(fd) != 0 && errno != EINTR)
    RunError(RunTimeErrorOf(errno, 2, 100), CodeLocation{kLoad, kClose});
}

// A save is complete only once the device has kept it: the page stores its
// files in the browser's database.
void SaveRecords() {
  SaveBlock(kRecordsFile, kSave);
  FilesChanged();
}

void SaveRecordsBackup() {
  SaveBlock(kBackupFile, kBackup);
  FilesChanged();
}

std::string TextOf(const ShortText& field) {
  size_t length = std::min<size_t>(field.length, field.characters.size());
  return std::string(field.characters.data(), length);
}

void StoreText(ShortText& field, const std::string& text) {
  size_t length = std::min(text.size(), field.characters.size());
  field.length = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, field.characters.begin());
}

}  // namespace snake
