/*
 * Tests the writing of files by way of a temporary that is renamed over its target, against real
 * files, links, FIFOs and folders. WriteFileSafely does it in one call, while SafeFile is driven
 * through Open, Write and Commit where a test must look between the steps or learn which one
 * failed. Results are judged from the file system: contents, modes, inodes and the names left in
 * the folder. The umask, the signals, the size limit and the numbering of temporaries belong to
 * the whole process, so tests put them back, change them in a child or work out the next number.
 * The last test uses threads to show how FileWritesHeld and a file in progress wait for each
 * other.
 */
#include "files/safe_write.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/records_fixtures.h"
#include "support/scenario.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

std::string Text(const Scenario& folder, const std::string& name) {
  const std::vector<uint8_t> bytes = folder.ReadFile(name);
  return {bytes.begin(), bytes.end()};
}

void Put(const Scenario& folder, const std::string& name, const std::string& text) {
  folder.WriteFile(name, {text.begin(), text.end()});
}

// Uses lstat so that a link is reported as a link and not as what it points to. The result holds
// the file type as well as the permissions, so callers mask it with 0777 or use S_ISREG and
// S_ISLNK; a missing name gives 0, which is neither type.
mode_t ModeOf(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
}

// A process id that no process has: a child that has come and gone.
pid_t GonePid() {
  const pid_t child = fork();
  // _exit leaves without running the exit handlers or flushing the buffers that the child copied
  // from the test.
  if (child == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie and its id still counts as taken.
  waitpid(child, nullptr, 0);
  return child;
}

TEST(SafeWrite, WritesTheWholeFileUnderTheUmaskAndLeavesNothingElse) {
  struct Case {
    mode_t umask;
    mode_t mode;
  };
  // A new file asks for 0644 and the umask can only take bits away: 077 leaves 0600, while 002 has
  // nothing to remove. A request for 0666 would give 0664 in the last case.
  for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0644}}) {
    Scenario folder(false);
    const mode_t previous = umask(c.umask);
    const bool written = WriteFileSafely(folder.PathOf("out.bin"), std::string(5000, 'q'));
    // Put back before the ASSERT, which may leave the test, since the umask would otherwise carry
    // over to later tests.
    umask(previous);
    ASSERT_TRUE(written) << std::strerror(errno);
    EXPECT_EQ(Text(folder, "out.bin"), std::string(5000, 'q'));
    EXPECT_EQ(ModeOf(folder.PathOf("out.bin")) & 0777, c.mode) << "umask " << c.umask;
    EXPECT_EQ(NamesIn(folder.Dir()), std::vector<std::string>{"out.bin"});
  }
}

TEST(SafeWrite, AReplacedFileKeepsItsModeAndGetsANewInode) {
  Scenario folder(false);
  // The old text is the longer one, so a write in place that forgot to cut the file would leave
  // its tail behind.
  Put(folder, "out.txt", "old and longer than the new");
  // 0604 is not the 0644 that a new file asks for, so finding it afterwards shows that the mode
  // was taken from the old file.
  ASSERT_EQ(chmod(folder.PathOf("out.txt").c_str(), 0604), 0);
  const uint64_t before = InodeOf(folder.PathOf("out.txt"));

  ASSERT_TRUE(WriteFileSafely(folder.PathOf("out.txt"), "new"));

  EXPECT_EQ(Text(folder, "out.txt"), "new");
  EXPECT_EQ(ModeOf(folder.PathOf("out.txt")) & 0777, 0604u);
  EXPECT_NE(InodeOf(folder.PathOf("out.txt")), before) << "renamed over, not written in place";
}

