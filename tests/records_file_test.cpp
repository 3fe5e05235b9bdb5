/*
 * Runs the load, save and backup of the records table against real files and checks the bytes,
 * modes and names they leave, and the error and location a failure stops with. The operations use
 * file names relative to the current directory and exchange data through the global Records, so
 * the fixture enters a scenario's folder and clears Records before a test. A failure arrives as a
 * ProgramStop: StopOf catches it in the test process, while StopCodeOf turns it into an exit code
 * inside a child. Children are used where a limit, a user change or a mount must not stay with the
 * test process. The last two tests check how short texts are read from and stored into their fixed
 * fields.
 */
#include "records/records_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pc/stop.h"
#include "program/records_state.h"
#include "support/records_fixtures.h"
#include "support/scenario.h"
#include "support/stdout_capture.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

// Copies ranks 1 to 10 as raw bytes: ten entries of 65 bytes make 650. The view starts at index 1
// because entry 0 is not part of the file's block.
std::vector<uint8_t> TableBytes() {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&Records.RecordsTable[1]);
  return {bytes, bytes + 650};
}

// The block must hold at least 650 bytes, since the copy does not look at its size.
void SetTable(const std::vector<uint8_t>& block) {
  std::memcpy(&Records.RecordsTable[1], block.data(), 650);
}

// The file types of a folder's entries, links not followed, in name order.
std::vector<mode_t> KindsIn(const std::string& dir) {
  std::vector<mode_t> kinds;
  for (const std::string& name : NamesIn(dir)) {
    struct stat status;
    // An entry that cannot be examined counts as 0, which is no file type. Because lstat looks at
    // the link itself, a dangling link still yields S_IFLNK.
    kinds.push_back(lstat((dir + "/" + name).c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0);
  }
  return kinds;
}

// The file operations work in the current directory, as the game does.
class RecordsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The current directory belongs to the whole process, so it is remembered here and put back by
    // TearDown, which GoogleTest runs before scenario_ is destroyed.
    previous_ = fs::current_path();
    fs::current_path(scenario_.Dir());
    // Records is global and would otherwise carry one test's table into the next.
    Records = RecordsState{};
  }
  void TearDown() override { fs::current_path(previous_); }

  // Runs the operation; the exit code of its stop (-1 when it did not stop)
  // and what it wrote.
  struct Stop {
    int code = -1;
    std::string message;
  };
  // Catches nothing but ProgramStop, so another exception still fails the test. The capture is
  // finished after the catch, and so the output is collected whether or not the operation stopped.
  static Stop StopOf(const std::function<void()>& operation) {
    Stop stop;
    StdoutCapture capture;
    try {
      operation();
    } catch (const ProgramStop& halted) {
      stop.code = halted.code;
    }
    stop.message = capture.Finish();
    return stop;
  }

  // Only the game's own files: a failed save leaves no temporary file.
  std::vector<std::string> Names() const {
    // Two dot names are skipped one by one rather than all hidden names, so a leftover such as
    // .records.txt.* still shows in the list.
    std::vector<std::string> names;
    for (const std::string& name : NamesIn(scenario_.Dir()))
      if (name != ".stdout" && name != ".stderr") names.push_back(name);
    return names;
  }

  Scenario scenario_;
  fs::path previous_;
};

TEST_F(RecordsFileTest, LoadReadsRanksOneToTenFromTheFirst650Bytes) {
  // A fixed seed gives the same block in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<uint8_t> block = RandomBlock(random);
  std::vector<uint8_t> file = block;
  // The file becomes 700 bytes long; the 50 extra ones must be ignored, not refused.
  file.insert(file.end(), 50, 0xEE);
  scenario_.WriteFile("records.txt", file);
  // The pattern in entry 0 would be overwritten by a load that started one entry too early.
  std::memset(&Records.RecordsTable[0], 0xA5, sizeof(RecordEntry));

  LoadRecords();

  EXPECT_EQ(TableBytes(), block);
  EXPECT_EQ(BytesOf(Records.RecordsTable[0]), std::vector<uint8_t>(65, 0xA5))
      << "entry 0 is not part of the block";
}

