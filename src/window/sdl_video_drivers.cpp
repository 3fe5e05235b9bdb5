/*
 * Picks the video drivers worth asking SDL for and words the failure when none opens a display.
 * The environment comes in as a function, except in UnsetEmptyVideoDriver, which reads and changes
 * the process's own. Throughout, a variable that is set but empty counts as missing.
 */
#include "window/sdl_video_drivers.h"

#include <stdlib.h>

#include <algorithm>

namespace snake {

namespace {

// Without a display SDL would fall back to a driver that draws nowhere, and
// the game would run on unseen; these are the ones that show a window.
const char* const kRealVideoDrivers[] = {"x11", "wayland", "KMSDRM"};

bool IsSet(const Environment& environment, const char* name) {
  const char* value = environment(name);
  return value && *value;
}

bool IsAbsolute(const Environment& environment, const char* name) {
  const char* value = environment(name);
  return value && value[0] == '/';
}

bool WaylandReachable(const Environment& environment) {
  // A bare name such as wayland-0 in WAYLAND_DISPLAY is not enough: it is looked up in
  // XDG_RUNTIME_DIR, which must then be absolute.
  return IsSet(environment, "WAYLAND_SOCKET") || IsAbsolute(environment, "WAYLAND_DISPLAY") ||
         IsAbsolute(environment, "XDG_RUNTIME_DIR");
}

std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "x11, wayland and KMSDRM", two as "x11 and wayland".
    if (i) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

std::optional<std::string> ChosenVideoDrivers(const Environment& environment) {
  if (!IsSet(environment, "SDL_VIDEODRIVER")) return std::nullopt;
  return std::string(environment("SDL_VIDEODRIVER"));
}

void UnsetEmptyVideoDriver() {
  // Set and yet not a choice means empty, the one case to remove.
  if (getenv("SDL_VIDEODRIVER") && !ChosenVideoDrivers(getenv)) unsetenv("SDL_VIDEODRIVER");
}

std::vector<std::string> VideoDriversToTry(const std::vector<std::string>& built,
                                           const Environment& environment) {
  std::vector<std::string> drivers;
  // Walks the list above, so the order of `built` has no effect on the result.
  for (const char* driver : kRealVideoDrivers) {
    if (std::find(built.begin(), built.end(), driver) == built.end()) continue;
    if (std::string(driver) == "wayland" && !WaylandReachable(environment)) continue;
    drivers.push_back(driver);
  }
  return drivers;
}

std::string NoDisplayMessage(const std::vector<std::string>& tried, const Environment& environment,
                             const std::string& sdlError) {
  // With a choice made, `tried` is ignored; only this branch quotes SDL's error.
  if (const std::optional<std::string> chosen = ChosenVideoDrivers(environment))
    return "snake: no display: SDL_VIDEODRIVER=" + *chosen + " did not open one (" + sdlError + ")";
  std::string message = "snake: no display: ";
  message += tried.empty() ? std::string("this SDL has no video driver that shows a window")
                           : "tried the video drivers " + Listed(tried);
  if (!IsSet(environment, "DISPLAY") && !IsSet(environment, "WAYLAND_DISPLAY"))
    message += " (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  return message;
}

}  // namespace snake
