// Which of SDL's video drivers the window asks for, and what it says when none
// of them opens a display. Pure functions of the environment, so that they
// are tested without a display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace snake {

// Reads one environment variable; nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// The player's own choice of drivers, SDL_VIDEODRIVER, when it names one: an
// empty one counts as unset.
std::optional<std::string> ChosenVideoDrivers(const Environment& environment);

// SDL reads SDL_VIDEODRIVER itself and takes an empty one for a choice: the
// drivers chosen here could not be asked for, and SDL would fall back to one
// that draws nowhere, the game running on unseen. So an empty one is taken
// out of the environment, before SDL starts.
void UnsetEmptyVideoDriver();

// The drivers that show a window, in the order they are tried, less those
// that SDL was built without (`built`) and those that cannot reach a display
// from this environment: Wayland's library finds its display through
// WAYLAND_SOCKET, an absolute WAYLAND_DISPLAY or XDG_RUNTIME_DIR, and with
// none of them it can only complain on standard error.
std::vector<std::string> VideoDriversToTry(const std::vector<std::string>& built,
                                           const Environment& environment);

// The one line for standard error when no display opened: the drivers tried
// (`tried`, or SDL_VIDEODRIVER's when it is set, with SDL's reason) and the
// display variables that were missing.
std::string NoDisplayMessage(const std::vector<std::string>& tried, const Environment& environment,
                             const std::string& sdlError);

}  // namespace snake
