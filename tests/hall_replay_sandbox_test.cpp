// Who a replay is and what it may touch. A server started as root runs its
// replays as an unprivileged user: not uid 0, no capabilities, no process of
// its own, no file written outside its folder, its launcher out of its
// reach. A user that would not do is refused before the server starts.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "hall/replay_child.h"
#include "hall/replay_user.h"
#include "support/hall_replays.h"
#include "support/records_fixtures.h"

namespace snake {
namespace {

using testing::Exists;
using testing::ExpectAnnsTable;
using testing::RecordGame;
using testing::TemporaryFolder;
using testing::TestLimits;

std::optional<uid_t> UidOf(const char* name) {
  const passwd* user = getpwnam(name);
  if (!user) return std::nullopt;
  return user->pw_uid;
}

TEST(HallReplayUser, RootsReplaysBecomeAnUnprivilegedUserAndOthersRunAsThemselves) {
  const std::optional<uid_t> nobody = UidOf("nobody"), daemon = UidOf("daemon");
  if (!nobody || !daemon) GTEST_SKIP() << "the users nobody and daemon are not both here";
  struct Case {
    const char* asked;
    uid_t server;
    bool chosen;
    std::optional<uid_t> user;  // nothing: the server's own
    std::string refusal;        // the start of it
  };
  const Case cases[] = {
      {"", 0, true, *nobody, ""},
      {"daemon", 0, true, *daemon, ""},
      {"root", 0, false, std::nullopt, "--replay-user root: is root; replays never run as root"},
      {"no-such-user-of-snake", 0, false, std::nullopt,
       "--replay-user no-such-user-of-snake: there is no such user"},
      {"", *daemon, true, std::nullopt, ""},
      {"daemon", *daemon, true, std::nullopt, ""},
      {"nobody", *daemon, false, std::nullopt,
       "--replay-user nobody: only a server started as root"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.asked) + " asked of uid " + std::to_string(c.server));
    std::optional<ReplayUser> user;
    std::string refusal;
    EXPECT_EQ(ChooseReplayUser(c.asked, c.server, user, refusal), c.chosen);
    EXPECT_EQ(user.has_value(), c.user.has_value());
    if (user && c.user) {
      EXPECT_EQ(user->uid, *c.user);
    }
    EXPECT_EQ(refusal.substr(0, c.refusal.size()), c.refusal) << refusal;
  }
}

class HallReplayAsRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the server is not root here";
    if (!UidOf("nobody")) GTEST_SKIP() << "there is no user nobody";
  }
};

// What the replay of a server started as root finds out about itself, as
// one line of JSON: its user, its capabilities, and whether it may start a
// process, signal its launcher, write here and there, list the replays'
// folder.
std::string Prober(const TemporaryFolder& programs, const TemporaryFolder& runs) {
  return programs.Program(
      "replay",
      "import json\n"
      "said = {'uid': os.getuid(), 'euid': os.geteuid(), 'gid': os.getgid(),\n"
      "        'groups': os.getgroups()}\n"
      "for line in open('/proc/self/status'):\n"
      "    key, _, value = line.partition(':')\n"
      "    if key in ('CapEff', 'CapPrm', 'NoNewPrivs'): said[key] = value.strip()\n"
      "def tried(act):\n"
      "    try:\n"
      "        act()\n"
      "        return 'done'\n"
      "    except OSError as error:\n"
      "        return 'refused'\n"
      "def fork():\n"
      "    if os.fork() == 0: os._exit(0)\n"
      "said['fork'] = tried(fork)\n"
      "said['signal its launcher'] = tried(lambda: os.kill(os.getppid(), 0))\n"
      "def write(path): return tried(lambda: open(path, 'w').write('x'))\n"
      "here = os.getcwd()\n"
      "said['write'] = {path: write(path) for path in ['here', 'run/here', '" +
          runs.Path() + "/planted', '" + programs.Path() +
          "/planted', '/tmp/snake-hall-planted', "
          "'/var/tmp/snake-hall-planted', os.path.dirname(here) + '/planted']}\n"
          "said['list the replays'] = tried(lambda: os.listdir(os.path.dirname(here)))\n"
          "status = os.stat('.')\n"
          "said['folder'] = [oct(status.st_mode & 0o777), status.st_uid]\n"
          "sys.stderr.write(json.dumps(said)); sys.exit(64)");
}

