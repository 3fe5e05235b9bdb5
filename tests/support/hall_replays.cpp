#include "support/hall_replays.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace snake::testing {

std::string RecordGame() {
  std::ifstream in(std::string(SNAKE_SOURCE_DIR) + "/tests/hall/record-game.txt");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ExpectAnnsTable(const ReplayResult& result) {
  ASSERT_EQ(result.end, ReplayResult::End::Finished) << result.message;
  EXPECT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.records.size(), 650u);
  // The literal is in two pieces because A is a hex digit: in one piece the escape would take it
  // in. The 3 is the length of the name that follows.
  EXPECT_EQ(result.records.substr(0, 4),
            "\x03"
            "Ann");
  EXPECT_EQ(result.records[64], 1) << "used";
}

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "hall-child-XXXXXX").string();
  path_ = mkdtemp(pattern.data());
  // mkdtemp makes the folder for its owner alone (0700), which would keep the replays' user out.
  chmod(path_.c_str(), 0755);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

bool TemporaryFolder::Empty() const {
  return fs::is_empty(path_);
}

std::string TemporaryFolder::Program(const std::string& name, const std::string& body) const {
  const std::string path = path_ + "/" + name;
  // The stream is a temporary, closed at the end of this statement; Linux refuses to run a file
  // still open for writing. The imports serve the body, and Gate::Wait counts on fcntl.
  std::ofstream(path) << "#!/usr/bin/python3\nimport fcntl, os, signal, sys, time\n"
                      << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

Gate::Gate(const TemporaryFolder& folder) : path_(folder.Path() + "/gate") {
  std::ofstream(path_) << "";
  chmod(path_.c_str(), 0644);
  // A flock lock belongs to the open file, so a program that inherited this descriptor would keep
  // the gate shut after LetGo; O_CLOEXEC prevents that.
  fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

Gate::~Gate() {
  LetGo();
}

std::string Gate::Wait() const {
  return "fcntl.flock(open('" + path_ + "'), fcntl.LOCK_SH)\n";
}

void Gate::LetGo() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

ReplayLimits TestLimits() {
  ReplayLimits limits;
#if defined(__SANITIZE_ADDRESS__)
  limits.memoryBytes = 0;
#endif
  limits.wallSeconds = 120;
  return limits;
}

namespace {

// A file of /proc, whole; empty when it cannot be read, as when its process
// has just ended (a C++ stream would throw then).
std::string ReadProc(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
    std::istringstream in(ReadProc(task.path() / "children"));
    for (pid_t child; in >> child;) children.push_back(child);
  }
  return children;
}

std::vector<pid_t> ChildrenRunning(pid_t pid, const std::string& program) {
  std::vector<pid_t> running;
  for (pid_t child : ChildrenOf(pid)) {
    const std::string line = ReadProc("/proc/" + std::to_string(child) + "/cmdline");
    if (line.find(program) != std::string::npos) running.push_back(child);
  }
  return running;
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

bool Alive(pid_t pid) {
  const std::string stat = ReadProc("/proc/" + std::to_string(pid) + "/stat");
  // The name in brackets may itself hold brackets or spaces, so the last one counts: in "42 (a) b)
  // S" it is at 8 and the state at 10. An empty text gives npos, and the process counts as gone.
  const size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last look, for a condition that came true during the final sleep.
  return condition();
}

std::vector<std::string> ReplayFolders(const TemporaryFolder& runs) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& replays : fs::directory_iterator(runs.Path(), error)) {
    // Each launcher has the replays' folder of its own, in memory.
    std::vector<std::string> views = {replays.path().string()};
    for (pid_t launcher : ChildrenOf(getpid())) {
      // The root link in /proc leads into the launcher's own mounts. A name seen through two views
      // is listed twice.
      const std::string through =
          "/proc/" + std::to_string(launcher) + "/root" + replays.path().string();
      if (access(through.c_str(), R_OK) == 0) views.push_back(through);
    }
    for (const std::string& view : views)
      for (const fs::directory_entry& entry : fs::directory_iterator(view, error))
        names.push_back(entry.path().filename().string());
  }
  return names;
}

}  // namespace snake::testing
