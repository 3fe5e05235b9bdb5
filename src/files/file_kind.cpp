/*
 * Words the reason why a path cannot serve as the file or folder wanted. WhyNotMade asks WrongKind
 * about the path, then about its folder, and falls back on the system's text; these checks change
 * errno, so the first failure's value comes in as an argument.
 */
#include "files/file_kind.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/path_parts.h"

namespace snake {

namespace {

// A link that cannot be followed, with `error` from following it.
std::string BrokenLink(const std::string& path, int error) {
  if (error == ELOOP) return "a link that leads round in a circle";
  char target[PATH_MAX];
  // readlink writes no ending zero, so the string is built from the length.
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  const std::string to = length > 0 ? std::string(target, static_cast<size_t>(length)) : "?";
  if (error == ENOENT || error == ENOTDIR) return "a link to " + to + ", which is not there";
  return "a link to " + to + ", which cannot be followed: " + std::strerror(error);
}

const char* KindOf(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something other than a file";
}

}  // namespace

std::optional<std::string> WrongKind(const std::string& path, Wanted wanted) {
  struct stat status;
  // Every lstat failure gives nothing here, not only a missing path.
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  // lstat comes first because stat alone would take a dangling link for nothing there. When stat
  // succeeds it overwrites `status`, so the checks below judge the link's target.
  if (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0) return BrokenLink(path, errno);
  const bool right = wanted == Wanted::File ? S_ISREG(status.st_mode) : S_ISDIR(status.st_mode);
  if (right) return std::nullopt;
  return std::string(KindOf(status.st_mode)) +
         (wanted == Wanted::File ? ", not a regular file" : ", not a folder");
}

std::string WhyNotMade(const std::string& path, int error) {
  if (const std::optional<std::string> wrong = WrongKind(path, Wanted::File))
    return "it is " + *wrong;
  // Only these two errors can mean a missing or wrong folder; others, such as EACCES, go straight
  // to the system's words.
  if (error == ENOENT || error == ENOTDIR) {
    const std::string folder = FolderOf(path);
    struct stat status;
    if (const std::optional<std::string> wrong = WrongKind(folder, Wanted::Folder))
      return folder + " is " + *wrong;
    if (lstat(folder.c_str(), &status) != 0 && errno == ENOENT)
      return "there is no folder " + folder;
  }
  return std::strerror(error);
}

}  // namespace snake
