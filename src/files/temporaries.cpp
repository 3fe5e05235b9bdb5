#include "files/temporaries.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <iterator>
#include <string_view>

namespace snake {

namespace {

std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".";
}

// What marks a temporary that is kept when cut, after the prefix.
constexpr std::string_view kKeptMark = "part-";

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

bool Gone(pid_t maker) {
  return kill(maker, 0) != 0 && errno == ESRCH;
}

// The temporaries being made, for RemoveTemporariesNow: a slot is taken
// (Filling), its path written, then published (Ready); a signal handler reads
// only Ready slots.
enum SlotState : int { kFree, kFilling, kReady };
struct TemporarySlot {
  std::atomic<int> state{kFree};
  char path[4096];
};
TemporarySlot temporarySlots[16];

}  // namespace

std::string TemporaryStem(const std::string& folder, const std::string& name, bool kept) {
  return folder + "/" + TemporaryPrefix(name) + (kept ? std::string(kKeptMark) : "") +
         std::to_string(getpid()) + "-";
}

// Another running instance's file is left alone, and so is anything when the
// folder cannot be read.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::string prefix = TemporaryPrefix(name);
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const pid_t maker = MakerOf(entry->d_name, prefix);
    if (maker <= 0 || maker == self || !Gone(maker)) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

int TakeSignalSlot(const std::string& path) {
  if (path.size() >= sizeof temporarySlots[0].path) return -1;
  for (int i = 0; i < static_cast<int>(std::size(temporarySlots)); ++i) {
    TemporarySlot& slot = temporarySlots[i];
    int expected = kFree;
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    path.copy(slot.path, path.size());
    slot.path[path.size()] = '\0';
    slot.state.store(kReady, std::memory_order_release);
    return i;
  }
  return -1;
}

void FreeSignalSlot(int& slot) {
  if (slot >= 0) temporarySlots[slot].state.store(kFree, std::memory_order_release);
  slot = -1;
}

void RemoveTemporariesNow() {
  for (TemporarySlot& slot : temporarySlots)
    if (slot.state.load(std::memory_order_acquire) == kReady) unlink(slot.path);
}

std::vector<CutFile> CutFilesIn(const std::string& folder) {
  std::vector<CutFile> cut;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return cut;
  // Appended, not added to a literal: GCC 12 at -O3 takes the library's copy
  // in "." + std::string(kKeptMark) for an overlap (-Wrestrict), which it is
  // not.
  std::string mark = ".";
  mark += kKeptMark;
  while (const dirent* entry = readdir(dir)) {
    // .NAME.part-PID-N
    const std::string_view name = entry->d_name;
    const size_t at = name.rfind(mark);
    if (name[0] != '.' || at == std::string_view::npos || at < 2) continue;
    const pid_t maker = MakerOf(name.substr(at + mark.size()), "");
    if (maker <= 0 || maker == getpid() || !Gone(maker)) continue;
    cut.push_back({folder + "/" + std::string(name), std::string(name.substr(1, at - 1)),
                   static_cast<long>(maker)});
  }
  closedir(dir);
  return cut;
}

}  // namespace snake
