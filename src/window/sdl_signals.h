// SIGINT and SIGTERM stop the game with 255, as Ctrl+Break's stop does, once
// a file being saved is whole (or its save has failed), so that no temporary
// is left and the records file holds the old table or the new one. They are
// blocked in every thread and taken by one thread of their own, which can
// wait, flush and exit without the limits of a signal handler.
#pragma once

namespace snake {

// Blocks them in this thread, so that every thread made later inherits the
// block and a signal that comes early waits for its thread. Call it before
// any other thread exists.
void BlockStopSignals();

// Starts the thread that takes them. Started once the display is settled:
// started before, it slowed SDL's video start.
void WatchStopSignals();

}  // namespace snake
