#include "hall/launcher_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/mount.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <utility>

#include "hall/launcher_protocol.h"

namespace snake {

namespace {

// --- Small steps, each a system call or two -------------------------------

void Say(const char* text) {
  if (text) (void)!write(STDERR_FILENO, text, strlen(text));
}

bool WriteAll(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t size = static_cast<ssize_t>(strlen(text));
  const bool whole = write(fd, text, static_cast<size_t>(size)) == size;
  close(fd);
  return whole;
}

void Limit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit{soft, hard};
  setrlimit(resource, &limit);
}

int OpenPidFd(pid_t pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

void KillByPidFd(int pidfd) {
  syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

bool BecomeUser(const LauncherSetup& setup) {
  return setgroups(1, &setup.gid) == 0 && setresgid(setup.gid, setup.gid, setup.gid) == 0 &&
         setresuid(setup.uid, setup.uid, setup.uid) == 0;
}

// A message on a socket of packets, with at most one descriptor.
bool SendPacket(int socket, const void* data, size_t size, int fd) {
  iovec part{const_cast<void*>(data), size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  return sendmsg(socket, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

bool Reply(int control, LaunchReply::Kind kind, int32_t value, int fd = -1) {
  const LaunchReply reply{kind, value};
  return SendPacket(control, &reply, sizeof reply, fd);
}

// --- The replay's process, from the fork to snake-replay ------------------

// What the launcher got for one replay: its descriptors and its command line.
struct Launch {
  int fds[kLaunchFds];
  const char* folder;
  char* argv[kLaunchArguments + 2];
};

[[noreturn]] void CannotStart(const char* what) {
  const char* reason = strerrordesc_np(errno);
  Say("snake-replay could not be started: ");
  Say(what);
  Say(": ");
  Say(reason ? reason : "unknown error");
  Say("\n");
  _exit(kReplayCannotStart);
}

// Its standard input is the script, its output nowhere, its errors the
// server's to read; the limits are set while it may still set any, the user
// is changed, and only then may it start no process (a limit counted for the
// user it has become), nor gain privileges by what it runs.
[[noreturn]] void BecomeReplay(const LauncherSetup& setup, const Launch& launch, pid_t launcher,
                               int null, rlim_t filesSoft, int program, bool programIsScript) {
  if (dup2(launch.fds[static_cast<int>(LaunchFd::Input)], STDIN_FILENO) < 0 ||
      dup2(null, STDOUT_FILENO) < 0 ||
      dup2(launch.fds[static_cast<int>(LaunchFd::Errors)], STDERR_FILENO) < 0)
    _exit(kReplayCannotStart);
  shutdown(STDIN_FILENO, SHUT_WR);
  if (chdir(launch.folder) != 0) CannotStart("cannot enter its folder");
  const ReplayLimits& limits = setup.limits;
  const auto cpu = static_cast<rlim_t>(limits.cpuSeconds);
  Limit(RLIMIT_CPU, cpu, cpu + 1);
  if (limits.memoryBytes != 0) Limit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
  Limit(RLIMIT_FSIZE, limits.fileBytes, limits.fileBytes);
  Limit(RLIMIT_CORE, 0, 0);
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  Limit(RLIMIT_NOFILE, filesSoft, files.rlim_max);
  if (setup.switchUser && !BecomeUser(setup)) CannotStart("cannot become its user");
  // A launcher that dies takes its replays with it. Set once the user is
  // changed, which clears it; a launcher gone before then is found here.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != launcher) _exit(kReplayCannotStart);
  Limit(RLIMIT_NPROC, 0, 0);
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) CannotStart("cannot give up privileges");
  // snake-replay is run from the file the launcher opened as it began: its
  // user need only be allowed to run the file, not to reach the folder it
  // lies in (a checkout in a folder of root's own, say).
  constexpr int kProgram = 3;
  if (program < 0 || dup2(program, kProgram) != kProgram ||
      fcntl(kProgram, F_SETFD, FD_CLOEXEC) != 0)
    CannotStart(setup.program);
  close_range(kProgram + 1, ~0U, 0);
  // A script's interpreter is given its path: it cannot read a file that
  // closes on exec.
  if (programIsScript)
    execve(setup.program, launch.argv, setup.environment);
  else
    execveat(kProgram, "", launch.argv, setup.environment, AT_EMPTY_PATH);
  CannotStart(setup.program);
}

// --- The sandbox every replay shares ---------------------------------------

// An ordinary user's own user namespace, with the one user that is the user
// outside, and a network namespace in it. False when the kernel refuses
// either; a namespace whose map cannot be written is one the process cannot
// leave, so it is tried first by a child.
bool JoinUserNamespace(const LauncherSetup& setup) {
  return unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0 && WriteAll("/proc/self/setgroups", "deny") &&
         WriteAll("/proc/self/uid_map", setup.uidMap) &&
         WriteAll("/proc/self/gid_map", setup.gidMap);
}

bool UserNamespaceWorks(const LauncherSetup& setup) {
  const pid_t probe = fork();
  if (probe == 0) _exit(JoinUserNamespace(setup) ? 0 : 1);
  int status = 0;
  return probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The launcher joins an empty network namespace, which its replays inherit;
// an ordinary user needs a user namespace of its own for that, whose one
// user is the user outside, so that the replays' files are made as they
// would be without it. Root's replays change user, so root takes none.
NetworkIsolation IsolateNetwork(const LauncherSetup& setup) {
  if (unshare(CLONE_NEWNET) == 0) return NetworkIsolation::Namespace;
  if (setup.switchUser || !UserNamespaceWorks(setup)) return NetworkIsolation::None;
  if (!JoinUserNamespace(setup)) _exit(1);
  return NetworkIsolation::UserAndNetworkNamespace;
}

int MountSetAttributes(const char* path, unsigned flags, uint64_t set, uint64_t clear) {
  mount_attr attributes{};
  attributes.attr_set = set;
  attributes.attr_clr = clear;
  return static_cast<int>(
      syscall(SYS_mount_setattr, AT_FDCWD, path, flags, &attributes, sizeof attributes));
}

// In a mount namespace of the launcher's own, every file is read-only but
// the replays' folder, so that a replay writes nowhere but in its folder:
// the server's database, other programs' files and the shared temporary
// folders are out of its reach. The replays' folder is a file system in
// memory of its own where the kernel allows (a bind of the folder itself
// where not): what a replay writes is gone with the launcher, seen by no
// other process, and costs no disk. Mounts made here do not reach the
// system. 1 when it is so, 0 when the kernel allows none of it, -1 when the
// files were made read-only and the folder could not be given back.
int ConfineWrites(const LauncherSetup& setup, LauncherHello& hello) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
    return 0;
  const unsigned long safe = MS_NOSUID | MS_NODEV | MS_NOEXEC;
  if (mount("snake-hall-replays", setup.folder, "tmpfs", safe, setup.memoryOptions) == 0)
    hello.folderInMemory = 1;
  else if (mount(setup.folder, setup.folder, nullptr, MS_BIND, nullptr) != 0)
    return 0;
  if (MountSetAttributes("/", AT_RECURSIVE, MOUNT_ATTR_RDONLY, 0) != 0) return 0;
  return MountSetAttributes(setup.folder, 0, 0, MOUNT_ATTR_RDONLY) == 0 ? 1 : -1;
}

// Whether the program is a script (#!), which is run by its path, rather
// than a program run from the file the launcher opened.
bool IsScript(const char* program) {
  const int fd = open(program, O_RDONLY | O_CLOEXEC);
  char start[2] = {};
  const bool script =
      fd >= 0 && read(fd, start, sizeof start) == 2 && start[0] == '#' && start[1] == '!';
  if (fd >= 0) close(fd);
  return script;
}

// Whether the user may run the program: by its mode when the launcher runs
// it from the file it opened, so that the folders on the way do not count;
// by its path when it is a script.
bool UserMayRun(const LauncherSetup& setup, int program, bool programIsScript) {
  if (programIsScript) return faccessat(AT_FDCWD, setup.program, X_OK, AT_EACCESS) == 0;
  const uid_t uid = setup.uid;
  const gid_t gid = setup.gid;
  struct stat file;
  if (fstat(program, &file) != 0) return false;
  if (file.st_uid == uid) return (file.st_mode & S_IXUSR) != 0;
  if (file.st_gid == gid) return (file.st_mode & S_IXGRP) != 0;
  return (file.st_mode & S_IXOTH) != 0;
}

// Whether the replays' user can be had, can enter the replays' folder and
// run snake-replay, found out once by a child that tries.
void ProbeUser(const LauncherSetup& setup, int program, bool programIsScript,
               LauncherHello& hello) {
  int channel[2];
  if (!setup.switchUser || pipe2(channel, O_CLOEXEC) != 0) return;
  const pid_t probe = fork();
  if (probe == 0) {
    LauncherHello found;
    if (!BecomeUser(setup))
      found.failure = LauncherFailure::CannotBecomeUser;
    else if (faccessat(AT_FDCWD, setup.folder, X_OK, AT_EACCESS) != 0)
      found.failure = LauncherFailure::CannotEnterFolder;
    else if (!UserMayRun(setup, program, programIsScript))
      found.failure = LauncherFailure::CannotRunProgram;
    found.error = found.failure == LauncherFailure::CannotRunProgram ? EACCES : errno;
    (void)!write(channel[1], &found, sizeof found);
    _exit(0);
  }
  close(channel[1]);
  LauncherHello found;
  if (probe < 0 || read(channel[0], &found, sizeof found) != sizeof found) {
    found.failure = LauncherFailure::CannotBecomeUser;
    found.error = probe < 0 ? errno : ECHILD;
  }
  close(channel[0]);
  if (probe > 0) waitpid(probe, nullptr, 0);
  hello.failure = found.failure;
  hello.error = found.error;
}

// --- The launcher's loop ------------------------------------------------------

struct Running {
  pid_t pid;
  int pidfd;
  int control;  // -1 once the server has let go of it
};

struct Launcher {
  const LauncherSetup& setup;
  pid_t self;
  int socket;
  int null;
  rlim_t filesSoft;
  Running running[kReplaysAtOnce] = {};
  int count = 0;
  char buffer[sizeof(LaunchRequest) + kLaunchArgumentBytes + 1] = {};
  alignas(16) char stack[64 * 1024];  // the stack of a replay before it starts
  int program = -1;                   // snake-replay, opened as the launcher began
  bool programIsScript = false;
};

void CloseAll(const int* fds, int count) {
  for (int k = 0; k < count; ++k)
    if (fds[k] >= 0) close(fds[k]);
}

// The request's folder and command line: the program, then the arguments
// that the request carries after the folder, each ended by a NUL. False
// when they do not fit.
bool ArgumentsOf(Launcher& launcher, size_t size, Launch& launch) {
  LaunchRequest request;
  if (size < sizeof request) return false;
  memcpy(&request, launcher.buffer, sizeof request);
  if (request.argumentBytes != size - sizeof request) return false;
  char* at = launcher.buffer + sizeof request;
  char* const end = at + request.argumentBytes;
  *end = '\0';
  if (at == end) return false;
  launch.folder = at;
  at += strlen(at) + 1;
  int count = 0;
  launch.argv[count++] = const_cast<char*>(launcher.setup.program);
  while (at < end) {
    if (count > kLaunchArguments) return false;
    launch.argv[count++] = at;
    at += strlen(at) + 1;
  }
  launch.argv[count] = nullptr;
  return true;
}

int BecomeReplayOnItsStack(void* start) {
  const auto& [launcher, launch] = *static_cast<std::pair<Launcher*, const Launch*>*>(start);
  BecomeReplay(launcher->setup, *launch, launcher->self, launcher->null, launcher->filesSoft,
               launcher->program, launcher->programIsScript);
}

// The replay's process shares the launcher's memory, on a stack of its own,
// until it becomes snake-replay, and the launcher waits meanwhile: nothing of
// the launcher is copied for a process that drops it at once.
pid_t StartReplay(Launcher& launcher, const Launch& launch) {
  std::pair<Launcher*, const Launch*> start{&launcher, &launch};
  return clone(BecomeReplayOnItsStack, launcher.stack + sizeof launcher.stack,
               CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
}

// One request: a replay started and reported, or refused. False when the
// server has gone.
bool TakeRequest(Launcher& launcher) {
  iovec part{launcher.buffer, sizeof launcher.buffer - 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kLaunchFds)];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t size = recvmsg(launcher.socket, &message, MSG_CMSG_CLOEXEC);
  if (size < 0) return errno == EINTR || errno == EAGAIN;
  if (size == 0) return false;
  Launch launch;
  for (int& fd : launch.fds) fd = -1;
  int received = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
      const auto fds = static_cast<int>((header->cmsg_len - CMSG_LEN(0)) / sizeof(int));
      received = fds < kLaunchFds ? fds : kLaunchFds;
      memcpy(launch.fds, CMSG_DATA(header), sizeof(int) * static_cast<size_t>(received));
    }
  const int controlFd = launch.fds[static_cast<int>(LaunchFd::Control)];
  if (received != kLaunchFds || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
      !ArgumentsOf(launcher, static_cast<size_t>(size), launch)) {
    if (received == kLaunchFds) Reply(controlFd, LaunchReply::Kind::Failed, E2BIG);
    CloseAll(launch.fds, received);
    return true;
  }
  if (launcher.count == kReplaysAtOnce) {
    Reply(controlFd, LaunchReply::Kind::Failed, EAGAIN);
    CloseAll(launch.fds, kLaunchFds);
    return true;
  }
  const pid_t pid = StartReplay(launcher, launch);
  const int forkError = errno;
  CloseAll(launch.fds, static_cast<int>(LaunchFd::Control));
  const int pidfd = pid > 0 ? OpenPidFd(pid) : -1;
  if (pidfd < 0) {
    const int error = pid > 0 ? errno : forkError;
    if (pid > 0) kill(pid, SIGKILL);
    if (pid > 0) waitpid(pid, nullptr, 0);
    Reply(controlFd, LaunchReply::Kind::Failed, error);
    close(controlFd);
    return true;
  }
  // Should the server have gone from this replay meanwhile, its control
  // socket's end says so in the loop.
  Reply(controlFd, LaunchReply::Kind::Started, pid, pidfd);
  launcher.running[launcher.count++] = {pid, pidfd, controlFd};
  return true;
}

// A replay that has ended: reaped, its status told, its place freed.
void Reap(Launcher& launcher, int index) {
  Running& replay = launcher.running[index];
  int status = 0;
  while (waitpid(replay.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (replay.control >= 0) {
    Reply(replay.control, LaunchReply::Kind::Ended, status);
    close(replay.control);
  }
  close(replay.pidfd);
  launcher.running[index] = launcher.running[--launcher.count];
}

// The server sends nothing on a replay's control socket: anything readable
// there is its end, which ends the replay too.
void LetGo(Running& replay) {
  char ignored[sizeof(LaunchReply)];
  const ssize_t n = recv(replay.control, ignored, sizeof ignored, MSG_DONTWAIT);
  if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) return;
  KillByPidFd(replay.pidfd);
  close(replay.control);
  replay.control = -1;
}

[[noreturn]] void Serve(Launcher& launcher) {
  pollfd watched[1 + 2 * kReplaysAtOnce];
  for (;;) {
    watched[0] = {launcher.socket, POLLIN, 0};
    for (int k = 0; k < launcher.count; ++k) {
      watched[1 + 2 * k] = {launcher.running[k].pidfd, POLLIN, 0};
      watched[2 + 2 * k] = {launcher.running[k].control, POLLIN, 0};
    }
    const int count = launcher.count;
    if (poll(watched, 1 + 2 * static_cast<nfds_t>(count), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // From the last, so that a place freed takes one already looked at.
    for (int k = count - 1; k >= 0; --k) {
      if (watched[1 + 2 * k].revents)
        Reap(launcher, k);
      else if (watched[2 + 2 * k].revents)
        LetGo(launcher.running[k]);
    }
    if (watched[0].revents && !TakeRequest(launcher)) break;
  }
  // The server has gone: so do its replays.
  for (int k = 0; k < launcher.count; ++k) KillByPidFd(launcher.running[k].pidfd);
  while (launcher.count > 0) {
    launcher.running[0].control = -1;
    Reap(launcher, 0);
  }
  _exit(0);
}

}  // namespace

void RunLauncher(const LauncherSetup& setup) {
  // A server that dies takes its launcher with it, and so its replays.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != setup.server) _exit(0);
  // Nothing of the server's stays open here but the socket to it.
  constexpr int kSocket = 3;
  if (setup.socket != kSocket && dup2(setup.socket, kSocket) != kSocket) _exit(1);
  close_range(kSocket + 1, ~0U, 0);
  // Each replay takes two descriptors here while it runs; the replays
  // themselves get the limit back.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  const rlim_t filesSoft = files.rlim_cur;
  Limit(RLIMIT_NOFILE, files.rlim_max, files.rlim_max);

  Launcher launcher{setup, getpid(), kSocket, open("/dev/null", O_RDWR | O_CLOEXEC), filesSoft, {},
                    0,     {},       {}};
  // Opened before anything of the sandbox or another user stands between
  // the launcher and the program.
  launcher.program = open(setup.program, O_PATH | O_CLOEXEC);
  launcher.programIsScript = IsScript(setup.program);
  LauncherHello hello;
  hello.network = IsolateNetwork(setup);
  const int confined = ConfineWrites(setup, hello);
  hello.writesConfined = confined > 0 ? 1 : 0;
  if (confined < 0) {
    hello.failure = LauncherFailure::CannotConfineWrites;
    hello.error = errno;
  }
  if (hello.failure == LauncherFailure::None)
    ProbeUser(setup, launcher.program, launcher.programIsScript, hello);
  // A replay of the same user may not trace the launcher, which could start
  // processes for it.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // The server makes and reads the replays' folders through the launcher's
  // own view of them.
  const int folder = open(setup.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (launcher.null < 0 || launcher.program < 0 || folder < 0 ||
      !SendPacket(kSocket, &hello, sizeof hello, folder) || hello.failure != LauncherFailure::None)
    _exit(1);
  close(folder);
  Serve(launcher);
}

}  // namespace snake
