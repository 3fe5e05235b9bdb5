/*
 * Forks launcher processes and speaks with them over Unix packet sockets, passing descriptors
 * along with the messages. Start forks a launcher and waits for its hello, which must carry the
 * replays' folder as an open descriptor. A caller takes a launcher from Current, hands it to
 * Launch, and on LauncherGone reports its number to ReplaceAfter. Each place has its own mutex,
 * held while its launcher is started or replaced, whereas Launch takes no lock and relies on the
 * caller's shared pointer to keep the socket open.
 */
#include "hall/replay_launcher.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hall/launcher_process.h"

namespace snake {

namespace {

// How long the server waits for a launcher that should answer at once: at
// its start, to take a request, to start a replay. Past it, the launcher is
// taken for gone.
constexpr int kAnswerMilliseconds = 30000;

// A hangup or an error on the descriptor counts as ready too, so the sendmsg or recvmsg that
// follows is what finds the other end gone.
bool WaitFor(int fd, short events, int milliseconds) {
  pollfd watched{fd, events, 0};
  for (;;) {
    const int ready = poll(&watched, 1, milliseconds);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// What a replay inherits of the server's environment: nothing, which may
// hold the database's password, but the sanitizers' settings of a sanitized
// build, without the leak check, which needs a process of its own.
std::vector<std::string> ReplayEnvironment() {
  std::vector<std::string> environment;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) {
      std::string setting = std::string(name) + "=" + value;
      // The sanitizers let the last setting win, so this overrides an earlier one:
      // abort_on_error=1 becomes abort_on_error=1:detect_leaks=0.
      if (std::strcmp(name, "UBSAN_OPTIONS") != 0) setting += ":detect_leaks=0";
      environment.push_back(setting);
    }
  return environment;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  return "exit code " + std::to_string(WEXITSTATUS(status));
}

std::string WhyNoHello(const LauncherHello& hello, const LauncherSettings& settings) {
  const std::string reason = std::strerror(hello.error);
  const std::string user = settings.user ? settings.user->name : "";
  switch (hello.failure) {
    case LauncherFailure::CannotBecomeUser:
      return "the replays cannot run as the user " + user + ": " + reason;
    case LauncherFailure::CannotEnterFolder:
      return "the user " + user + " cannot enter " + settings.folder +
             ", where the replays run: " + reason + " (--temporary DIR)";
    case LauncherFailure::CannotRunProgram:
      return "the user " + user + " cannot run " + settings.program + ": " + reason +
             " (--replay PROGRAM)";
    case LauncherFailure::CannotConfineWrites:
      return "the replays' files cannot be made read-only but their folder: " + reason;
    // Start comes here with None when the hello reported no failure but brought no folder
    // descriptor.
    case LauncherFailure::None:
      break;
  }
  return "the replays' launcher failed";
}

// A message with descriptors on a socket of packets, sent whole without
// waiting longer than a launcher should take to read it.
bool SendRequest(int socket, const std::string& payload, const int* fds, int count) {
  iovec part{const_cast<char*>(payload.data()), payload.size()};
  // Aligned for the header that is written into it, and sized for kLaunchFds descriptors, which
  // count must not exceed.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kLaunchFds)] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  // The space includes the padding after the descriptors, the length below does not: on 64-bit
  // Linux three descriptors of 4 bytes take a space of 32 and a length of 28.
  message.msg_controllen = CMSG_SPACE(sizeof(int) * static_cast<size_t>(count));
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int) * static_cast<size_t>(count));
  std::memcpy(CMSG_DATA(header), fds, sizeof(int) * static_cast<size_t>(count));
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerMilliseconds);
  for (;;) {
    // A packet goes whole or not at all, so any success is a complete request. MSG_NOSIGNAL turns
    // a launcher's death into EPIPE instead of a SIGPIPE that could end the server.
    if (sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is counted from one deadline, so repeated full buffers do not extend the wait.
    // Launch reads ETIMEDOUT as a launcher gone.
    if (left.count() <= 0 || !WaitFor(socket, POLLOUT, static_cast<int>(left.count()))) {
      errno = ETIMEDOUT;
      return false;
    }
  }
}

// A message of the launcher's on a socket of packets, with the descriptor it
// may carry. False when none came in time, or it was not whole.
template <typename Message>
bool Receive(int socket, Message& message, int& fd) {
  fd = -1;
  if (!WaitFor(socket, POLLIN, kAnswerMilliseconds)) return false;
  iovec part{&message, sizeof message};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  header.msg_iov = &part;
  header.msg_iovlen = 1;
  header.msg_control = space;
  header.msg_controllen = sizeof space;
  // Close-on-exec is set as the descriptor arrives, leaving no moment in which another thread's
  // fork and exec could inherit it.
  const ssize_t size = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
  for (cmsghdr* carried = CMSG_FIRSTHDR(&header); carried; carried = CMSG_NXTHDR(&header, carried))
    if (carried->cmsg_level == SOL_SOCKET && carried->cmsg_type == SCM_RIGHTS)
      std::memcpy(&fd, CMSG_DATA(carried), sizeof fd);
  // A closed peer gives size 0 and an error -1, and both fail here. A descriptor that came with a
  // short message is closed, so that false always leaves fd at -1.
  if (size == static_cast<ssize_t>(sizeof message)) return true;
  if (fd >= 0) close(fd);
  fd = -1;
  return false;
}

}  // namespace

