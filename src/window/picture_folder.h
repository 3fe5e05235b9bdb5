// Where the window's screenshots go: the desktop's pictures folder, as
// xdg-user-dir names it, else ~/Pictures when there is one, else the current
// folder (the game's own, which `snake --user` keeps out of sight, so the
// title names it).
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

// What the title says of a screenshot saved as `name` in `folder`: where it
// went, and when that is the current folder (there is no pictures folder),
// which folder that is, `current`: "saved snake-0001.png in
// /home/a/.local/share/snake (there is no pictures folder)".
std::string SavedNote(const std::string& folder, const std::string& name,
                      const std::string& current);

}  // namespace snake
