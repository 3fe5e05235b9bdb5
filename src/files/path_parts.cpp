/*
 * Both functions cut at the last slash alone, so "a/b/" gives the folder "a/b" and an empty name.
 */
#include "files/path_parts.h"

namespace snake {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace snake
