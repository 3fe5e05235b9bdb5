// A path's folder and name, as the safe write makes its temporary beside the
// target: a bare name is in the current folder, and a name at the root in the
// root, never in a folder named "".
#include "files/path_parts.h"

#include <gtest/gtest.h>

namespace snake {
namespace {

TEST(PathParts, APathSplitsAtItsLastSlash) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"records.txt", ".", "records.txt"},
      {"/records.txt", "/", "records.txt"},
      {"games/2026-01-01.txt", "games", "2026-01-01.txt"},
      {"/home/player/.local/share/snake/records.txt", "/home/player/.local/share/snake",
       "records.txt"},
      {"./records.txt", ".", "records.txt"},
      {"games/", "games", ""},
      {"", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(NameOf(c.path), c.name) << c.path;
  }
}

}  // namespace
}  // namespace snake
