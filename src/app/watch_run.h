// Watching a recording on a live host: the window's `snake --watch`, and
// the page's watch mode. The game runs on the recording's presses through
// the watch device (host/watch_device.h), in a scratch folder of its own
// with the recording's table (an empty one when it has none), so that the
// player's own table and home are never read or written; the folder goes
// when the watch ends.
#pragma once

#include <functional>

#include "files/recording_reader.h"
#include "host/live_host.h"
#include "host/watch_device.h"

namespace snake {

// Told of the watch's device once it is made, before the watch begins: a
// host with controls of its own (the page's buttons, its position bar)
// keeps it for Control and SeekTo until WatchRecording returns.
using WatchBegun = std::function<void(WatchDevice& device)>;

// Plays the recording on `screen` from `start` until the viewer leaves, and
// returns to the current folder. Returns the exit code: 0 when the viewer
// left; the game's own when the screen could not be opened (1, with the
// game's message); 74 when the scratch folder could not be made or written.
int WatchRecording(const Script& script, LiveHost& screen, const WatchStart& start,
                   const WatchView& view, const WatchBegun& begun = {});

}  // namespace snake
