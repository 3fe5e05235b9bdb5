#include "records/records_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "files/safe_write.h"
#include "pc/console.h"

namespace snake {

namespace {

static_assert(sizeof(RecordsState::RecordsTable) == (kRecordCount + 1) * sizeof(RecordEntry),
              "ranks 1 to 10 lie one after the other, as the block does on disk");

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

bool IsLink(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

// The step of the save that a failed commit stopped at.
Step StepOf(SafeFile::Step failed) {
  switch (failed) {
    case SafeFile::Step::Flush:
      return kFlushFile;
    case SafeFile::Step::Close:
      return kClose;
    case SafeFile::Step::Rename:
      return kRename;
    case SafeFile::Step::FlushFolder:
      return kFlushFolder;
    default:
      return kTransfer;
  }
}

// Writes the block through the one safe write: a crash leaves the old file or
// the new one, never a torn one; a failure leaves the old file as it was and
// stops with its error. A linked records file stays a link.
void SaveBlock(const char* target, Operation operation) {
  SafeFile file;
  auto fail = [&](Step step) {
    const int error = errno;
    // A missing file is looked for only behind a link; otherwise a save makes
    // its file, and what is missing is the folder.
    const int missing = IsLink(target) ? 2 : 3;
    const int number = RunTimeErrorOf(error, missing, step == kOpen || step == kRename ? 5 : 101);
    file.Abandon();
    RunError(number, CodeLocation{operation, step});
  };
  if (!file.Open(target)) fail(kOpen);
  if (!file.Write(std::string_view(Block(), kRecordsBlockSize))) fail(kTransfer);
  if (!file.Flush()) fail(kFlushFile);
  if (!file.Commit()) fail(StepOf(file.FailedStep()));
}

}  // namespace

void LoadRecords() {
  // Opened for reading and writing, as the run time opened every file it
  // read: a read-only records file is refused. Without waiting, so that a FIFO
  // in its place never blocks; anything but a regular file is refused as a
  // folder is.
  int fd = open(kRecordsFile, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) RunError(RunTimeErrorOf(errno, 2, 5), CodeLocation{kLoad, kOpen});
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    RunError(5, CodeLocation{kLoad, kOpen});
  }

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
