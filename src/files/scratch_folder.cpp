/*
 * Each object owns one temporary folder, and activePath mirrors the path of the one made last, so
 * that a stop on another thread can delete it without reaching the object. Make publishes the
 * path; Remove and RemoveActive withdraw it and delete the tree under activeMutex.
 */
#include "files/scratch_folder.h"

#include <errno.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace snake {

namespace {

// The folder made last and not yet removed, for a stop by signal, which
// comes on a thread of its own.
std::mutex activeMutex;
std::string activePath;

}  // namespace

bool ScratchFolder::Make(const std::string& stem, std::string& why) {
  Remove();
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  std::vector<char> name(base.begin(), base.end());
  const std::string pattern = "/" + stem + "-XXXXXX";
  name.insert(name.end(), pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp writes the chosen name over the six X's, hence the writable, null-terminated buffer.
  if (!mkdtemp(name.data())) {
    why = "cannot make a folder in " + base + ": " + std::strerror(errno);
    return false;
  }
  path_ = name.data();
  const std::lock_guard<std::mutex> lock(activeMutex);
  activePath = path_;
  return true;
}

bool ScratchFolder::Empty() const {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error))
    std::filesystem::remove_all(entry.path(), error);
  if (error) errno = error.value();
  return !error;
}

void ScratchFolder::Remove() {
  if (path_.empty()) return;
  // Held through the deletion, so that a RemoveActive arriving meanwhile waits instead of finding
  // activePath empty and returning early.
  const std::lock_guard<std::mutex> lock(activeMutex);
  // Another object's Make may have replaced activePath since; that folder stays registered.
  if (activePath == path_) activePath.clear();
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  path_.clear();
}

void ScratchFolder::RemoveActive() {
  const std::lock_guard<std::mutex> lock(activeMutex);
  if (activePath.empty()) return;
  std::error_code error;
  std::filesystem::remove_all(activePath, error);
  activePath.clear();
}

}  // namespace snake
