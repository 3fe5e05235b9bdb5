/*
 * Moves the process into a mount namespace of its own and mounts a tmpfs of limited size there.
 */
#include "support/small_disk.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

namespace snake::testing {

namespace {

bool WriteProcFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The text is buffered, so a refusal by the kernel may show only at the close; the stream is
  // tested after it.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

bool MountSmallDisk(const std::string& dir, size_t bytes) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return false;
  } else {
    // Read before unshare: in the new user namespace the ids are unmapped until the maps are
    // written.
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    // An ordinary user may write gid_map only after setgroups is denied, so this order matters.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  }
  // The mount stays in this namespace, whatever the system shares.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace snake::testing