TEST_F(RecordsFileTest, SaveLeavesExactlyTheBlockAndTheFileMode) {
  // The old file is 50 bytes longer than the block, so a save that wrote over it without
  // shortening it would leave a tail of 0x11.
  scenario_.WriteFile("records.txt", std::vector<uint8_t>(700, 0x11));
  // The mode must be carried over from the old file. 0640 differs from the 0644 that a newly
  // created file gets under the common umask 022.
  ASSERT_EQ(chmod("records.txt", 0640), 0);
  std::mt19937 random(8);
  std::vector<uint8_t> block = RandomBlock(random);
  SetTable(block);

  SaveRecords();

  EXPECT_EQ(scenario_.ReadFile("records.txt"), block);
  struct stat status;
  ASSERT_EQ(stat("records.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"records.txt"});
}

TEST_F(RecordsFileTest, BackupIsCreatedUnderTheUmask) {
  std::vector<uint8_t> block = TableOfPoints({30, 20, 10});
  SetTable(block);
  // A new file asked for with 0666 loses the bits of 027 and ends as 0640. The umask is
  // process-wide, so the previous one is restored right after the backup.
  mode_t previous = umask(027);
  SaveRecordsBackup();
  umask(previous);

  EXPECT_EQ(scenario_.ReadFile("recordslast.txt"), block);
  EXPECT_EQ(scenario_.ReadFile("records.txt"), EmptyRecords()) << "the backup is its own file";
  struct stat status;
  ASSERT_EQ(stat("recordslast.txt", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Lets the case tables below name an operation. In the expected messages the first half of the
// location tells them apart: 0001 for loading, 0002 for saving, 0003 for the backup.
enum class Operation { Load, Save, Backup };

void Perform(Operation operation) {
  switch (operation) {
    case Operation::Load:
      LoadRecords();
      break;
    case Operation::Save:
      SaveRecords();
      break;
    case Operation::Backup:
      SaveRecordsBackup();
      break;
  }
}

// Opening a FIFO normally waits for its other end, and nobody opens that here, so an operation
// that did not refuse it could hang. The ASSERT macros return from this helper only; the calling
// test goes on.
void ReplaceByFifo(Scenario& s) {
  fs::remove(s.PathOf("records.txt"));
  ASSERT_EQ(mkfifo(s.PathOf("records.txt").c_str(), 0644), 0);
}

// The link's target is relative and resolves from the folder of the link. The operation has to
// look at what the link leads to, because the link itself does not show that a FIFO is behind it.
void LinkToFifo(Scenario& s) {
  fs::remove(s.PathOf("records.txt"));
  ASSERT_EQ(mkfifo(s.PathOf("fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink("fifo", s.PathOf("records.txt").c_str()), 0);
}

// The helper does not create the folder "synced", so the target is missing together with its
// folder. Both loading and saving are expected to stop with error 2.
void ReplaceByDanglingLink(Scenario& s) {
  fs::remove(s.PathOf("records.txt"));
  ASSERT_EQ(symlink("synced/records.txt", s.PathOf("records.txt").c_str()), 0);
}

void ReplaceBySocket(Scenario& s) {
  fs::remove(s.PathOf("records.txt"));
  // Binding creates the file system entry, and closing the descriptor does not remove it, so a
  // socket without a listener stays behind under the name records.txt.
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = s.PathOf("records.txt");
  // sun_path is a fixed array, and the path has to fit together with its terminating zero; hence
  // strictly less, and the one extra byte in the copy.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(listener);
}

TEST_F(RecordsFileTest, FailuresStopWithTheirRunTimeErrorAndLeaveTheFileAlone) {
  // The error is both the stop's exit code and the number in its message; the location is the text
  // after "at".
  struct Case {
    const char* what;
    std::function<void(Scenario&)> arrange;
    Operation operation;
    int error;
    const char* location;
  };
  const std::vector<Case> cases = {
      {"no records.txt", [](Scenario& s) { fs::remove(s.PathOf("records.txt")); }, Operation::Load,
       2, "0001:0001"},
      {"an empty file", [](Scenario& s) { s.WriteFile("records.txt", {}); }, Operation::Load, 100,
       "0001:0002"},
      {"a file of 649 bytes",
       [](Scenario& s) { s.WriteFile("records.txt", std::vector<uint8_t>(649, 1)); },
       Operation::Load, 100, "0001:0002"},
      {"records.txt is a folder",
       [](Scenario& s) {
         // The scenario's own records.txt has to go first, since a folder cannot be created under
         // the name of an existing file.
         fs::remove(s.PathOf("records.txt"));
         fs::create_directory(s.PathOf("records.txt"));
       },
       Operation::Load, 5, "0001:0001"},
      {"saving over a folder",
       [](Scenario& s) {
         // Saving over a folder is expected to stop at 0002:0005, while the FIFO and dangling link
         // cases stop at 0002:0001.
         fs::remove(s.PathOf("records.txt"));
         fs::create_directory(s.PathOf("records.txt"));
       },
       Operation::Save, 5, "0002:0005"},
      {"a backup over a folder",
       [](Scenario& s) { fs::create_directory(s.PathOf("recordslast.txt")); }, Operation::Backup, 5,
       "0003:0005"},
      {"records.txt is a FIFO", ReplaceByFifo, Operation::Load, 5, "0001:0001"},
      {"saving over a FIFO", ReplaceByFifo, Operation::Save, 5, "0002:0001"},
      {"records.txt links to a FIFO", LinkToFifo, Operation::Load, 5, "0001:0001"},
      {"saving over a link to a FIFO", LinkToFifo, Operation::Save, 5, "0002:0001"},
      {"a backup over a FIFO",
       [](Scenario& s) { ASSERT_EQ(mkfifo(s.PathOf("recordslast.txt").c_str(), 0644), 0); },
       Operation::Backup, 5, "0003:0001"},
      {"records.txt is a dangling link", ReplaceByDanglingLink, Operation::Load, 2, "0001:0001"},
      {"saving over a dangling link", ReplaceByDanglingLink, Operation::Save, 2, "0002:0001"},
      {"records.txt is a socket", ReplaceBySocket, Operation::Load, 5, "0001:0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A scenario of its own keeps what one case arranged out of the next.
    Scenario scenario;
    fs::current_path(scenario.Dir());
    c.arrange(scenario);
    // Taken after arranging, so that the comparison shows what the operation did and not what the
    // case set up.
    std::vector<std::string> before = NamesIn(scenario.Dir());
    // Names alone would not reveal a FIFO or a link replaced by a regular file of the same name.
    std::vector<mode_t> kinds = KindsIn(scenario.Dir());
    SetTable(TableOfPoints({5}));

    Stop stop = StopOf([&] { Perform(c.operation); });

    EXPECT_EQ(stop.code, c.error);
    // The number is printed with three digits: 5 becomes "005" and 100 stays as it is. The cases
    // hold codes of one or three digits, which is what this padding covers.
    EXPECT_EQ(stop.message, "Runtime error " + std::string(c.error < 10 ? "00" : "") +
                                std::to_string(c.error) + " at " + c.location + ".\n");
    EXPECT_EQ(NamesIn(scenario.Dir()), before) << "a failed save leaves nothing behind";
    EXPECT_EQ(KindsIn(scenario.Dir()), kinds) << "and replaces nothing";
    // Leaves the case's folder before its scenario is destroyed at the end of the iteration.
    fs::current_path(scenario_.Dir());
  }
}

TEST_F(RecordsFileTest, ASaveIntoAFolderThatIsGoneFindsNoPath) {
  std::string gone = scenario_.PathOf("gone");
  fs::create_directory(gone);
  fs::current_path(gone);
  // Linux lets a process remove the folder it stands in. Relative names then lead nowhere, and
  // creating a file there fails.
  fs::remove(gone);

  Stop save = StopOf(SaveRecords);
  // The same missing folder gives another code here: the load reports a file not found, 2, where
  // the save reports 3.
  Stop load = StopOf(LoadRecords);

  EXPECT_EQ(save.code, 3);
  EXPECT_EQ(save.message, "Runtime error 003 at 0002:0001.\n");
  EXPECT_EQ(load.code, 2);
}

// In a child: the exit code of the operation's stop, its message written out.
int StopCodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const ProgramStop& stop) {
    return stop.code;
  }
  // Makes a missing stop visible twice: the output differs from any expected message, and 0 is not
  // among the expected codes.
  std::printf("no stop\n");
  return 0;
}

// A limit on the size of the files the process may write, which the system
// enforces as it does a full disk: the write is cut short or refused.
TEST_F(RecordsFileTest, AWriteThatIsRefusedStopsWith101AndKeepsTheOldFile) {
  struct Case {
    const char* what;
    rlim_t limit;
  };
  // The block needs 650 bytes, so every limit is too small: nothing fits, a part fits, or all but
  // the last byte.
  const Case cases[] = {{"no room at all", 0}, {"room for 100 bytes", 100}, {"one short", 649}};
  const std::vector<uint8_t> old = TableOfPoints({90, 80, 70});
  for (Operation operation : {Operation::Save, Operation::Backup}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const char* name = operation == Operation::Save ? "records.txt" : "recordslast.txt";
      // Both files are written anew for each case, so an earlier case cannot influence the
      // comparison with the old bytes.
      scenario_.WriteFile("records.txt", old);
      scenario_.WriteFile("recordslast.txt", old);
      ChildResult result = InChild([&] {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the save can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {c.limit, c.limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return kCannotArrange;
        // These points differ from the old table's, so any new bytes that reached the file would
        // show.
        SetTable(TableOfPoints({100}));
        return StopCodeOf([&] { Perform(operation); });
      });
      // Lowering a limit needs no privilege, so a failure to do so fails the test instead of
      // skipping it.
      ASSERT_NE(result.exitCode, kCannotArrange);
      EXPECT_EQ(result.exitCode, 101);
      EXPECT_EQ(result.output, operation == Operation::Save ? "Runtime error 101 at 0002:0002.\n"
                                                            : "Runtime error 101 at 0003:0002.\n");
      EXPECT_EQ(scenario_.ReadFile(name), old);
      EXPECT_EQ(Names(), (std::vector<std::string>{"records.txt", "recordslast.txt"}));
    }
  }
}

TEST_F(RecordsFileTest, NoFreeHandleStopsWithError4) {
  for (Operation operation : {Operation::Load, Operation::Save, Operation::Backup}) {
    ChildResult result = InChild([&] {
      // Descriptors that are already open stay usable, so the child can still print its message,
      // but opening another one fails.
      struct rlimit none = {0, 0};
      if (setrlimit(RLIMIT_NOFILE, &none) != 0) return kCannotArrange;
      return StopCodeOf([&] { Perform(operation); });
    });
    EXPECT_EQ(result.exitCode, 4);
    const char* location = operation == Operation::Load   ? "0001:0001"
                           : operation == Operation::Save ? "0002:0001"
                                                          : "0003:0001";
    EXPECT_EQ(result.output, std::string("Runtime error 004 at ") + location + ".\n");
  }
  // None of the three operations changed the table that the scenario started with.
  EXPECT_EQ(scenario_.ReadFile("records.txt"), EmptyRecords());
}

TEST_F(RecordsFileTest, AReadOnlyFileIsRefusedWithError5) {
  // Permission bits do not hold root back, so these refusals can be seen only as an ordinary user.
  if (!OrdinaryUserExists()) GTEST_SKIP() << "no ordinary user to be";
  struct Case {
    const char* what;
    mode_t folderMode, fileMode;
    const char* file;
    Operation operation;
    const char* message;
  };
  // In each case one mode alone can cause the refusal: a writable folder with a 0444 file, or a
  // 0555 folder with a 0666 file. The first case expects even a load to be refused, although 0444
  // permits reading.
  const Case cases[] = {
      {"loading a read-only records.txt", 0777, 0444, "records.txt", Operation::Load,
       "Runtime error 005 at 0001:0001.\n"},
      {"saving over a read-only records.txt", 0777, 0444, "records.txt", Operation::Save,
       "Runtime error 005 at 0002:0001.\n"},
      {"a backup over a read-only recordslast.txt", 0777, 0444, "recordslast.txt",
       Operation::Backup, "Runtime error 005 at 0003:0001.\n"},
      {"saving in a read-only folder", 0555, 0666, "records.txt", Operation::Save,
       "Runtime error 005 at 0002:0001.\n"},
  };
  const std::vector<uint8_t> old = TableOfPoints({40, 30});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scenario scenario;
    scenario.WriteFile(c.file, old);
    ASSERT_EQ(chmod(scenario.PathOf(c.file).c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(scenario.Dir().c_str(), c.folderMode), 0);

    ChildResult result = InChild([&] {
      // The user changes first, so entering the folder is already subject to that user's rights.
      if (!BecomeOrdinaryUser() || chdir(scenario.Dir().c_str()) != 0) return kCannotArrange;
      SetTable(TableOfPoints({99}));
      return StopCodeOf([&] { Perform(c.operation); });
    });

    // Removing a folder's entries needs write permission on it, so the 0555 case must be opened
    // again before cleanup. It happens ahead of the skip and the checks so that no early return
    // leaves it locked.
    chmod(scenario.Dir().c_str(), 0700);
    if (result.exitCode == kCannotArrange) GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.output, c.message);
    EXPECT_EQ(scenario.ReadFile(c.file), old);
    // The backup case wrote recordslast.txt beside the scenario's own records.txt, hence two
    // names; the others have one. A leftover temporary would raise the count.
    EXPECT_EQ(NamesIn(scenario.Dir()).size(), c.operation == Operation::Backup ? 2u : 1u);
  }
}

// A real full disk: a small tmpfs over the folder, in a mount namespace of
// the child's own, so that nothing outside the child sees it.
TEST_F(RecordsFileTest, AFullFileSystemStopsWith101AndKeepsTheOldFile) {
  const std::vector<uint8_t> old = TableOfPoints({77, 66, 55});
  ChildResult result = InChild([&] {
    // The order matters. The new namespace comes first, then its mounts are made private so that
    // the tmpfs does not spread to the parent, and the folder is entered after mounting because a
    // process already in it would stay in the covered one.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("tmpfs", scenario_.Dir().c_str(), "tmpfs", 0, "size=16k") != 0 ||
        chdir(scenario_.Dir().c_str()) != 0)
      return kCannotArrange;
    // Written before the disk is filled, so that the old file has its room.
    FILE* records = std::fopen("records.txt", "wb");
    if (!records || std::fwrite(old.data(), 1, old.size(), records) != old.size() ||
        std::fclose(records) != 0)
      return kCannotArrange;
    int filler = open("filler", O_WRONLY | O_CREAT, 0644);
    std::vector<char> page(4096, 'x');
    // Whole pages take the space quickly until one is refused; the single bytes after them use up
    // whatever a page could not.
    while (::write(filler, page.data(), page.size()) > 0) {
    }
    while (::write(filler, page.data(), 1) > 0) {
    }
    close(filler);
    SetTable(TableOfPoints({100}));
    int code = StopCodeOf(SaveRecords);
    // One byte of spare room lets a file that grew be noticed: from 651 bytes on, the read returns
    // 651 and the comparison fails.
    std::vector<uint8_t> after(old.size() + 1);
    FILE* check = std::fopen("records.txt", "rb");
    size_t got = check ? std::fread(after.data(), 1, after.size(), check) : 0;
    if (check) std::fclose(check);
    after.resize(got);
    // The findings are printed because the parent can see neither the child's memory nor its
    // mount.
    std::printf("%s\n", after == old ? "old file whole" : "old file lost");
    int others = 0;
    for (const auto& item : fs::directory_iterator(".")) {
      std::string name = item.path().filename().string();
      others += name != "records.txt" && name != "filler";
    }
    std::printf("%d other files\n", others);
    return code;
  });
  if (result.exitCode == kCannotArrange) GTEST_SKIP() << "no tmpfs can be mounted here";
  EXPECT_EQ(result.exitCode, 101);
  EXPECT_EQ(result.output, "Runtime error 101 at 0002:0002.\nold file whole\n0 other files\n");
  EXPECT_EQ(scenario_.ReadFile("records.txt"), EmptyRecords()) << "the mount was the child's own";
}

// A save killed at any moment leaves the old file or the new one.
TEST_F(RecordsFileTest, AKilledSaveLeavesTheOldOrTheNewFileNeverATornOne) {
  std::mt19937 random(10);
  const std::vector<uint8_t> first = RandomBlock(random);
  const std::vector<uint8_t> second = RandomBlock(random);

  // Kill moments spread over a few saves; how long one takes is measured
  // here, not assumed.
  SetTable(first);
  auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 10; ++k) SaveRecords();
  auto perSave = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start) /
                 10;
  // With 500 microseconds per save, the kill falls between 0 and 4000 microseconds after the wait.
  std::uniform_int_distribution<long> moment(0, 4 * perSave.count() + 2000);

  int sawFirst = 0, sawSecond = 0;
  constexpr int kRounds = 300;
  for (int rounds = 0; rounds < kRounds; ++rounds) {
    // Every other round the kill waits until the child has finished one
    // save, so that later saves are cut too, however slow the start.
    int saved[2];
    ASSERT_EQ(pipe(saved), 0);
    pid_t child = fork();
    if (child == 0) {
      close(saved[0]);
      // The file holds the first block when the rounds begin, and a child starts with the second,
      // so which block is found tells whether a save took effect.
      for (bool odd = true;; odd = !odd) {
        SetTable(odd ? second : first);
        try {
          SaveRecords();
        } catch (...) {
          // Leaves at once without running the test program's own cleanup in the child. The parent
          // then sees an exit instead of a death by signal and fails the round.
          _exit(1);
        }
        if (::write(saved[1], "s", 1) != 1) _exit(1);
      }
    }
    // With the parent's write end closed, the read below returns 0 when the child dies early
    // instead of waiting without end.
    close(saved[1]);
    char note;
    const bool noted = rounds % 2 == 0 || read(saved[0], &note, 1) == 1;
    usleep(static_cast<useconds_t>(moment(random)));
    kill(child, SIGKILL);
    // The read end stays open until after the kill; without a reader, the child's next note would
    // end it with SIGPIPE before the chosen moment.
    close(saved[0]);
    int status = 0;
    // Waits until the child is gone, so nothing can change the file while it is read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(noted && WIFSIGNALED(status)) << "the saving child stopped by itself";
    std::vector<uint8_t> now = scenario_.ReadFile("records.txt");
    ASSERT_TRUE(now == first || now == second)
        << "round " << rounds << ": " << now.size() << " bytes";
    sawFirst += now == first;
    sawSecond += now == second;
  }
  // Had only one block ever turned up, the kills would not have met the saves at different stages
  // and the rounds would prove little.
  EXPECT_GT(sawFirst, 0);
  EXPECT_GT(sawSecond, 0);
  // What the killed saves leave is only ever hidden temporaries beside it,
  // and the next save removes them.
  for (const std::string& name : Names())
    EXPECT_TRUE(name == "records.txt" || name.rfind(".records.txt.", 0) == 0) << name;
  // Whichever block the last kill left must load without a stop; the save after it clears the
  // temporaries away.
  LoadRecords();
  SaveRecords();
  EXPECT_EQ(Names(), std::vector<std::string>{"records.txt"});
}

// Players link their records into a synced folder: the save goes there, and
// the link stays.
TEST_F(RecordsFileTest, ALinkedRecordsFileStaysALinkAndTheTableReachesItsTarget) {
  Scenario synced(false);
  const std::vector<uint8_t> old = TableOfPoints({50, 40});
  synced.WriteFile("scores.bin", old);
  // 0600 lets the test see that the target keeps its own mode.
  ASSERT_EQ(chmod(synced.PathOf("scores.bin").c_str(), 0600), 0);
  fs::remove("records.txt");
  ASSERT_EQ(symlink(synced.PathOf("scores.bin").c_str(), "records.txt"), 0);

  LoadRecords();
  EXPECT_EQ(TableBytes(), old);
  const std::vector<uint8_t> table = TableOfPoints({60, 50, 40});
  SetTable(table);
  SaveRecords();

  struct stat status;
  // lstat examines the link itself; stat would follow it and report a regular file in either case.
  ASSERT_EQ(lstat("records.txt", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced by a file";
  EXPECT_EQ(fs::read_symlink("records.txt"), fs::path(synced.PathOf("scores.bin")));
  EXPECT_EQ(synced.ReadFile("scores.bin"), table);
  ASSERT_EQ(stat(synced.PathOf("scores.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // No temporary may stay in the target's folder, nor in the link's.
  EXPECT_EQ(NamesIn(synced.Dir()), std::vector<std::string>{"scores.bin"});
  EXPECT_EQ(Names(), std::vector<std::string>{"records.txt"});
}

TEST(RecordsText, TextOfShowsTheLengthByteButNeverMoreThan19Characters) {
  struct Case {
    uint8_t length;
    size_t shown;
  };
  const Case cases[] = {{0, 0}, {1, 1}, {6, 6}, {19, 19}, {20, 19}, {128, 19}, {255, 19}};
  ShortText field;
  // The field holds 'a' to 's' in all 19 places, so the length of the text read shows where
  // reading ended.
  for (size_t k = 0; k < 19; ++k) field.characters[k] = static_cast<char>('a' + k);

  for (const Case& c : cases) {
    field.length = c.length;
    EXPECT_EQ(TextOf(field), std::string("abcdefghijklmnopqrs").substr(0, c.shown))
        << "length byte " << int(c.length);
  }
}

TEST(RecordsText, StoreTextKeepsTheFirst19CharactersAndTheBytesPastThem) {
  struct Case {
    std::string text;
    uint8_t length;
  };
  const Case cases[] = {{"", 0},
                        {"On", 2},
                        {"Very Easy", 9},
                        {"exactly nineteen ch", 19},
                        {"twenty five characters..", 19}};
  for (const Case& c : cases) {
    ShortText field;
    // Filler in the length and the characters shows which bytes are written: after storing "On"
    // the length is 2 and 17 '#' remain.
    field.length = 0xEE;
    field.characters.fill('#');
    StoreText(field, c.text);
    EXPECT_EQ(field.length, c.length) << c.text;
    std::string expected = c.text.substr(0, 19) + std::string(19 - c.length, '#');
    EXPECT_EQ(std::string(field.characters.data(), 19), expected);
  }
}

}  // namespace
}  // namespace snake::testing
