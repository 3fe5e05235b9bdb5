#include "hall/replay_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern char** environ;

namespace snake {

namespace {

// What a replay says on standard error is kept up to this much.
constexpr size_t kMessageBytes = 64 * 1024;
constexpr int kCannotStart = 127;

// Written in the child between fork and exec, where only system calls are
// safe: every string is made before the fork.
bool WriteAll(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool whole = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return whole;
}

struct IdentityMaps {
  std::string uid, gid;
};

IdentityMaps MapsOfSelf() {
  return {std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1\n",
          std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1\n"};
}

// A user namespace of its own lets an ordinary user have a network namespace
// too; its one user is the user outside, so that the replay's files are made
// as they would be without it.
bool Isolate(NetworkIsolation isolation, const IdentityMaps& maps) {
  switch (isolation) {
    case NetworkIsolation::None:
      return true;
    case NetworkIsolation::Namespace:
      return unshare(CLONE_NEWNET) == 0;
    case NetworkIsolation::UserAndNetworkNamespace:
      return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 &&
             WriteAll("/proc/self/setgroups", "deny") && WriteAll("/proc/self/uid_map", maps.uid) &&
             WriteAll("/proc/self/gid_map", maps.gid);
  }
  return false;
}

// The namespaces every replay joins, made once by a child that lives only
// until they are open here: a namespace of its own for each replay would cost
// more than a short game's whole replay.
NetworkIsolation MakeNamespaces(int& userNamespace, int& networkNamespace) {
  const IdentityMaps maps = MapsOfSelf();
  for (NetworkIsolation isolation :
       {NetworkIsolation::Namespace, NetworkIsolation::UserAndNetworkNamespace}) {
    int ready[2], hold[2];
    if (pipe2(ready, O_CLOEXEC) != 0) break;
    if (pipe2(hold, O_CLOEXEC) != 0) {
      close(ready[0]);
      close(ready[1]);
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      close(hold[1]);
      char made = Isolate(isolation, maps) ? 1 : 0;
      if (write(ready[1], &made, 1) == 1) (void)!read(hold[0], &made, 1);
      _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char made = 0;
    if (child > 0 && read(ready[0], &made, 1) == 1 && made == 1) {
      const std::string base = "/proc/" + std::to_string(child) + "/ns/";
      networkNamespace = open((base + "net").c_str(), O_RDONLY | O_CLOEXEC);
      if (isolation == NetworkIsolation::UserAndNetworkNamespace)
        userNamespace = open((base + "user").c_str(), O_RDONLY | O_CLOEXEC);
    }
    close(hold[1]);
    close(ready[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    const bool open =
        networkNamespace >= 0 && (isolation == NetworkIsolation::Namespace || userNamespace >= 0);
    if (made == 1 && open) return isolation;
    if (networkNamespace >= 0) close(networkNamespace);
    if (userNamespace >= 0) close(userNamespace);
    networkNamespace = userNamespace = -1;
  }
  return NetworkIsolation::None;
}

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  setrlimit(resource, &limit);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A fresh folder, removed with everything in it when the replay is over.
class RunFolder {
 public:
  explicit RunFolder(const std::string& root) {
    std::string pattern = root + "/snake-hall-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

ReplayResult Ended(std::string message) {
  ReplayResult result;
  result.end = ReplayResult::End::Ended;
  result.message = std::move(message);
  return result;
}

}  // namespace

ReplayChild::ReplayChild(std::string replayProgram, ReplayLimits limits, std::string temporaryRoot)
    : program_(std::move(replayProgram)), limits_(limits), root_(std::move(temporaryRoot)) {
  isolation_ = MakeNamespaces(userNamespace_, networkNamespace_);
  if (isolation_ == NetworkIsolation::None)
    std::fprintf(stderr,
                 "snake-hall: the kernel gives no network namespace here; replays run with "
                 "the network\n");
}

ReplayChild::~ReplayChild() {
  if (networkNamespace_ >= 0) close(networkNamespace_);
  if (userNamespace_ >= 0) close(userNamespace_);
}

ReplayResult ReplayChild::Run(const ReplayRequest& request) const {
  RunFolder folder(root_);
  if (folder.Path().empty())
    return Ended(std::string("no folder for the replay: ") + std::strerror(errno));
  const std::string& dir = folder.Path();
  // The game's folder is empty: snake-replay writes the recording's table
  // into it. The pictures lie beside it; the script comes on standard input.
  if (mkdir((dir + "/run").c_str(), 0700) != 0)
    return Ended(std::string("the replay's folder cannot be made: ") + std::strerror(errno));

  std::vector<std::string> arguments{program_, "--dir", "run"};
  std::string picturePath;
  if (request.picture == ReplayRequest::Picture::Animation) {
    arguments.insert(arguments.end(), {"--gif", "movie.gif"});
    picturePath = dir + "/movie.gif";
  } else if (request.picture == ReplayRequest::Picture::Final) {
    arguments.insert(arguments.end(), {"--final", "final.png"});
    picturePath = dir + "/final.png";
  }
  arguments.push_back("-");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Standard error through a pipe; the script through a socket, whose sends
  // never raise SIGPIPE when the replay ends before it has read them all.
  int channel[2], input[2];
  if (pipe2(channel, O_CLOEXEC) != 0)
    return Ended(std::string("no pipe for the replay: ") + std::strerror(errno));
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    close(channel[0]);
    close(channel[1]);
    return Ended(std::string("no socket for the replay: ") + std::strerror(errno));
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    for (int fd : {channel[0], channel[1], input[0], input[1]}) close(fd);
    return Ended(std::string("the replay cannot be started: ") + std::strerror(errno));
  }
  if (child == 0) {
    // A server that dies takes its replays with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(kCannotStart);
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(input[1], STDIN_FILENO) < 0 || dup2(null, STDOUT_FILENO) < 0 ||
        dup2(channel[1], STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0)
      _exit(kCannotStart);
    shutdown(STDIN_FILENO, SHUT_WR);
    if (userNamespace_ >= 0 && setns(userNamespace_, CLONE_NEWUSER) != 0) _exit(kCannotStart);
    if (networkNamespace_ >= 0 && setns(networkNamespace_, CLONE_NEWNET) != 0) _exit(kCannotStart);
    close_range(3, ~0U, 0);
    const auto cpu = static_cast<rlim_t>(limits_.cpuSeconds);
    Limit(RLIMIT_CPU, cpu, cpu + 1);
    if (limits_.memoryBytes != 0) Limit(RLIMIT_AS, limits_.memoryBytes, limits_.memoryBytes);
    Limit(RLIMIT_FSIZE, limits_.fileBytes, limits_.fileBytes);
    Limit(RLIMIT_CORE, 0, 0);
    Limit(RLIMIT_NPROC, 0, 0);
    execve(argv[0], argv.data(), environ);
    _exit(kCannotStart);
  }
  close(channel[1]);
  close(input[1]);
  shutdown(input[0], SHUT_RD);
  fcntl(input[0], F_SETFL, O_NONBLOCK);
  int sending = input[0];
  size_t sent = 0;
  auto stopSending = [&] {
    if (sending >= 0) close(sending);
    sending = -1;
  };
  if (request.script.empty()) stopSending();

  // The child's end is watched through a process file descriptor, beside its
  // standard error, until the deadline.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(limits_.wallSeconds);
  std::string said;
  bool pipeOpen = true, exited = false, timedOut = false;
  while (!exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd watched[3] = {
        {process, POLLIN, 0}, {pipeOpen ? channel[0] : -1, POLLIN, 0}, {sending, POLLOUT, 0}};
    // Without a process descriptor the pipe's end stands for the child's.
    const int ready = poll(watched, 3, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (sending >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n =
          send(sending, request.script.data() + sent, request.script.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == request.script.size())
        stopSending();
    }
    if (pipeOpen && (watched[1].revents & (POLLIN | POLLHUP))) {
      char buffer[4096];
      const ssize_t n = read(channel[0], buffer, sizeof buffer);
      if (n > 0 && said.size() < kMessageBytes) said.append(buffer, static_cast<size_t>(n));
      if (n == 0) {
        pipeOpen = false;
        if (process < 0) exited = true;
      }
    }
    if (process >= 0 && (watched[0].revents & POLLIN)) exited = true;
  }
  stopSending();
  if (!exited) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (process >= 0) close(process);
  if (pipeOpen) {
    // Whatever is left in the pipe after the child's end.
    fcntl(channel[0], F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while (said.size() < kMessageBytes && (n = read(channel[0], buffer, sizeof buffer)) > 0)
      said.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);

  if (timedOut)
    return Ended("the replay ran longer than " + std::to_string(limits_.wallSeconds) +
                 " seconds and was ended");
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU)
      return Ended("the replay was ended by signal " + std::to_string(signal) + " (" +
                   strsignal(signal) + ") after " + std::to_string(limits_.cpuSeconds) +
                   " seconds of CPU time");
    return Ended("the replay was ended by signal " + std::to_string(signal) + " (" +
                 strsignal(signal) + ")");
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (code == EX_USAGE) {
    ReplayResult result;
    result.end = ReplayResult::End::Refused;
    result.exitCode = code;
    result.message = FirstLine(said);
    return result;
  }
  if (code == kCannotStart) return Ended("snake-replay could not be started: " + program_);
  if (code == EX_IOERR) return Ended("the replay could not write its files: " + FirstLine(said));

  ReplayResult result;
  result.end = ReplayResult::End::Finished;
  result.exitCode = code;
  result.records = ReadWhole(dir + "/run/records.txt");
  if (result.records.size() < kRecordsBlockSize) return Ended("the replay left no records table");
  result.records.resize(kRecordsBlockSize);
  if (!picturePath.empty()) {
    result.picture = ReadWhole(picturePath);
    if (result.picture.empty()) return Ended("the replay made no picture");
  }
  return result;
}

}  // namespace snake
