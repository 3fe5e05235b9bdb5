// A file that cannot be made where the player asked is refused with its real
// cause: what stands there, or in place of its folder.
#include "files/file_kind.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/scenario.h"

namespace snake::testing {
namespace {

namespace fs = std::filesystem;

// Makes a socket file at `path`; the descriptor is closed, the file stays.
bool MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  // The length test above also turns away a path that exactly fills sun_path, because strcpy
  // writes the terminating zero as well.
  std::strcpy(address.sun_path, path.c_str());
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

TEST(FileKind, WhatStandsWhereAFileOrAFolderIsWanted) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> arrange;  // makes "t"
    Wanted wanted;
    // No value means nothing is in the way: either the path is free or the wanted kind stands
    // there. Otherwise the whole text has to match.
    std::optional<std::string> wrong;
  };
  // The temporary stream closes at the end of the statement, so the file is complete before
  // WrongKind looks at it.
  const auto file = [](const std::string& t) { std::ofstream(t) << "x"; };
  const auto folder = [](const std::string& t) { fs::create_directory(t); };
  // symlink stores the target's text without looking for it, so a link may point at nothing. A
  // relative target is looked up from the link's own folder: "gone" is sought beside t, while "t"
  // leads back to the link itself and makes the circle.
  const auto linkTo = [](const char* target) {
    return [target](const std::string& t) { ASSERT_EQ(symlink(target, t.c_str()), 0); };
  };
  // A link is judged by where it leads: /etc/passwd passes as a file, and /dev/null is reported as
  // a character device with no word of the link.
  const Case cases[] = {
      {"nothing", [](const std::string&) {}, Wanted::File, std::nullopt},
      {"a regular file", file, Wanted::File, std::nullopt},
      {"a folder", folder, Wanted::Folder, std::nullopt},
      {"a folder for a file", folder, Wanted::File, "a folder, not a regular file"},
      {"a file for a folder", file, Wanted::Folder, "a regular file, not a folder"},
      {"a FIFO", [](const std::string& t) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); }, Wanted::File,
       "a FIFO, not a regular file"},
      {"a FIFO for a folder", [](const std::string& t) { ASSERT_EQ(mkfifo(t.c_str(), 0644), 0); },
       Wanted::Folder, "a FIFO, not a folder"},
      {"a character device", linkTo("/dev/null"), Wanted::File,
       "a character device, not a regular file"},
      {"a socket", [](const std::string& t) { ASSERT_TRUE(MakeSocket(t)); }, Wanted::File,
       "a socket, not a regular file"},
      {"a link to a file", linkTo("/etc/passwd"), Wanted::File, std::nullopt},
      {"a link to a folder", linkTo("/tmp"), Wanted::Folder, std::nullopt},
      {"a dangling link", linkTo("gone"), Wanted::File, "a link to gone, which is not there"},
      {"a dangling link for a folder", linkTo("/nowhere/games"), Wanted::Folder,
       "a link to /nowhere/games, which is not there"},
      {"a link in a circle", linkTo("t"), Wanted::Folder, "a link that leads round in a circle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case uses the name t, and mkfifo, symlink and bind fail on a name already taken, so
    // the Scenario is made anew inside the loop.
    Scenario scenario(false);
    // A failed ASSERT inside arrange returns from that function alone; the comparison below still
    // runs.
    c.arrange(scenario.PathOf("t"));
    EXPECT_EQ(WrongKind(scenario.PathOf("t"), c.wanted), c.wrong);
  }
}

TEST(FileKind, WhyAFileWasNotMadeNamesWhatIsInTheWay) {
  Scenario scenario(false);
  ASSERT_EQ(mkfifo(scenario.PathOf("fifo").c_str(), 0644), 0);
  std::ofstream(scenario.PathOf("file")) << "x";
  fs::create_directory(scenario.PathOf("folder"));
  ASSERT_EQ(symlink("gone", scenario.PathOf("dangling").c_str()), 0);
  struct Case {
    std::string path;
    // Handed in directly, so a row for a full disk needs no full disk.
    int error;
    std::string why;
  };
  // What the path shows comes before the error's own text. A FIFO explains EINVAL and a missing
  // folder explains ENOENT, but a regular file with ENOSPC, or a free name in an existing folder
  // with EACCES, leaves only strerror to tell the cause.
  const Case cases[] = {
      {"/dev/null", EINVAL, "it is a character device, not a regular file"},
      {"/dev/full", EINVAL, "it is a character device, not a regular file"},
      {scenario.PathOf("fifo"), EINVAL, "it is a FIFO, not a regular file"},
      {scenario.PathOf("folder"), EISDIR, "it is a folder, not a regular file"},
      {scenario.PathOf("dangling"), ENOENT, "it is a link to gone, which is not there"},
      {scenario.PathOf("gone/game.txt"), ENOENT, "there is no folder " + scenario.PathOf("gone")},
      {scenario.PathOf("file/game.txt"), ENOTDIR,
       scenario.PathOf("file") + " is a regular file, not a folder"},
      {scenario.PathOf("file"), ENOSPC, std::strerror(ENOSPC)},
      {scenario.PathOf("new.txt"), EACCES, std::strerror(EACCES)},
  };
  for (const Case& c : cases) EXPECT_EQ(WhyNotMade(c.path, c.error), c.why) << c.path;
}

}  // namespace
}  // namespace snake::testing