TEST(SafeWrite, TheTemporaryIsHiddenBesideTheTargetAndGoesWhenNotCommitted) {
  Scenario folder(false);
  Put(folder, "out.txt", "old");
  // Declared outside the block so that the name can still be checked after the destructor has run.
  std::string temporary;
  {
    SafeFile file;
    ASSERT_TRUE(file.Open(folder.PathOf("out.txt")));
    ASSERT_TRUE(file.Write("half of it"));
    temporary = file.TemporaryPath();
    EXPECT_EQ(fs::path(temporary).parent_path(), fs::path(folder.Dir()));
    // For process 42 the name begins ".out.txt.42-", and a number follows. The process id is what
    // lets a later write tell a leftover from a file still in use.
    EXPECT_EQ(fs::path(temporary).filename().string().rfind(
                  ".out.txt." + std::to_string(getpid()) + "-", 0),
              0u)
        << temporary;
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_EQ(Text(folder, "out.txt"), "old") << "the target is untouched until the commit";
  }
  EXPECT_FALSE(fs::exists(temporary)) << "the destructor removes it";

  SafeFile file;
  ASSERT_TRUE(file.Open(folder.PathOf("out.txt")));
  temporary = file.TemporaryPath();
  // Removes the temporary at once, without waiting for the destructor, and clears the path.
  file.Abandon();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(file.TemporaryPath().empty());
  EXPECT_EQ(NamesIn(folder.Dir()), std::vector<std::string>{"out.txt"});
}

// Whatever an attacker or a player has put at the names involved, the bytes
// land in the real target only, and a link is never replaced by a file.
TEST(SafeWrite, LinksAtTheTargetAndAtTemporaryNames) {
  Scenario folder(false);
  Scenario elsewhere(false);

  // Links planted at the next temporary names this process would try.
  SafeFile probe;
  ASSERT_TRUE(probe.Open(folder.PathOf("planted.png")));
  const std::string used = probe.TemporaryPath();
  probe.Abandon();
  const std::string stem = used.substr(0, used.rfind('-') + 1);
  // The number after the last dash goes up by one with each temporary of this process. If the
  // probe used ".planted.png.42-7", the links go to 8 up to 12, where the next write will look
  // first.
  const unsigned next = static_cast<unsigned>(std::stoul(used.substr(used.rfind('-') + 1))) + 1;
  Put(elsewhere, "victim.txt", "precious");
  for (unsigned k = next; k < next + 5; ++k)
    ASSERT_EQ(symlink(elsewhere.PathOf("victim.txt").c_str(), (stem + std::to_string(k)).c_str()),
              0);
  // Opening one of those names without insisting on a new file would follow the link and put the
  // bytes into victim.txt.
  ASSERT_TRUE(WriteFileSafely(folder.PathOf("planted.png"), "picture"));
  EXPECT_EQ(Text(elsewhere, "victim.txt"), "precious");
  EXPECT_EQ(Text(folder, "planted.png"), "picture");
  EXPECT_TRUE(S_ISREG(ModeOf(folder.PathOf("planted.png"))));

  // A linked target: the file it points to is replaced, the link stays.
  Put(elsewhere, "real.txt", "old");
  ASSERT_EQ(symlink(elsewhere.PathOf("real.txt").c_str(), folder.PathOf("linked.txt").c_str()), 0);
  SafeFile linked;
  ASSERT_TRUE(linked.Open(folder.PathOf("linked.txt")));
  // The temporary has to be in the real file's folder, because rename cannot cross file systems.
  // The folder is made canonical as its own path may contain links.
  EXPECT_EQ(fs::path(linked.TemporaryPath()).parent_path(), fs::canonical(elsewhere.Dir()))
      << "the temporary lies beside the real target";
  ASSERT_TRUE(linked.Write("new") && linked.Commit());
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.PathOf("linked.txt"))));
  EXPECT_EQ(Text(elsewhere, "real.txt"), "new");

  // A link to a link.
  ASSERT_EQ(symlink("linked.txt", folder.PathOf("twice.txt").c_str()), 0);
  // The first link holds the relative name "linked.txt", which counts from the folder of the link
  // and not from the current directory, so both links must be followed to reach real.txt.
  ASSERT_TRUE(WriteFileSafely(folder.PathOf("twice.txt"), "newer"));
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.PathOf("twice.txt"))));
  EXPECT_EQ(Text(elsewhere, "real.txt"), "newer");
}

