#include "hall/replay_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "hall/replay_launcher.h"

namespace snake {

namespace {

// Deeper than this, a folder is left: each level holds a descriptor.
constexpr int kDeepest = 64;

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// The names in the open folder `dir` are removed where they are, the files
// at once; the folders' names are returned, to be emptied and removed after
// the listing is closed. True when a name was removed.
bool RemoveFiles(int dir, std::vector<std::string>& folders) {
  const int listing = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) close(listing);
    return false;
  }
  bool removed = false;
  while (const dirent* entry = readdir(entries)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (unlinkat(dir, name, 0) == 0)
      removed = true;
    else if (errno == EISDIR)
      folders.push_back(name);
  }
  closedir(entries);
  return removed;
}

// Everything in the open folder `dir`: a link is removed, never followed,
// and a folder is entered only by a descriptor opened without following a
// link, so that nothing renamed meanwhile leads the removal elsewhere. Names
// removed while the folder is read may hide others, so it is read again
// until a reading removes nothing.
void RemoveInside(int dir, int depth) {
  for (bool removed = true; removed;) {
    std::vector<std::string> folders;
    removed = RemoveFiles(dir, folders);
    if (depth >= kDeepest) return;
    for (const std::string& name : folders) {
      const int inner = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) continue;
      RemoveInside(inner, depth + 1);
      close(inner);
      if (unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0) removed = true;
    }
  }
}

// The Xs at the end of `name` replaced by random letters and digits.
bool FreshName(std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[16];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return false;
  size_t k = 0;
  for (char& c : name)
    if (c == 'X') c = kLetters[random[k++ % sizeof random] % (sizeof kLetters - 1)];
  return true;
}

bool ReadAll(int fd, size_t limit, std::string& bytes) {
  char buffer[65536];
  while (bytes.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

ReplaysFolder::ReplaysFolder(const std::string& root) {
  std::string pattern = root + "/snake-hall-replays-XXXXXX";
  if (!mkdtemp(pattern.data()))
    throw ReplayStartError(Reason("the replays' folder cannot be made in " + root));
  path_ = pattern;
  // Passed through by the replays' user, listed by no one but the server:
  // one replay cannot find another's folder.
  if (chmod(path_.c_str(), 0711) != 0) {
    const std::string reason = Reason("the replays' folder " + path_ + " cannot be opened to them");
    rmdir(path_.c_str());
    throw ReplayStartError(reason);
  }
}

ReplaysFolder::~ReplaysFolder() {
  const int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    RemoveInside(fd, 0);
    close(fd);
  }
  rmdir(path_.c_str());
}

RunFolder::RunFolder(int replays, const std::string& replaysPath,
                     const std::optional<ReplayUser>& user)
    : replays_(replays) {
  // A fresh name, unknown to the other replays: made with mkdtemp's own
  // letters, in a folder that only the server may list.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string name = "snake-hall-XXXXXX";
    if (!FreshName(name)) break;
    if (mkdirat(replays_, name.c_str(), 0700) == 0) {
      name_ = name;
      fd_ = openat(replays_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } else if (errno != EEXIST) {
      break;
    }
  }
  // The game's folder is empty: snake-replay writes the recording's table
  // into it. The pictures lie beside it.
  if (fd_ < 0 || mkdirat(fd_, "run", 0700) != 0) {
    failure_ = Reason("no folder for the replay");
    return;
  }
  path_ = replaysPath + "/" + name_;
  if (user && (fchownat(fd_, "run", user->uid, user->gid, AT_SYMLINK_NOFOLLOW) != 0 ||
               fchown(fd_, user->uid, user->gid) != 0))
    failure_ = Reason("the replay's folder cannot be given to the user " + user->name);
}

RunFolder::~RunFolder() {
  if (fd_ >= 0) {
    RemoveInside(fd_, 0);
    close(fd_);
  }
  // The folder's own name is in the replays' folder, which no replay may
  // change.
  if (!name_.empty()) unlinkat(replays_, name_.c_str(), AT_REMOVEDIR);
}

std::optional<std::string> RunFolder::Kept(const std::string& relative, size_t limit) const {
  std::vector<int> opened;
  int at = fd_;
  size_t start = 0;
  std::optional<std::string> bytes;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string name = relative.substr(start, slash - start);
    const bool last = slash == std::string::npos;
    // A file is opened without waiting, should it be a pipe.
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    const int fd = openat(at, name.c_str(), flags);
    if (fd < 0) break;
    opened.push_back(fd);
    at = fd;
    if (last) {
      struct stat status;
      std::string read;
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
          ReadAll(fd, limit, read))
        bytes = std::move(read);
      break;
    }
    start = slash + 1;
  }
  for (int fd : opened) close(fd);
  return bytes;
}

}  // namespace snake
