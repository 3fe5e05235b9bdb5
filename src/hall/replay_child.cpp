#include "hall/replay_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "files/records_format.h"

namespace snake {

namespace {

// What a replay says on standard error is kept up to this much.
constexpr size_t kMessageBytes = 64 * 1024;
// How long a replay that was killed may take to be reported ended; past it,
// the launcher is taken for gone.
constexpr int kEndSeconds = 30;

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

ReplayResult Ended(std::string message) {
  ReplayResult result;
  result.end = ReplayResult::End::Ended;
  result.message = std::move(message);
  return result;
}

std::optional<ReplayUser> UserFor(const std::string& asked) {
  std::optional<ReplayUser> user;
  std::string refusal;
  if (!ChooseReplayUser(asked, geteuid(), user, refusal)) throw ReplayUserRefused(refusal);
  return user;
}

// snake-replay's arguments for a replay in its folder, and where the picture
// it is asked for will be (empty when none is), both from the folder.
struct ReplayCommand {
  std::vector<std::string> arguments;
  std::string picture;
};

ReplayCommand CommandFor(const ReplayRequest& request) {
  ReplayCommand command{{"--dir", "run"}, ""};
  if (request.picture == ReplayRequest::Picture::Animation) {
    command.arguments.insert(command.arguments.end(), {"--gif", "movie.gif"});
    if (request.animationSeconds > 0)
      command.arguments.insert(command.arguments.end(),
                               {"--gif-last", std::to_string(request.animationSeconds)});
    if (request.animationBytes > 0)
      command.arguments.insert(command.arguments.end(),
                               {"--gif-limit", std::to_string(request.animationBytes)});
    command.picture = "movie.gif";
  } else if (request.picture == ReplayRequest::Picture::Final) {
    command.arguments.insert(command.arguments.end(), {"--final", "final.png"});
    command.picture = "final.png";
  }
  command.arguments.push_back("-");
  return command;
}

// A descriptor closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Standard error through a pipe; the script through a socket, whose sends
// never raise SIGPIPE when the replay ends before it has read them all. The
// server's ends, and the replay's until the launcher has them.
struct Channels {
  Fd errors, input;
  Fd replayErrors, replayInput;
};

// False, with the reason, when they cannot be made.
bool Open(Channels& channels, std::string& failure) {
  int errors[2], input[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    failure = std::string("no pipe for the replay: ") + std::strerror(errno);
    return false;
  }
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    failure = std::string("no socket for the replay: ") + std::strerror(errno);
    close(errors[0]);
    close(errors[1]);
    return false;
  }
  channels.errors.Reset(errors[0]);
  channels.replayErrors.Reset(errors[1]);
  channels.input.Reset(input[0]);
  channels.replayInput.Reset(input[1]);
  return true;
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
  ScriptSender(const ScriptSender&) = delete;
  ScriptSender& operator=(const ScriptSender&) = delete;

  // The socket to wait on, -1 once the script is sent or cannot be.
  int Socket() const { return socket_; }
  void SendMore() {
    const ssize_t n = send(socket_, script_.data() + sent_, script_.size() - sent_, MSG_NOSIGNAL);
    if (n > 0) sent_ += static_cast<size_t>(n);
    if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent_ == script_.size()) Stop();
  }
  // The end of the script: the replay reads the end of its input.
  void Stop() {
    if (socket_ >= 0) shutdown(socket_, SHUT_WR);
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
  bool launcherGone = false;  // the launcher went before it told the end
  bool errorsOpen = true;     // its standard error not yet at its end
  int status = 0;             // from waitpid
  std::string said;           // its standard error, up to kMessageBytes
};

void ReadWhatItSays(int errors, ChildEnd& end) {
  char buffer[4096];
  const ssize_t n = read(errors, buffer, sizeof buffer);
  if (n > 0 && end.said.size() < kMessageBytes) end.said.append(buffer, static_cast<size_t>(n));
  if (n == 0) end.errorsOpen = false;
}

// The launcher's word on the control socket: the replay's end, or the
// launcher's own when the socket closes without one.
void ReadTheEnd(int control, ChildEnd& end) {
  LaunchReply reply;
  const ssize_t n = recv(control, &reply, sizeof reply, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  end.exited = true;
  if (n == static_cast<ssize_t>(sizeof reply) && reply.kind == LaunchReply::Kind::Ended)
    end.status = reply.value;
  else
    end.launcherGone = true;
}

void Kill(const LaunchedReplay& replay) {
  syscall(SYS_pidfd_send_signal, replay.PidFd(), SIGKILL, nullptr, 0);
}

// Feeds the script and keeps what the replay says until the launcher tells
// its end. At the deadline the replay is killed, and its end still awaited.
void Converse(const LaunchedReplay& replay, int errors, ScriptSender& sender, int wallSeconds,
              ChildEnd& end) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::seconds(wallSeconds);
  while (!end.exited) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      if (end.timedOut) {
        end.exited = end.launcherGone = true;
        return;
      }
      end.timedOut = true;
      Kill(replay);
      deadline = Clock::now() + std::chrono::seconds(kEndSeconds);
      continue;
    }
    pollfd watched[3] = {{replay.Control(), POLLIN, 0},
                         {end.errorsOpen ? errors : -1, POLLIN, 0},
                         {sender.Socket(), POLLOUT, 0}};
    const int ready = poll(watched, 3, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (ready < 0 && errno != EINTR) {
      // Nothing can be watched: the replay's end cannot be known.
      Kill(replay);
      end.exited = end.launcherGone = true;
      return;
    }
    if (sender.Socket() >= 0 && (watched[2].revents & (POLLOUT | POLLERR | POLLHUP)))
      sender.SendMore();
    if (end.errorsOpen && (watched[1].revents & (POLLIN | POLLHUP))) ReadWhatItSays(errors, end);
    if (watched[0].revents) ReadTheEnd(replay.Control(), end);
  }
}