TEST(SafeWrite, TargetsThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::function<void(const Scenario&)> arrange;
    // The step that has to fail. A folder as the target is noticed only by the rename, with the
    // temporary already written, so that case also proves the clean-up; the others stop at Open.
    SafeFile::Step step;
    int error;
  };
  const std::vector<Case> cases = {
      {"a dangling link",
       [](const Scenario& s) { ASSERT_EQ(symlink("nowhere", s.PathOf("t").c_str()), 0); },
       SafeFile::Step::Open, ENOENT},
      {"a link in a circle",
       [](const Scenario& s) { ASSERT_EQ(symlink("t", s.PathOf("t").c_str()), 0); },
       SafeFile::Step::Open, ELOOP},
      {"a FIFO", [](const Scenario& s) { ASSERT_EQ(mkfifo(s.PathOf("t").c_str(), 0644), 0); },
       SafeFile::Step::Open, EINVAL},
      {"a link to a FIFO",
       [](const Scenario& s) {
         ASSERT_EQ(mkfifo(s.PathOf("fifo").c_str(), 0644), 0);
         ASSERT_EQ(symlink("fifo", s.PathOf("t").c_str()), 0);
       },
       SafeFile::Step::Open, EINVAL},
      {"a folder", [](const Scenario& s) { fs::create_directory(s.PathOf("t")); },
       SafeFile::Step::Rename, EISDIR},
      {"a missing folder", [](const Scenario&) {}, SafeFile::Step::Open, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario folder(false);
    c.arrange(folder);
    const std::vector<std::string> before = NamesIn(folder.Dir());
    // The case is recognised by its description, so a change to that text has to be made here too.
    const std::string target =
        std::string(c.what) == "a missing folder" ? folder.PathOf("gone/t") : folder.PathOf("t");

    SafeFile file;
    // The chain stops at the first failure, so errno and FailedStep both belong to that step.
    bool done = file.Open(target) && file.Write("bytes") && file.Commit();
    // Saved at once, because the checks below may make calls that change errno.
    const int error = errno;

    EXPECT_FALSE(done);
    EXPECT_EQ(error, c.error) << std::strerror(error);
    EXPECT_EQ(file.FailedStep(), c.step);
    EXPECT_TRUE(file.TemporaryPath().empty());
    EXPECT_EQ(NamesIn(folder.Dir()), before) << "nothing made, nothing replaced";
  }
}

