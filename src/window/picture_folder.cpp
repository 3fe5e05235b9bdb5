/*
 * Asks a helper process for a folder, checks the reply against the file system, and builds file
 * names in the result. AskPicturesFolder returns the tool's text unchecked; ChoosePictureFolder
 * does the checking and falls back step by step to ".". The functions share no state, so each
 * result is passed on as an argument.
 */
#include "window/picture_folder.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace snake {

namespace {

bool IsFolder(const std::string& path) {
  struct stat status;
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> AskPicturesFolder() {
  int channel[2];
  // Close-on-exec drops both pipe ends in the tool; the copy that dup2 puts on its standard output
  // stays open.
  if (pipe2(channel, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawnattr_init(&attributes);
  // The window blocks its stop signals for a thread of their own; the tool
  // must not inherit that.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char tool[] = "xdg-user-dir";
  char which[] = "PICTURES";
  char* arguments[] = {tool, which, nullptr};
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, tool, &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Must come before the reading: while this process holds a write end, read never reports the end
  // of the output.
  close(channel[1]);

  std::string answer;
  if (spawned == 0) {
    char buffer[512];
    ssize_t n;
    // Output past the limit is still read, only dropped, so the tool can't block on a full pipe.
    // The last append may overshoot: 4095 + 512 = 4607 bytes at most.
    while ((n = read(channel[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0 && answer.size() < 4096) answer.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty()) return std::nullopt;
  return answer;
}

std::string ChoosePictureFolder(const std::optional<std::string>& answer, const char* home) {
  const std::string homeFolder = home ? WithoutTrailingSlashes(home) : "";
  // Both sides are stripped, so "/home/u/" equals "/home/u".
  if (answer && WithoutTrailingSlashes(*answer) != homeFolder && IsFolder(*answer))
    return WithoutTrailingSlashes(*answer);
  if (!homeFolder.empty() && IsFolder(homeFolder + "/Pictures")) return homeFolder + "/Pictures";
  return ".";
}

std::string ScreenshotName(const std::string& folder, int number) {
  char name[32];
  // Four digits are a minimum: 7 gives snake-0007.png, 12345 gives snake-12345.png.
  std::snprintf(name, sizeof name, "snake-%04d.png", number);
  return folder == "." ? std::string(name) : folder + "/" + name;
}

}  // namespace snake
