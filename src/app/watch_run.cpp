/*
 * Replays a recording by running the whole game on a watch device inside a scratch folder.
 * WatchRecording makes and enters the folder and installs the device; RunWatch then runs the
 * program pass after pass, and exceptions out of a pass tell whether the script ended, a restart
 * is due or the viewer left. The records file is written by its bare name, so the folder must be
 * entered before the first pass.
 */
#include "app/watch_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sysexits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/records_format.h"
#include "files/safe_write.h"
#include "files/scratch_folder.h"
#include "pc/console.h"
#include "shell/program.h"

namespace snake {

namespace {

int CannotWrite(const std::string& what) {
  std::fprintf(stderr, "snake: cannot watch: %s: %s\n", what.c_str(), std::strerror(errno));
  return EX_IOERR;
}

// Every run begins from the table the recording began from, whatever the
// run before wrote.
bool LayTable(const ScratchFolder& folder, const std::string& table) {
  return folder.Empty() && WriteFileSafely(kRecordsFile, table);
}

// The program again and again: once to the end for the length, then from
// the start for every seek back, until the viewer leaves.
int RunWatch(WatchDevice& device, const ScratchFolder& folder, const std::string& table) {
  for (;;) {
    if (!LayTable(folder, table)) return CannotWrite(folder.Path() + "/" + kRecordsFile);
    try {
      const int code = RunProgram();
      // With the display open, a normal return counts like ScriptEnded: both go on to RunOver.
      if (!device.DisplayOpened()) return code;
    } catch (const ScriptEnded&) {
    } catch (const WatchRestart&) {
      // A pass cut short by a restart skips RunOver.
      device.BeginRun();
      continue;
    } catch (const WatchLeave&) {
      return 0;
    }
    if (!device.RunOver()) return 0;
    device.BeginRun();
  }
}

}  // namespace

int WatchRecording(const Script& script, LiveHost& screen, const WatchStart& start,
                   const WatchView& view, const WatchBegun& begun) {
  ScratchFolder folder;
  std::string why;
  if (!folder.Make("snake-watch", why)) {
    std::fprintf(stderr, "snake: cannot watch: %s\n", why.c_str());
    return EX_IOERR;
  }
  // Held as a descriptor, so the way back does not depend on the folder keeping its name.
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) return CannotWrite("the current folder");
  if (chdir(folder.Path().c_str()) != 0) {
    // Called before close, which could change the errno it reports.
    const int code = CannotWrite(folder.Path());
    close(back);
    return code;
  }
  const std::string table = script.records.value_or(std::string(kRecordsBlockSize, '\0'));
  int code = 0;
  {
    WatchDevice device(script, screen, start, view);
    if (begun) begun(device);
    UseDevice(device);
    code = RunWatch(device, folder, table);
  }
  // A failed return is reported but leaves the exit code as the watch gave it.
  if (fchdir(back) != 0) std::fprintf(stderr, "snake: cannot return: %s\n", std::strerror(errno));
  close(back);
  return code;
}

}  // namespace snake