TEST(SafeWrite, WithoutReplaceAnExistingFileIsNeverOverwritten) {
  Scenario folder(false);
  Put(folder, "taken.png", "first");
  ASSERT_EQ(symlink("nowhere", folder.PathOf("dangling.png").c_str()), 0);

  // The last argument forbids replacing: a taken name fails with EEXIST and keeps its bytes, while
  // a free name is written as usual.
  EXPECT_FALSE(WriteFileSafely(folder.PathOf("taken.png"), "second", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(WriteFileSafely(folder.PathOf("free.png"), "third", false));

  EXPECT_EQ(Text(folder, "taken.png"), "first");
  EXPECT_EQ(Text(folder, "free.png"), "third");
  EXPECT_EQ(NamesIn(folder.Dir()),
            (std::vector<std::string>{"dangling.png", "free.png", "taken.png"}));
}

TEST(SafeWrite, StaleTemporariesOfGoneProcessesAreRemovedByTheNextWrite) {
  Scenario folder(false);
  const pid_t gone = GonePid();
  const pid_t running = fork();
  // This child only has to exist, so that its id belongs to a living process while the write looks
  // for leftovers.
  if (running == 0) {
    pause();
    _exit(0);
  }
  const std::string goneName = ".rec.txt." + std::to_string(gone) + "-3";
  const std::vector<std::string> kept = {
      ".rec.txt." + std::to_string(running) + "-0",        // another running instance's
      ".rec.txt." + std::to_string(getpid()) + "-999999",  // this process's own
      ".rec.txt." + std::to_string(gone) + "-x",           // not of our naming
      ".rec.txt.x" + std::to_string(gone) + "-1",
      ".other.txt." + std::to_string(gone) + "-1",  // another target's
      "rec.txt." + std::to_string(gone) + "-1",
  };
  Put(folder, goneName, "left by a killed save");
  for (const std::string& name : kept) Put(folder, name, "kept");

  ASSERT_TRUE(WriteFileSafely(folder.PathOf("rec.txt"), "table"));
  // Ended only after the write, since a temporary of a dead process would rightly be removed.
  kill(running, SIGKILL);
  waitpid(running, nullptr, 0);

  EXPECT_FALSE(folder.FileExists(goneName));
  for (const std::string& name : kept) EXPECT_TRUE(folder.FileExists(name)) << name;
  EXPECT_EQ(Text(folder, "rec.txt"), "table");
}

// A real limit on the file's size, as a full disk would refuse the bytes: the
// first write is cut short, the next one fails.
TEST(SafeWrite, AWriteThatIsRefusedPartWayLeavesTheOldFile) {
  Scenario folder(false);
  Put(folder, "rec.txt", "old table");
  // Runs in a child because the limit and the ignored signal apply to a whole process, and a
  // lowered hard limit cannot be raised again without privilege. The child answers by exit code
  // and printed text: 1 when Open fails, 2 when the temporary's path is still set.
  ChildResult result = InChild([&] {
    // By default SIGXFSZ kills the process; when it is ignored, the write fails with EFBIG
    // instead.
    signal(SIGXFSZ, SIG_IGN);
    // Of the 650 bytes the first 100 fit, so one write comes back short and the next is refused.
    struct rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kCannotArrange;
    SafeFile file;
    if (!file.Open(folder.PathOf("rec.txt"))) return 1;
    const bool written = file.Write(std::string(650, 'n'));
    std::printf("%s %d %d\n", written ? "written" : "refused", errno,
                file.FailedStep() == SafeFile::Step::Write);
    return file.TemporaryPath().empty() ? 0 : 2;
  });
  ASSERT_NE(result.exitCode, kCannotArrange);
  EXPECT_EQ(result.exitCode, 0) << "the temporary is removed at the failure";
  EXPECT_EQ(result.output, "refused " + std::to_string(EFBIG) + " 1\n");
  EXPECT_EQ(Text(folder, "rec.txt"), "old table");
  EXPECT_EQ(NamesIn(folder.Dir()), std::vector<std::string>{"rec.txt"});
}

// Whether a thread of this process sleeps in the kernel on a futex, as a
// wait for a mutex or a condition variable does: the call it stands in, as
// /proc shows it ("running" when it runs).
bool AsleepOnFutex(pid_t thread) {
  std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
  // A file that cannot be opened leaves -1 here, and the word "running" fails to parse and gives
  // 0; neither is the number of the futex call.
  long call = -1;
  in >> call;
  return call == SYS_futex;
}

// Waits until the thread sleeps on a futex, or `done` holds; true for the
// first.
bool WaitUntilAsleep(const std::atomic<pid_t>& thread, const std::function<bool()>& done) {
  for (;;) {
    if (done()) return false;
    if (thread != 0 && AsleepOnFutex(thread)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A stop waits for the file being made, and no new file starts meanwhile.
// Each negative is looked at only once the thread is seen asleep in its
// wait, so that a slow machine cannot make it pass unseen.
TEST(SafeWrite, AHoldWaitsForTheFileInProgressAndHoldsBackNewOnes) {
  Scenario folder(false);
  SafeFile file;
  ASSERT_TRUE(file.Open(folder.PathOf("a.txt")));

  std::atomic<bool> held{false}, release{false}, secondOpened{false};
  std::atomic<pid_t> stopperThread{0}, writerThread{0};
  std::thread stopper([&] {
    // Stored before the hold is asked for, because the constructor on the next line blocks while
    // a.txt is open and the main thread needs the id to see that.
    stopperThread = gettid();
    FileWritesHeld hold;
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(WaitUntilAsleep(stopperThread, [&] { return held.load(); }))
      << "the hold came while a file was being made";
  // The commit ends the file in progress, and this is what lets the waiting hold through.
  ASSERT_TRUE(file.Write("a") && file.Commit());
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::thread writer([&] {
    writerThread = gettid();
    secondOpened = WriteFileSafely(folder.PathOf("b.txt"), "b");
  });
  EXPECT_TRUE(WaitUntilAsleep(writerThread, [&] { return folder.FileExists("b.txt"); }))
      << "a new file began during the hold";
  // The writer must wait before it creates anything, so its temporary must not show up in the
  // folder either.
  EXPECT_EQ(NamesIn(folder.Dir()), std::vector<std::string>{"a.txt"}) << "not even a temporary";
  // Lets the stopper leave its scope, which ends the hold and frees the writer to finish b.txt.
  release = true;
  stopper.join();
  writer.join();
  EXPECT_TRUE(secondOpened);
  EXPECT_EQ(Text(folder, "b.txt"), "b");
}

}  // namespace
}  // namespace snake::testing
