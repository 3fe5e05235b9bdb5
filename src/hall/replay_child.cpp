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
#include <optional>
#include <utility>
#include <vector>

#include "files/records_format.h"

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

// snake-replay's command line for a replay in `dir`, and where the picture
// it is asked for will be (empty when none is).
struct ReplayCommand {
  std::vector<std::string> arguments;
  std::string picturePath;
};

ReplayCommand CommandFor(const std::string& program, const ReplayRequest& request,
                         const std::string& dir) {
  ReplayCommand command{{program, "--dir", "run"}, ""};
  if (request.picture == ReplayRequest::Picture::Animation) {
    command.arguments.insert(command.arguments.end(), {"--gif", "movie.gif"});
    if (request.animationSeconds > 0)
      command.arguments.insert(command.arguments.end(),
                               {"--gif-last", std::to_string(request.animationSeconds)});
    if (request.animationBytes > 0)
      command.arguments.insert(command.arguments.end(),
                               {"--gif-limit", std::to_string(request.animationBytes)});
    command.picturePath = dir + "/movie.gif";
  } else if (request.picture == ReplayRequest::Picture::Final) {
    command.arguments.insert(command.arguments.end(), {"--final", "final.png"});
    command.picturePath = dir + "/final.png";
  }
  command.arguments.push_back("-");
  return command;
}

// The arguments as execve takes them, pointing into `arguments`.
std::vector<char*> ArgvOf(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// Standard error through a pipe; the script through a socket, whose sends
// never raise SIGPIPE when the replay ends before it has read them all. The
// first of each pair is the server's end, the second the child's.
struct Channels {
  int errors[2] = {-1, -1};
  int input[2] = {-1, -1};
};

// False, with the reason, when they cannot be made; then none is open.
bool OpenChannels(Channels& channels, std::string& failure) {
  if (pipe2(channels.errors, O_CLOEXEC) != 0) {
    failure = std::string("no pipe for the replay: ") + std::strerror(errno);
    return false;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channels.input) != 0) {
    failure = std::string("no socket for the replay: ") + std::strerror(errno);
    close(channels.errors[0]);
    close(channels.errors[1]);
    return false;
  }
  return true;
}

// What the child needs to become the replay, all of it made before the fork.
struct ChildSetup {
  pid_t parent;
  const Channels& channels;
  const std::string& dir;
  int userNamespace;
  int networkNamespace;
  const ReplayLimits& limits;
  std::vector<char*>& argv;
};

// The child, between fork and exec: only system calls from here on.
[[noreturn]] void BecomeReplay(const ChildSetup& setup) {
  // A server that dies takes its replays with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != setup.parent) _exit(kCannotStart);
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(setup.channels.input[1], STDIN_FILENO) < 0 ||
      dup2(null, STDOUT_FILENO) < 0 || dup2(setup.channels.errors[1], STDERR_FILENO) < 0 ||
      chdir(setup.dir.c_str()) != 0)
    _exit(kCannotStart);
  shutdown(STDIN_FILENO, SHUT_WR);
  if (setup.userNamespace >= 0 && setns(setup.userNamespace, CLONE_NEWUSER) != 0)
    _exit(kCannotStart);
  if (setup.networkNamespace >= 0 && setns(setup.networkNamespace, CLONE_NEWNET) != 0)
    _exit(kCannotStart);
  close_range(3, ~0U, 0);
  const auto cpu = static_cast<rlim_t>(setup.limits.cpuSeconds);
  Limit(RLIMIT_CPU, cpu, cpu + 1);
  if (setup.limits.memoryBytes != 0)
    Limit(RLIMIT_AS, setup.limits.memoryBytes, setup.limits.memoryBytes);
  Limit(RLIMIT_FSIZE, setup.limits.fileBytes, setup.limits.fileBytes);
  Limit(RLIMIT_CORE, 0, 0);
  Limit(RLIMIT_NPROC, 0, 0);
  execve(setup.argv[0], setup.argv.data(), environ);
  _exit(kCannotStart);
}

// The script, sent as the replay reads it, without blocking: the server reads
// what the replay says meanwhile.
class ScriptSender {
 public:
  ScriptSender(int socket, const std::string& script) : socket_(socket), script_(script) {
    shutdown(socket_, SHUT_RD);
    fcntl(socket_, F_SETFL, O_NONBLOCK);
    if (script_.empty()) Stop();
  }
  ~ScriptSender() { Stop(); }
  ScriptSender(const ScriptSender&) = delete;
  ScriptSender& operator=(const ScriptSender&) = delete;

  // The socket to wait on, -1 once the script is sent or cannot be.
  int Socket() const { return socket_; }
  void SendMore() {
    const ssize_t n = send(socket_, script_.data() + sent_, script_.size() - sent_, MSG_NOSIGNAL);
    if (n > 0) sent_ += static_cast<size_t>(n);
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent_ == script_.size()) Stop();
  }
  void Stop() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }

 private:
  int socket_;
  const std::string& script_;
  size_t sent_ = 0;
};

// How the replay's process went, as the server watched it.
struct ChildEnd {
  bool exited = false;
  bool timedOut = false;
  bool errorsOpen = true;  // its standard error not yet at its end
  int status = 0;          // from waitpid
  std::string said;        // its standard error, up to kMessageBytes
};

