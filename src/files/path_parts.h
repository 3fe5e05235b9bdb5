// A path taken apart at its last slash, without asking the file system: the
// folder a file is made in and the name it takes there.
#pragma once

#include <string>

namespace snake {

// The folder of `path`: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

// What follows the last slash of `path`: all of it when it has none.
std::string NameOf(const std::string& path);

}  // namespace snake
