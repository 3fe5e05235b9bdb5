#include "app/player_folders.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "files/file_kind.h"
#include "files/records_format.h"
#include "files/safe_write.h"

namespace snake {

namespace {

std::optional<std::string> Absolute(const VariableReader& variables, const char* name) {
  const char* value = variables(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<PlayerFolders> FindPlayerFolders(const VariableReader& variables, std::string& why) {
  const std::optional<std::string> home = Absolute(variables, "HOME");
  const std::optional<std::string> data = Absolute(variables, "XDG_DATA_HOME");
  const std::optional<std::string> state = Absolute(variables, "XDG_STATE_HOME");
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
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      why = "cannot make the folder " + folder + ": " + std::strerror(errno);
      return false;
    }
    if (const std::optional<std::string> wrong = WrongKind(folder, Wanted::Folder)) {
      why = "cannot make the folder " + path + ": " + (folder == path ? "it" : folder) + " is " +
            *wrong;
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

bool GiveEmptyTable(const std::string& path, std::string& why) {
  struct stat status;
  if (lstat(path.c_str(), &status) == 0) return true;
  if (errno == ENOENT &&
      (WriteFileSafely(path, std::string(kRecordsBlockSize, '\0'), false) || errno == EEXIST))
    return true;
  why = "cannot give " + path + " an empty records table: " + std::strerror(errno);
  return false;
}

}  // namespace snake