// Reads what the replay says; at the pipe's end, the child's end stands for
// the end of the child when there is no process descriptor.
void ReadWhatItSays(int errors, bool noProcess, ChildEnd& end) {
  char buffer[4096];
  const ssize_t n = read(errors, buffer, sizeof buffer);
  if (n > 0 && end.said.size() < kMessageBytes) end.said.append(buffer, static_cast<size_t>(n));
  if (n == 0) {
    end.errorsOpen = false;
    if (noProcess) end.exited = true;
  }
}

// Feeds the script and keeps what the replay says, until the child ends (its
// process descriptor says so) or the deadline passes.
void Converse(int process, int errors, ScriptSender& sender, int wallSeconds, ChildEnd& end) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds);
  while (!end.exited) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      end.timedOut = true;
      return;
    }
    pollfd watched[3] = {{process, POLLIN, 0},
                         {end.errorsOpen ? errors : -1, POLLIN, 0},
                         {sender.Socket(), POLLOUT, 0}};
    const int ready = poll(watched, 3, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return;
    if (sender.Socket() >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP)))
      sender.SendMore();
    if (end.errorsOpen && (watched[1].revents & (POLLIN | POLLHUP)))
      ReadWhatItSays(errors, process < 0, end);
    if (process >= 0 && (watched[0].revents & POLLIN)) end.exited = true;
  }
}

// Runs the replay's side of the conversation to the child's end, which comes
// by a kill when it has not come by itself.
ChildEnd AwaitChild(pid_t child, const Channels& channels, const std::string& script,
                    int wallSeconds) {
  close(channels.errors[1]);
  close(channels.input[1]);
  const int errors = channels.errors[0];
  ScriptSender sender(channels.input[0], script);
  // The child's end is watched through a process file descriptor, beside its
  // standard error, until the deadline.
  const int process = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ChildEnd end;
  Converse(process, errors, sender, wallSeconds, end);
  sender.Stop();
  if (!end.exited) kill(child, SIGKILL);
  while (waitpid(child, &end.status, 0) < 0 && errno == EINTR) {
  }
  if (process >= 0) close(process);
  if (end.errorsOpen) {
    // Whatever is left in the pipe after the child's end.
    fcntl(errors, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while (end.said.size() < kMessageBytes && (n = read(errors, buffer, sizeof buffer)) > 0)
      end.said.append(buffer, static_cast<size_t>(n));
  }
  close(errors);
  return end;
}

// The exit code of a child that exited; -1 for one that did not.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The answer for a replay that did not finish: too long, killed, refused, or
// unable to start or to write its files. Nothing when it finished.
std::optional<ReplayResult> Unfinished(const ChildEnd& end, const ReplayLimits& limits,
                                       const std::string& program) {
  if (end.timedOut)
    return Ended("the replay ran longer than " + std::to_string(limits.wallSeconds) +
                 " seconds and was ended");
  if (WIFSIGNALED(end.status)) {
    const int signal = WTERMSIG(end.status);
    if (signal == SIGXCPU)
      return Ended("the replay was ended by signal " + std::to_string(signal) + " (" +
                   strsignal(signal) + ") after " + std::to_string(limits.cpuSeconds) +
                   " seconds of CPU time");
    return Ended("the replay was ended by signal " + std::to_string(signal) + " (" +
                 strsignal(signal) + ")");
  }
  const int code = ExitCodeOf(end.status);
  if (code == EX_USAGE) {
    ReplayResult result;
    result.end = ReplayResult::End::Refused;
    result.exitCode = code;
    result.message = FirstLine(end.said);
    return result;
  }
  if (code == kCannotStart) return Ended("snake-replay could not be started: " + program);
  if (code == EX_IOERR)
    return Ended("the replay could not write its files: " + FirstLine(end.said));
  return std::nullopt;
}

// A replay that finished with `code`: the table it left, and the picture when
// one was asked for.
ReplayResult Finished(int code, const std::string& dir, const std::string& picturePath) {
  ReplayResult result;
  result.end = ReplayResult::End::Finished;
  result.exitCode = code;
  result.records = ReadWhole(dir + "/run/" + kRecordsFile);
  if (result.records.size() < kRecordsBlockSize) return Ended("the replay left no records table");
  result.records.resize(kRecordsBlockSize);
  if (!picturePath.empty()) {
    result.picture = ReadWhole(picturePath);
    if (result.picture.empty()) return Ended("the replay made no picture");
  }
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

  ReplayCommand command = CommandFor(program_, request, dir);
  std::vector<char*> argv = ArgvOf(command.arguments);
  Channels channels;
  std::string failure;
  if (!OpenChannels(channels, failure)) return Ended(failure);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    for (int fd : {channels.errors[0], channels.errors[1], channels.input[0], channels.input[1]})
      close(fd);
    return Ended(std::string("the replay cannot be started: ") + std::strerror(errno));
  }
  if (child == 0)
    BecomeReplay({parent, channels, dir, userNamespace_, networkNamespace_, limits_, argv});

  const ChildEnd end = AwaitChild(child, channels, request.script, limits_.wallSeconds);
  if (std::optional<ReplayResult> unfinished = Unfinished(end, limits_, program_))
    return *std::move(unfinished);
  return Finished(ExitCodeOf(end.status), dir, command.picturePath);
}

}  // namespace snake
