// A small disk of a test's own: a tmpfs that fills up after a few pages, as a
// full disk refuses bytes with "No space left on device".
#pragma once

#include <cstddef>
#include <string>

namespace snake::testing {

// Mounts a tmpfs of `bytes` at the folder `dir`, seen by this process alone:
// in a mount namespace of its own, and for an ordinary user in a user
// namespace of its own too. Call it in a child made for the case (InChild),
// which must have no other thread; the disk goes with the child. False when
// the system allows neither.
bool MountSmallDisk(const std::string& dir, size_t bytes);

}  // namespace snake::testing
