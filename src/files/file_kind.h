// What stands at a path, in the words of a message: a file that cannot be
// made or read where the player asked for it is refused with its real cause
// (a folder, a FIFO, a device, a link to nowhere), not with the errno that
// the system call happened to give.
#pragma once

#include <optional>
#include <string>

namespace snake {

// What a path is meant to be.
enum class Wanted { File, Folder };

// What is at `path` when it is not what is wanted there, links followed, as
// the words after "it is": "a FIFO, not a regular file", "a regular file,
// not a folder", "a link to TARGET, which is not there", "a link that leads
// round in a circle". Nothing when it is what is wanted, or when nothing at
// all is there (not even a link).
std::optional<std::string> WrongKind(const std::string& path, Wanted wanted);

// Why a file could not be made at `path` after a failure with `error`: what
// stands in its place, or in the place of its folder, when that is the
// cause ("it is a folder, not a regular file", "there is no folder games"),
// else the system's words for `error`.
std::string WhyNotMade(const std::string& path, int error);

}  // namespace snake