LauncherProcess::LauncherProcess(pid_t pid, int socket, int folder, uint64_t number)
    : pid_(pid), socket_(socket), folder_(folder), number_(number) {}

// Closes the descriptors only: the process is reaped by ReplayLauncher, which alone waits for its
// pid.
LauncherProcess::~LauncherProcess() {
  close(socket_);
  if (folder_ >= 0) close(folder_);
}

LaunchedReplay::LaunchedReplay(int pidfd, int control) : pidfd_(pidfd), control_(control) {}

LaunchedReplay::~LaunchedReplay() {
  if (pidfd_ >= 0) close(pidfd_);
  if (control_ >= 0) close(control_);
}

LaunchedReplay::LaunchedReplay(LaunchedReplay&& other) noexcept
    : pidfd_(std::exchange(other.pidfd_, -1)), control_(std::exchange(other.control_, -1)) {}

LaunchedReplay& LaunchedReplay::operator=(LaunchedReplay&& other) noexcept {
  if (this != &other) {
    this->~LaunchedReplay();
    pidfd_ = std::exchange(other.pidfd_, -1);
    control_ = std::exchange(other.control_, -1);
  }
  return *this;
}

ReplayLauncher::ReplayLauncher(LauncherSettings settings)
    : settings_(std::move(settings)), environment_(ReplayEnvironment()) {
  // Each map holds the first id inside, the first outside and how many: a server of uid 1000 gives
  // "1000 1000 1", the one id mapped to itself.
  uidMap_ = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1\n";
  gidMap_ = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1\n";
  const int launchers = std::max(settings_.launchers, 1);
  // The division rounds down: four launchers get 25 / 4 = 6% each, 24% together. The lower bound
  // keeps the share from becoming 0%.
  memoryOptions_ =
      "size=" + std::to_string(std::max(kReplaysMemoryPercent / launchers, 1)) + "%,mode=0711";
  // These point into the strings of environment_, which must not change afterwards. The null ends
  // the list, as exec expects.
  for (std::string& setting : environment_) environmentPointers_.push_back(setting.data());
  environmentPointers_.push_back(nullptr);
  for (int k = 0; k < launchers; ++k) {
    places_.push_back(std::make_unique<Place>());
    places_.back()->process = Start(hello_);
  }
}

