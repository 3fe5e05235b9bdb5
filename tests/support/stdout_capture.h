// Catches what this process writes to standard output, at the file
// descriptor, so that output from printf, iostreams and forked children
// sharing the descriptor is all caught alike.
#pragma once

#include <string>

namespace snake::testing {

class StdoutCapture {
 public:
  // Flushes what was written before and sends standard output to a hidden
  // temporary file until Finish (or the destructor) puts it back.
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Restores standard output and returns everything written meanwhile; later
  // calls return "".
  std::string Finish();

 private:
  int saved_ = -1;
  int file_ = -1;
};

}  // namespace snake::testing
