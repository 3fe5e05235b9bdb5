/*
 * Finds and makes a player's folders for records and games, and looks after the games by their
 * names alone. FindPlayerFolders only works out paths; MakeFolder and GiveEmptyTable then create
 * what is missing, and all three explain a failure in `why`. A game's name starts with its time in
 * fields of fixed width, so plain text order is the order of time, and GamesBeyond and NewestGame
 * rest on that after IsGameName has dropped other files.
 */
#include "app/player_folders.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "files/recording.h"
#include "files/records_format.h"
#include "files/safe_write.h"

namespace snake {

namespace {

std::optional<std::string> Absolute(const VariableReader& variables, const char* name) {
  const char* value = variables(name);
  // A relative path counts as not set, since it would point somewhere else from each working
  // folder.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

bool AllDigits(const std::string& text, size_t from, size_t to) {
  // An empty range is no number, which refuses a name whose process is missing.
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// YYYY-MM-DDTHH-MM-SS-PID.txt, or YYYY-MM-DDTHH-MM-SS-PID.cut-PID.txt.
bool IsGameName(const std::string& name) {
  static constexpr char kShape[] = "dddd-dd-ddTdd-dd-dd-";
  // Twenty characters, the terminating zero left out.
  constexpr size_t kStamp = sizeof kShape - 1;
  const std::string ending = ".txt";
  if (name.size() <= kStamp + ending.size() ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
    return false;
  for (size_t i = 0; i < kStamp; ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kShape[i] == 'd' ? !digit : name[i] != kShape[i]) return false;
  }
  const size_t end = name.size() - ending.size();
  const size_t cut = name.find(".cut-", kStamp);
  if (cut == std::string::npos) return AllDigits(name, kStamp, end);
  // 5 is the length of .cut- and both sides of it must be digits.
  return AllDigits(name, kStamp, cut) && AllDigits(name, cut + 5, end);
}

// The names in a folder; none when it cannot be read.
std::vector<std::string> NamesOf(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

}  // namespace

std::optional<PlayerFolders> FindPlayerFolders(const VariableReader& variables, std::string& why) {
  const std::optional<std::string> home = Absolute(variables, "HOME");
  const std::optional<std::string> data = Absolute(variables, "XDG_DATA_HOME");
  const std::optional<std::string> state = Absolute(variables, "XDG_STATE_HOME");
  // HOME is needed only to stand in for a missing one of the two; with both set it may be absent.
  if ((!data || !state) && !home) {
    why = std::string("HOME is not set to an absolute folder, so there is no place for the ") +
          (!data ? "records" : "games") + " (nor is " +
          (!data ? "XDG_DATA_HOME" : "XDG_STATE_HOME") + "); set HOME and start again";
    return std::nullopt;
  }
  return PlayerFolders{data ? *data + "/snake" : *home + "/.local/share/snake",
                       state ? *state + "/snake/games" : *home + "/.local/state/snake/games"};
}

bool MakeFolder(const std::string& path, std::string& why) {
  // Makes each parent in turn: /a/b gives /a, then /a/b. Starting at 1 skips the root, and at npos
  // substr yields the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    // EEXIST is also given for a plain file, so the stat after the loop decides whether a folder
    // is really there.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos) break;
  }
  struct stat status;
  const bool there = stat(path.c_str(), &status) == 0;
  if (there && S_ISDIR(status.st_mode)) return true;
  why = "cannot make the folder " + path + ": " + std::strerror(there ? ENOTDIR : errno);
  return false;
}

bool GiveEmptyTable(const std::string& path, std::string& why) {
  struct stat status;
  // lstat does not follow links, so even a link to nothing counts as present and is left alone.
  if (lstat(path.c_str(), &status) == 0) return true;
  // EEXIST means that another process put a table there after the lstat, which serves as well.
  if (errno == ENOENT &&
      (WriteFileSafely(path, std::string(kRecordsBlockSize, '\0'), false) || errno == EEXIST))
    return true;
  why = "cannot give " + path + " an empty records table: " + std::strerror(errno);
  return false;
}

std::string GameFileName(const std::tm& started, long process) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &started);
  return std::string(stamp) + "-" + std::to_string(process) + ".txt";
}

std::vector<std::string> GamesBeyond(std::vector<std::string> names, size_t kept) {
  std::erase_if(names, [](const std::string& name) { return !IsGameName(name); });
  if (names.size() <= kept) return {};
  // Newest first, so what lies past `kept` is the oldest: with five games and `kept` 2, the last
  // three.
  std::sort(names.begin(), names.end(), std::greater<>());
  return {names.begin() + static_cast<long>(kept), names.end()};
}

void RemoveOldGames(const std::string& folder, size_t kept) {
  // A file that cannot be removed is passed over; a later call will list it again.
  for (const std::string& name : GamesBeyond(NamesOf(folder), kept))
    unlink((folder + "/" + name).c_str());
}

std::optional<std::string> NewestGame(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& name) { return !IsGameName(name); });
  if (names.empty()) return std::nullopt;
  return *std::max_element(names.begin(), names.end());
}

std::optional<std::string> NewestGameIn(const std::string& folder) {
  const std::optional<std::string> newest = NewestGame(NamesOf(folder));
  if (!newest) return std::nullopt;
  return folder + "/" + *newest;
}

}  // namespace snake
