/*
 * Checks where screenshots go and what they are called. AskPicturesFolder gets the desktop's
 * answer, ChoosePictureFolder turns such an answer and the home path into a folder, and
 * ScreenshotName adds the numbered name. Home supplies real folders to choose among, and
 * Environment changes the variables the tool reads and puts them back at the end of its scope.
 */
#include "window/picture_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace snake {
namespace {

namespace fs = std::filesystem;

// A home folder of the test's own, removed with everything in it.
class Home {
 public:
  Home() {
    std::string pattern = (fs::temp_directory_path() / "snake-pictures-XXXXXX").string();
    // mkdtemp fills in the X's in place. On failure dir_ stays empty, which the tests assert
    // against before they build paths from it.
    if (mkdtemp(pattern.data())) dir_ = pattern;
  }
  ~Home() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  // A copy would remove the folder while the other object still used it.
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;
  const std::string& Dir() const { return dir_; }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

TEST(PictureFolder, ThePicturesFolderElsePicturesAtHomeElseTheCurrentFolder) {
  const Home home;
  ASSERT_FALSE(home.Dir().empty());
  const std::string h = home.Dir();
  fs::create_directory(h + "/Bilder");
  std::ofstream(h + "/a-file") << "x";
  struct Case {
    const char* what;
    bool picturesAtHome;  // whether ~/Pictures is a folder
    // nullopt means no answer came, an empty string that an empty one did; both fall through to
    // the next choice.
    std::optional<std::string> answer;
    bool haveHome;
    std::string chosen;
  };
  const std::vector<Case> cases = {
      {"the answer", true, h + "/Bilder", true, h + "/Bilder"},
      {"the answer with a slash", false, h + "/Bilder/", true, h + "/Bilder"},
      {"the answer without a home", false, h + "/Bilder", false, h + "/Bilder"},
      {"home itself means none is set", true, h, true, h + "/Pictures"},
      {"home with a slash", true, h + "/", true, h + "/Pictures"},
      {"home itself, no ~/Pictures", false, h, true, "."},
      {"an answer that is not there", true, h + "/Fotos", true, h + "/Pictures"},
      {"an answer that is a file", true, h + "/a-file", true, h + "/Pictures"},
      {"no answer", true, std::nullopt, true, h + "/Pictures"},
      {"no answer, no ~/Pictures", false, std::nullopt, true, "."},
      {"no answer, no home", true, std::nullopt, false, "."},
      {"an empty answer", false, std::string(), true, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one home, so ~/Pictures is made afresh for each.
    fs::remove_all(h + "/Pictures");
    if (c.picturesAtHome) fs::create_directory(h + "/Pictures");
    EXPECT_EQ(ChoosePictureFolder(c.answer, c.haveHome ? h.c_str() : nullptr), c.chosen);
  }
  fs::remove_all(h + "/Pictures");
  // A plain file named Pictures does not count as the folder.
  std::ofstream(h + "/Pictures") << "a file named Pictures";
  EXPECT_EQ(ChoosePictureFolder(std::nullopt, h.c_str()), ".");
}

// Four digits are a minimum: 42 becomes 0042, while 12345 keeps all five. The current folder adds
// no "./".
TEST(PictureFolder, ScreenshotNamesAreNumberedInTheFolder) {
  EXPECT_EQ(ScreenshotName(".", 1), "snake-0001.png");
  EXPECT_EQ(ScreenshotName("/home/a/Pictures", 42), "/home/a/Pictures/snake-0042.png");
  EXPECT_EQ(ScreenshotName("/p", 12345), "/p/snake-12345.png");
}

// Sets environment variables for the life of the object.
class Environment {
 public:
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~Environment() {
    // Newest first, so that a name set twice ends with its original value, which was saved first.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The desktop's own tool, asked as the window asks it.
TEST(PictureFolder, TheDesktopsToolIsAskedForThePicturesFolder) {
  if (access("/usr/bin/xdg-user-dir", X_OK) != 0) GTEST_SKIP() << "xdg-user-dir is not installed";
  const Home home;
  ASSERT_FALSE(home.Dir().empty());
  fs::create_directories(home.PathOf(".config"));
  // $HOME stays literal in the file for the tool to expand. Bilder is never created, so the answer
  // comes back without a check that it exists.
  std::ofstream(home.PathOf(".config/user-dirs.dirs")) << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  {
    Environment environment;
    environment.Set("HOME", home.Dir());
    // Set as well as HOME, since the tester's own value would lead the tool to another
    // configuration.
    environment.Set("XDG_CONFIG_HOME", home.PathOf(".config"));
    EXPECT_EQ(AskPicturesFolder(), home.Dir() + "/Bilder");

    std::ofstream(home.PathOf(".config/user-dirs.dirs")) << "# nothing set\n";
    EXPECT_EQ(AskPicturesFolder(), home.Dir()) << "the tool's answer when none is set";
  }
  {
    Environment environment;
    // The home folder holds no such program, so the search through PATH finds nothing.
    environment.Set("PATH", home.Dir());
    EXPECT_EQ(AskPicturesFolder(), std::nullopt) << "no tool, no answer";
  }
}

}  // namespace
}  // namespace snake