ReplayLauncher::~ReplayLauncher() {
  // Their ends of the sockets close, and they end with their replays.
  for (const std::unique_ptr<Place>& place : places_) {
    // Shut down rather than closed, since another holder of the shared pointer may keep the
    // descriptor open. All are told before any is waited for, so that they end side by side.
    std::lock_guard lock(place->mutex);
    if (place->process) shutdown(place->process->Socket(), SHUT_RDWR);
  }
  for (const std::unique_ptr<Place>& place : places_) {
    std::lock_guard lock(place->mutex);
    if (!place->process) continue;
    while (waitpid(place->process->Pid(), nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

std::shared_ptr<const LauncherProcess> ReplayLauncher::Start(LauncherHello& hello) {
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0)
    throw ReplayStartError(std::string("no socket for the replays' launcher: ") +
                           std::strerror(errno));
  const ReplayUser user = settings_.user.value_or(ReplayUser{});
  LauncherSetup setup;
  setup.socket = sockets[1];
  // Taken before the fork, as in the child getpid would give the launcher's own pid. The setup's
  // strings are ready by then too: a child forked from a process of several threads cannot count
  // on allocating memory.
  setup.server = getpid();
  setup.program = settings_.program.c_str();
  setup.folder = settings_.folder.c_str();
  setup.memoryOptions = memoryOptions_.c_str();
  setup.limits = settings_.limits;
  setup.switchUser = settings_.user.has_value();
  setup.uid = user.uid;
  setup.gid = user.gid;
  setup.uidMap = uidMap_.c_str();
  setup.gidMap = gidMap_.c_str();
  setup.environment = environmentPointers_.data();
  const pid_t pid = fork();
  // The child must not return from here, for what follows is the parent's work.
  if (pid == 0) RunLauncher(setup);
  const int forkError = errno;
  // If the server kept this end open, a launcher that died would not show as a closed socket, and
  // Receive would wait its full time.
  close(sockets[1]);
  if (pid < 0) {
    close(sockets[0]);
    throw ReplayStartError(std::string("the replays' launcher cannot be started: ") +
                           std::strerror(forkError));
  }
  int folder = -1;
  const bool said = Receive(sockets[0], hello, folder);
  if (said && folder >= 0 && hello.failure == LauncherFailure::None)
    return std::make_shared<const LauncherProcess>(pid, sockets[0], folder, ++started_);
  if (folder >= 0) close(folder);
  close(sockets[0]);
  // Killed first, so that the wait cannot hang on a launcher that is alive but silent.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  throw ReplayStartError(said ? WhyNoHello(hello, settings_)
                              : "the replays' launcher could not start");
}

std::shared_ptr<const LauncherProcess> ReplayLauncher::RunningIn(Place& place,
                                                                 std::string& failure) {
  if (!place.process) {
    try {
      // A local hello, because Hello() hands out hello_ without a lock.
      LauncherHello hello;
      place.process = Start(hello);
    } catch (const ReplayStartError& error) {
      failure = error.what();
    }
  }
  return place.process;
}

std::shared_ptr<const LauncherProcess> ReplayLauncher::Current(std::string& failure) {
  // With three places the turns 0, 1, 2, 3 go to places 0, 1, 2, 0. Threads at different places do
  // not wait for each other.
  Place& place = *places_[turn_++ % places_.size()];
  std::lock_guard lock(place.mutex);
  return RunningIn(place, failure);
}

void ReplayLauncher::ReplaceAfter(uint64_t launcher) {
  for (const std::unique_ptr<Place>& place : places_) {
    std::lock_guard lock(place->mutex);
    // Several replays may report the same launcher. Once number 7 has been replaced by 8, a late
    // report of 7 matches nothing and does no harm.
    if (!place->process || place->process->Number() != launcher) continue;
    // Gone, or not answering: ended for certain, and reaped.
    kill(place->process->Pid(), SIGKILL);
    // Until this wait the pid cannot be reused, and the kill does not alter the status of a
    // launcher already dead: its own exit code is told, and signal 9 for one that hung.
    int status = 0;
    while (waitpid(place->process->Pid(), &status, 0) < 0 && errno == EINTR) {
    }
    std::fprintf(stderr, "snake-hall: the replays' launcher ended (%s); a new one is started\n",
                 Describe(status).c_str());
    // Drops this place's reference only; replays that still hold the old launcher keep its
    // descriptors valid. If the new start fails, the place stays empty and Current tries again.
    place->process.reset();
    std::string failure;
    if (!RunningIn(*place, failure)) std::fprintf(stderr, "snake-hall: %s\n", failure.c_str());
  }
}

ReplayLauncher::Outcome ReplayLauncher::Launch(const LauncherProcess& launcher,
                                               const std::string& folder,
                                               const std::vector<std::string>& arguments, int input,
                                               int errors, LaunchedReplay& replay,
                                               std::string& failure) {
  // Room for the header, filled in once the size is known, then each string with its null: folder
  // "/r/1" and argument "--x" make 5 + 4 = 9 argument bytes.
  std::string payload(sizeof(LaunchRequest), '\0');
  payload += folder + '\0';
  for (const std::string& argument : arguments) payload += argument + '\0';
  const LaunchRequest request{static_cast<uint32_t>(payload.size() - sizeof(LaunchRequest))};
  std::memcpy(payload.data(), &request, sizeof request);
  int control[2];
  if (request.argumentBytes > kLaunchArgumentBytes ||
      socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) != 0) {
    failure = std::string("the replay cannot be asked for: ") + std::strerror(errno);
    return Outcome::Failed;
  }
  // Each request brings its own control socket, so the answers to simultaneous launches cannot be
  // mixed up.
  const int fds[kLaunchFds] = {input, errors, control[1]};
  const bool sent = SendRequest(launcher.Socket(), payload, fds, kLaunchFds);
  const int sendError = errno;
  // The message sent holds its own reference to this end. Closing ours lets the far side's end be
  // noticed.
  close(control[1]);
  LaunchReply reply;
  int pidfd = -1;
  if (!sent || !Receive(control[0], reply, pidfd) || reply.kind == LaunchReply::Kind::Ended) {
    close(control[0]);
    if (pidfd >= 0) close(pidfd);
    // Only these three errors blame the launcher. Any other failure to send is this request's own,
    // and replacing the launcher would kill its other replays for nothing.
    if (!sent && sendError != EPIPE && sendError != ECONNRESET && sendError != ETIMEDOUT) {
      failure = std::string("the replay cannot be asked for: ") + std::strerror(sendError);
      return Outcome::Failed;
    }
    return Outcome::LauncherGone;
  }
  if (reply.kind == LaunchReply::Kind::Failed || pidfd < 0) {
    close(control[0]);
    if (pidfd >= 0) close(pidfd);
    failure = std::string("the replay cannot be started: ") + std::strerror(reply.value);
    return Outcome::Failed;
  }
  // Both descriptors now belong to replay, which closes whatever it held before.
  replay = LaunchedReplay(pidfd, control[0]);
  return Outcome::Started;
}

}  // namespace snake
