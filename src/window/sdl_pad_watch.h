// A pad that is plugged in appears as a new device node under /dev/input.
// SDL notices it only when its events are pumped, and a game waiting for a
// key (with no pad yet) sleeps on the window's events alone; so a thread of
// our own sleeps on the folder and wakes the game when something appears
// there. It costs nothing while nothing is plugged in.
#pragma once

#include <cstdint>

namespace snake {

// Where the system puts the device nodes of pads.
constexpr const char* kInputDevices = "/dev/input";

// Starts the watch: from then on, every batch of changes in `folder` pushes
// one SDL event of `eventType`. False when the folder cannot be watched (no
// such folder, as in some containers): then only SDL's own look finds new
// pads.
bool WatchForNewPads(const char* folder, uint32_t eventType);

}  // namespace snake
