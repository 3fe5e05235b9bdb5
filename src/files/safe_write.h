// The one way the program writes a file, so that no file is ever left torn and
// no link is ever followed by accident: the bytes go to a new temporary made
// exclusively beside the target, which is flushed to the disk and renamed over
// the target only when complete.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace snake {

// A file being made: an exclusive temporary (O_CREAT|O_EXCL|O_NOFOLLOW, mode
// 0644 less umask; a replaced file's own mode is kept) in the target's real
// folder (a link at the target is resolved with realpath, so a linked file
// stays a link), written, flushed, then renamed over the target and the folder
// flushed. Opening also removes the temporaries of the same target that a
// killed process left behind.
class SafeFile {
 public:
  // The step at which the last call failed.
  enum class Step { None, Open, Write, Flush, Close, Rename, FlushFolder };

  // What a temporary is worth when its file is never committed. Most files
  // are of use only whole: the temporary is removed when a write fails, and
  // one that a killed process left is removed by the next write of the same
  // target. A recording's temporary holds the game up to the cut: it is
  // named apart (.NAME.part-PID-N), which that clean-up never touches; a
  // failed write or flush leaves it open for the caller to finish, and a
  // failed commit, or the end of the object, leaves it on the disk.
  enum class IfCut { Remove, Keep };

  SafeFile() = default;
  ~SafeFile();  // removes the temporary if not committed (IfCut::Remove)
  SafeFile(const SafeFile&) = delete;
  SafeFile& operator=(const SafeFile&) = delete;

  // False (errno set) when the temporary cannot be made. A dangling link at
  // the target gives ENOENT; a target that is neither a regular file nor a
  // folder (a FIFO, a device, a socket) gives EINVAL. A folder is refused by
  // the rename (EISDIR).
  bool Open(const std::string& path, IfCut ifCut = IfCut::Remove);
  bool Write(std::string_view bytes);  // whole write, retried on EINTR / short writes
  bool Flush();                        // fsync of what is written so far
  // The bytes written so far.
  uint64_t Size() const { return size_; }
  // Takes the room for `bytes` more on the disk now, so that writing them
  // cannot find the disk full; Commit gives back what was not used. False
  // (errno set) when the disk has no such room. Where the file system cannot
  // take room ahead, true: the writes find out for themselves.
  bool Reserve(uint64_t bytes);
  // Cuts what is written back to its first `size` bytes.
  bool CutTo(uint64_t size);
  // fsync, rename (replace=false: never overwrite an existing target; false +
  // EEXIST), fsync folder. A failure before the rename removes the temporary
  // (IfCut::Keep: leaves it); a failure of the folder's flush leaves the new
  // file in place.
  bool Commit(bool replace = true);
  void Abandon();  // removes the temporary now
  const std::string& TemporaryPath() const { return temporary_; }
  // The real target (links resolved) once open.
  const std::string& TargetPath() const { return target_; }
  Step FailedStep() const { return failed_; }

 private:
  bool Fail(Step step);
  void Release();
  void LetGo();

  int fd_ = -1;
  IfCut ifCut_ = IfCut::Remove;
  std::string target_;
  std::string folder_;
  std::string temporary_;
  uint64_t size_ = 0;
  uint64_t reservedTo_ = 0;  // the room taken reaches this offset
  bool noReserve_ = false;   // the file system cannot take room ahead
  bool committing_ = false;
  Step failed_ = Step::None;
  bool counted_ = false;  // among the writes in progress
  int signalSlot_ = -1;   // where RemoveTemporariesNow finds the temporary
};

// The whole file in one go.
bool WriteFileSafely(const std::string& path, std::string_view bytes, bool replace = true);

// Waits until every file being made has been committed or abandoned, and
// keeps new ones from starting while it lives: a stop by signal makes one
// before it exits, so that it never leaves a temporary behind or a file half
// renamed. Never make one on a thread that has a SafeFile open.
class FileWritesHeld {
 public:
  FileWritesHeld();
  ~FileWritesHeld();
  FileWritesHeld(const FileWritesHeld&) = delete;
  FileWritesHeld& operator=(const FileWritesHeld&) = delete;
};

// Renames `from` to `to`, never over a file that is there (false, EEXIST).
bool RenameWithoutReplacing(const std::string& from, const std::string& to);

}  // namespace snake
