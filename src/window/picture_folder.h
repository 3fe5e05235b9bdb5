// Where the window's screenshots go: the desktop's pictures folder, as
// xdg-user-dir names it, else ~/Pictures when there is one, else the current
// folder (the game's own, which `snake --user` keeps out of sight).
#pragma once

#include <optional>
#include <string>

namespace snake {

// What `xdg-user-dir PICTURES` prints, without its line end; nothing when the
// tool is missing or fails. Run without a shell, with no signal blocked.
std::optional<std::string> AskPicturesFolder();

// The folder from that answer and the home folder (either may be missing).
// The tool answers the home folder itself when no pictures folder is set;
// that counts as no answer. A folder is taken only if it is one.
std::string ChoosePictureFolder(const std::optional<std::string>& answer, const char* home);

// The screenshot's name in the folder: snake-NNNN.png.
std::string ScreenshotName(const std::string& folder, int number);

}  // namespace snake
