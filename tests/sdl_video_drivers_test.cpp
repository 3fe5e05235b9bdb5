/*
 * Checks which SDL video drivers are worth trying in a given environment, what the player is told
 * when none opens a display, and how SDL_VIDEODRIVER is read. The first three tests walk tables of
 * cases and feed each row's variables to the code through From, so the machine's real environment
 * plays no part in them. The last test changes the process environment itself and puts the old
 * value back at the end.
 */
#include "window/sdl_video_drivers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace snake {
namespace {

using Variables = std::map<std::string, std::string>;

// Stands in for getenv: a missing name gives nullptr, while a name set to "" gives an empty
// string, and the rows depend on that difference. The map is held by reference and the returned
// pointers point into it, so it must outlive the Environment.
Environment From(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

// An empty list gives "", which is how a row says that no driver is expected.
std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

// The expected lists keep this order.
const std::vector<std::string> kDebianBuild = {"x11",       "wayland", "KMSDRM",
                                               "offscreen", "dummy",   "evdev"};

// x11 and KMSDRM are expected even with no variable pointing to them. Wayland needs an absolute
// XDG_RUNTIME_DIR, an absolute WAYLAND_DISPLAY or a WAYLAND_SOCKET, and is not added when the SDL
// was built without it.
TEST(SdlVideoDriversTest, TriesTheDriversThatCanReachADisplay) {
  struct Case {
    const char* what;
    std::vector<std::string> built;
    Variables environment;
    const char* expected;
  } cases[] = {
      {"a Wayland session",
       kDebianBuild,
       {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "x11,wayland,KMSDRM"},
      {"an X session",
       kDebianBuild,
       {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
       "x11,wayland,KMSDRM"},
      {"no runtime folder: Wayland could only complain",
       kDebianBuild,
       {{"DISPLAY", ":0"}},
       "x11,KMSDRM"},
      {"a relative runtime folder is no runtime folder",
       kDebianBuild,
       {{"XDG_RUNTIME_DIR", "run"}},
       "x11,KMSDRM"},
      {"an empty runtime folder is none", kDebianBuild, {{"XDG_RUNTIME_DIR", ""}}, "x11,KMSDRM"},
      {"a Wayland display given by its absolute path",
       kDebianBuild,
       {{"WAYLAND_DISPLAY", "/run/user/1000/wayland-1"}},
       "x11,wayland,KMSDRM"},
      {"a Wayland display by name needs the runtime folder",
       kDebianBuild,
       {{"WAYLAND_DISPLAY", "wayland-0"}},
       "x11,KMSDRM"},
      {"a socket handed over by the compositor",
       kDebianBuild,
       {{"WAYLAND_SOCKET", "5"}},
       "x11,wayland,KMSDRM"},
      {"an SDL without Wayland",
       {"x11", "KMSDRM", "offscreen", "dummy"},
       {{"XDG_RUNTIME_DIR", "/run/user/0"}},
       "x11,KMSDRM"},
      {"only drivers that draw nowhere", {"offscreen", "dummy"}, {}, ""},
      {"an empty SDL_VIDEODRIVER counts as unset",
       kDebianBuild,
       {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ":0"}},
       "x11,KMSDRM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Joined(VideoDriversToTry(c.built, From(c.environment))), c.expected) << c.what;
}

// The note about DISPLAY and WAYLAND_DISPLAY goes away as soon as one of them has a value, as with
// ":9". SDL's own reason is expected only when the player named a driver, and then the tried list
// is left out.
TEST(SdlVideoDriversTest, SaysWhichDriversWereTried) {
  struct Case {
    const char* what;
    std::vector<std::string> tried;
    Variables environment;
    const char* expected;
  } cases[] = {
      {"nothing set",
       {"x11", "KMSDRM"},
       {},
       "snake: no display: tried the video drivers x11 and KMSDRM (neither DISPLAY nor "
       "WAYLAND_DISPLAY is set)"},
      {"a display that does not answer",
       {"x11", "wayland", "KMSDRM"},
       {{"DISPLAY", ":9"}},
       "snake: no display: tried the video drivers x11, wayland and KMSDRM"},
      {"an empty DISPLAY counts as unset",
       {"x11"},
       {{"DISPLAY", ""}},
       "snake: no display: tried the video drivers x11 (neither DISPLAY nor WAYLAND_DISPLAY is "
       "set)"},
      {"the player's own choice",
       {"x11", "KMSDRM"},
       {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", ":0"}},
       "snake: no display: SDL_VIDEODRIVER=wayland did not open one (SDL's reason)"},
      {"an empty SDL_VIDEODRIVER is no choice",
       {"x11", "KMSDRM"},
       {{"SDL_VIDEODRIVER", ""}},
       "snake: no display: tried the video drivers x11 and KMSDRM (neither DISPLAY nor "
       "WAYLAND_DISPLAY is set)"},
      {"no driver at all",
       {},
       {{"DISPLAY", ":0"}},
       "snake: no display: this SDL has no video driver that shows a window"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoDisplayMessage(c.tried, From(c.environment), "SDL's reason"), c.expected) << c.what;
}

TEST(SdlVideoDriversTest, ThePlayersChoiceIsAVariableThatNamesADriver) {
  struct Case {
    const char* what;
    Variables environment;
    // A list comes back whole, "x11,wayland", not split into names.
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"unset", {}, std::nullopt},
      {"set but empty, as SDL_VIDEODRIVER= leaves it", {{"SDL_VIDEODRIVER", ""}}, std::nullopt},
      {"one driver", {{"SDL_VIDEODRIVER", "wayland"}}, "wayland"},
      {"a list", {{"SDL_VIDEODRIVER", "x11,wayland"}}, "x11,wayland"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChosenVideoDrivers(From(c.environment)), c.chosen) << c.what;
}

// An empty variable leaves the environment before SDL can read it; a choice
// stays.
TEST(SdlVideoDriversTest, AnEmptyVariableIsTakenOutOfTheEnvironment) {
  const char* const before = std::getenv("SDL_VIDEODRIVER");
  // The text is copied because setenv and unsetenv may invalidate the pointer from getenv;
  // afterwards that pointer is only tested for null.
  const std::string saved = before ? before : "";
  struct Case {
    const char* value;
    const char* after;  // nullptr: unset
  };
  const Case cases[] = {{"", nullptr}, {"x11", "x11"}, {nullptr, nullptr}};
  for (const Case& c : cases) {
    // Each row sets up its own start, overwriting what is there, so no row depends on the one
    // before.
    if (c.value)
      setenv("SDL_VIDEODRIVER", c.value, 1);
    else
      unsetenv("SDL_VIDEODRIVER");
    UnsetEmptyVideoDriver();
    const char* after = std::getenv("SDL_VIDEODRIVER");
    // Optional strings compare the text and allow for unset; bare pointers would compare
    // addresses.
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt,
              c.after ? std::optional<std::string>(c.after) : std::nullopt)
        << (c.value ? c.value : "(unset)");
  }
  // The checks above are EXPECT, not ASSERT, so a failing row still reaches this restore.
  if (before)
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace snake