// A replay whose launcher went is killed with it; it is waited for, so that
// its folder is removed after it, not while it still writes there.
void AwaitTheEndOf(const LaunchedReplay& replay) {
  Kill(replay);
  pollfd watched{replay.PidFd(), POLLIN, 0};
  while (poll(&watched, 1, kEndSeconds * 1000) < 0 && errno == EINTR) {
  }
}

// Runs the replay's side of the conversation to the child's end, which comes
// by a kill when it has not come by itself.
ChildEnd AwaitChild(const LaunchedReplay& replay, Channels& channels, const std::string& script,
                    int wallSeconds) {
  ScriptSender sender(channels.input.Get(), script);
  ChildEnd end;
  Converse(replay, channels.errors.Get(), sender, wallSeconds, end);
  sender.Stop();
  if (end.launcherGone) AwaitTheEndOf(replay);
  if (end.errorsOpen) {
    // Whatever is left in the pipe after the child's end.
    fcntl(channels.errors.Get(), F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while (end.said.size() < kMessageBytes &&
           (n = read(channels.errors.Get(), buffer, sizeof buffer)) > 0)
      end.said.append(buffer, static_cast<size_t>(n));
  }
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
  if (code == kReplayCannotStart)
    return Ended(end.said.empty() ? "snake-replay could not be started: " + program
                                  : FirstLine(end.said));
  if (code == EX_IOERR)
    return Ended("the replay could not write its files: " + FirstLine(end.said));
  return std::nullopt;
}

// A replay that finished with `code`: the table it left, and the picture when
// one was asked for, each only as a file of the replay's own.
ReplayResult Finished(int code, const RunFolder& folder, const std::string& picture,
                      const ReplayLimits& limits) {
  ReplayResult result;
  result.end = ReplayResult::End::Finished;
  result.exitCode = code;
  const std::optional<std::string> records =
      folder.Kept(std::string("run/") + kRecordsFile, kRecordsBlockSize);
  if (!records || records->size() < kRecordsBlockSize)
    return Ended("the replay left no records table");
  result.records = *records;
  if (!picture.empty()) {
    result.picture = folder.Kept(picture, limits.fileBytes).value_or("");
    if (result.picture.empty()) return Ended("the replay made no picture");
  }
  return result;
}

}  // namespace

ReplayChild::ReplayChild(std::string replayProgram, ReplayLimits limits,
                         const std::string& temporaryRoot, const std::string& replayUser,
                         int replaysAtOnce)
    : program_(std::move(replayProgram)),
      limits_(limits),
      user_(UserFor(replayUser)),
      folder_(temporaryRoot),
      launcher_({program_, folder_.Path(), limits_, user_,
                 (std::max(replaysAtOnce, 1) + kWorkersPerLauncher - 1) / kWorkersPerLauncher}) {
  if (Isolation() == NetworkIsolation::None)
    std::fprintf(stderr,
                 "snake-hall: the kernel gives no network namespace here; replays run with "
                 "the network\n");
  if (!WritesConfined())
    std::fprintf(stderr,
                 "snake-hall: the kernel gives no mount namespace here; replays may write "
                 "wherever their user may\n");
}

std::optional<ReplayResult> ReplayChild::RunOnce(const ReplayRequest& request,
                                                 uint64_t& launcherNumber) const {
  std::string failure;
  const std::shared_ptr<const LauncherProcess> launcher = launcher_.Current(failure);
  if (!launcher) return Ended(failure);
  launcherNumber = launcher->Number();
  const RunFolder folder(launcher->Folder(), folder_.Path(), user_);
  if (!folder.Failure().empty()) return Ended(folder.Failure());
  const ReplayCommand command = CommandFor(request);
  Channels channels;
  if (!Open(channels, failure)) return Ended(failure);
  LaunchedReplay replay;
  const ReplayLauncher::Outcome outcome = ReplayLauncher::Launch(
      *launcher, folder.Path(), command.arguments, channels.replayInput.Get(),
      channels.replayErrors.Get(), replay, failure);
  // The replay holds its own ends now: the server reads the end of its
  // errors when the replay's process ends.
  channels.replayInput.Close();
  channels.replayErrors.Close();
  if (outcome == ReplayLauncher::Outcome::LauncherGone) return std::nullopt;
  if (outcome == ReplayLauncher::Outcome::Failed) return Ended(failure);

  const ChildEnd end = AwaitChild(replay, channels, request.script, limits_.wallSeconds);
  if (end.launcherGone) return std::nullopt;
  if (std::optional<ReplayResult> unfinished = Unfinished(end, limits_, program_))
    return *std::move(unfinished);
  return Finished(ExitCodeOf(end.status), folder, command.picture, limits_);
}

ReplayResult ReplayChild::Run(const ReplayRequest& request) const {
  // A launcher that goes takes its replays with it; it is replaced, and the
  // game replayed again, once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint64_t launcher = 0;
    if (std::optional<ReplayResult> result = RunOnce(request, launcher)) return *std::move(result);
    launcher_.ReplaceAfter(launcher);
  }
  return Ended("the replays' launcher ended twice while this game was replayed");
}

}  // namespace snake
