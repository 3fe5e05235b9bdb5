// A folder of the program's own for a while: made new and private in the
// system's folder for temporary files, emptied at will, and removed with
// everything in it when it goes, also when a stop signal ends the program
// (RemoveActive). Watching a recording runs the game in one, on the
// recording's own table, so that no records file of the player's is read
// or written.
#pragma once

#include <string>

namespace snake {

class ScratchFolder {
 public:
  ScratchFolder() = default;
  ~ScratchFolder() { Remove(); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes a new folder STEM-XXXXXX (mode 0700) in $TMPDIR when that is an
  // absolute path, else in /tmp; false with `why` when it cannot.
  bool Make(const std::string& stem, std::string& why);
  const std::string& Path() const { return path_; }
  // Removes everything in it; false (errno set) when something stays.
  bool Empty() const;
  // Removes the folder and everything in it.
  void Remove();

  // The folder a stop by signal must remove before the process goes.
  static void RemoveActive();

 private:
  std::string path_;
};

}  // namespace snake
