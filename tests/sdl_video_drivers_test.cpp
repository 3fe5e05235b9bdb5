#include "window/sdl_video_drivers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace snake {
namespace {

using Variables = std::map<std::string, std::string>;

Environment From(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ",") + name;
  return out;
}

const std::vector<std::string> kDebianBuild = {"x11",       "wayland", "KMSDRM",
                                               "offscreen", "dummy",   "evdev"};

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
  };
  for (const Case& c : cases)
    EXPECT_EQ(Joined(VideoDriversToTry(c.built, From(c.environment))), c.expected) << c.what;
}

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
      {"no driver at all",
       {},
       {{"DISPLAY", ":0"}},
       "snake: no display: this SDL has no video driver that shows a window"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoDisplayMessage(c.tried, From(c.environment), "SDL's reason"), c.expected) << c.what;
}

}  // namespace
}  // namespace snake