TEST_F(HallReplayAsRoot, AReplayIsNobodyWithoutPrivilegesAndWritesOnlyInItsFolder) {
  TemporaryFolder programs, runs;
  // What a faulty run may have left in the shared folders is not this run's.
  const std::string planted[] = {"/tmp/snake-hall-planted", "/var/tmp/snake-hall-planted"};
  for (const std::string& path : planted) unlink(path.c_str());
  const ReplayChild child(Prober(programs, runs), TestLimits(), runs.Path());
  ASSERT_TRUE(child.User());
  EXPECT_EQ(child.User()->name, "nobody");
  const ReplayResult result = child.Run({"wait 1\n", ReplayRequest::Picture::None});
  ASSERT_EQ(result.end, ReplayResult::End::Refused) << result.message;
  const nlohmann::json said = nlohmann::json::parse(result.message);
  const passwd* nobody = getpwnam("nobody");
  EXPECT_EQ(said["uid"], nobody->pw_uid);
  EXPECT_EQ(said["euid"], nobody->pw_uid);
  EXPECT_EQ(said["gid"], nobody->pw_gid);
  EXPECT_EQ(said["groups"], nlohmann::json::array({nobody->pw_gid}));
  EXPECT_EQ(said["CapEff"], "0000000000000000");
  EXPECT_EQ(said["CapPrm"], "0000000000000000");
  EXPECT_EQ(said["NoNewPrivs"], "1");
  EXPECT_EQ(said["fork"], "refused");
  EXPECT_EQ(said["signal its launcher"], "refused");
  EXPECT_EQ(said["list the replays"], "refused");
  EXPECT_EQ(said["folder"], nlohmann::json::array({"0o700", nobody->pw_uid}));
  for (const auto& [path, outcome] : said["write"].items()) {
    SCOPED_TRACE(path);
    const bool own = path == "here" || path == "run/here";
    // The shared temporary folders are anyone's to write but in the
    // launcher's view of the files, which keeps them read-only.
    const bool sharedTemporary = path.rfind("/tmp/", 0) == 0 || path.rfind("/var/tmp/", 0) == 0;
    if (sharedTemporary && !child.WritesConfined()) continue;
    EXPECT_EQ(outcome, own ? "done" : "refused");
  }
  EXPECT_FALSE(Exists(programs.Path() + "/planted") || Exists(runs.Path() + "/planted") ||
               Exists(planted[0]) || Exists(planted[1]));
  for (const std::string& path : planted) unlink(path.c_str());
  EXPECT_TRUE(child.WritesConfined()) << "the kernel gives no mount namespace here";
}

TEST_F(HallReplayAsRoot, TheUserNamedIsTheReplaysUser) {
  if (!UidOf("daemon")) GTEST_SKIP() << "there is no user daemon";
  TemporaryFolder programs, runs;
  const ReplayChild child(
      programs.Program("replay", "sys.stderr.write(str(os.getuid())); sys.exit(64)"), TestLimits(),
      runs.Path(), "daemon");
  EXPECT_EQ(child.Run({"wait 1\n", ReplayRequest::Picture::None}).message,
            std::to_string(*UidOf("daemon")));
}

// A checkout in a folder only root may enter (a clone in root's home): the
// launcher runs snake-replay from the file it opened, so nobody needs only
// to be allowed to run the file, not to reach its folder.
TEST_F(HallReplayAsRoot, AReplayProgramInAFolderOnlyRootEntersStillRuns) {
  TemporaryFolder closed, runs;
  ASSERT_EQ(chmod(closed.Path().c_str(), 0700), 0);
  const std::string program = closed.Path() + "/snake-replay";
  std::filesystem::copy_file(SNAKE_REPLAY_BINARY, program);
  const ReplayChild child(program, TestLimits(), runs.Path());
  ASSERT_TRUE(child.User());
  const std::string script = RecordGame();
  ASSERT_FALSE(script.empty());
  ExpectAnnsTable(child.Run({script, ReplayRequest::Picture::None}));
}

// Whatever would keep the replays from running is said at the start: a
// user that will not do, a folder or a program its user cannot reach.
TEST_F(HallReplayAsRoot, AReplayUserThatCannotBeUsedIsRefusedAtTheStart) {
  TemporaryFolder programs, runs, closed;
  ASSERT_EQ(chmod(closed.Path().c_str(), 0700), 0);
  const std::string program = programs.Program("replay", "sys.exit(64)");
  const std::string closedProgram = closed.Program("replay", "sys.exit(64)");
  struct Case {
    const char* what;
    std::string program, folder, user;
    bool refusedUser;  // else the replays cannot be had at all
    std::string message;
  };
  const Case cases[] = {
      {"root", program, runs.Path(), "root", true,
       "--replay-user root: is root; replays never run as root"},
      {"a user that is not there", program, runs.Path(), "no-such-user-of-snake", true,
       "--replay-user no-such-user-of-snake: there is no such user"},
      {"a folder the user cannot enter", program, closed.Path(), "", false,
       "the user nobody cannot enter " + closed.Path() + "/snake-hall-replays-"},
      {"a program the user cannot run", closedProgram, runs.Path(), "", false,
       "the user nobody cannot run " + closedProgram},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const ReplayChild child(c.program, TestLimits(), c.folder, c.user);
      ADD_FAILURE() << "started";
    } catch (const ReplayUserRefused& refused) {
      EXPECT_TRUE(c.refusedUser);
      EXPECT_EQ(std::string(refused.what()).substr(0, c.message.size()), c.message);
    } catch (const ReplayStartError& error) {
      EXPECT_FALSE(c.refusedUser);
      EXPECT_EQ(std::string(error.what()).substr(0, c.message.size()), c.message);
    }
    EXPECT_TRUE(runs.Empty()) << "nothing left in the folder";
    EXPECT_EQ(testing::NamesIn(closed.Path()), std::vector<std::string>{"replay"})
        << "nothing left in the folder";
  }
}

}  // namespace
}  // namespace snake
