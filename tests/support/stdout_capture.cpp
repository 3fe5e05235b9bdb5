/*
 * Points the standard output descriptor at a temporary file and hands back what was written once
 * Finish restores it.
 */
#include "support/stdout_capture.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace snake::testing {

StdoutCapture::StdoutCapture() {
  std::string pattern = (std::filesystem::temp_directory_path() / "snake-stdout-XXXXXX").string();
  file_ = mkstemp(pattern.data());
  if (file_ < 0) throw std::runtime_error("no temporary file for standard output");
  // Nothing else should find the file; it lives on through the descriptor.
  unlink(pattern.c_str());
  // Text buffered earlier still belongs to the old output.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  if (saved_ < 0 || dup2(file_, STDOUT_FILENO) < 0) {
    close(file_);
    if (saved_ >= 0) close(saved_);
    throw std::runtime_error("standard output cannot be redirected");
  }
}

StdoutCapture::~StdoutCapture() {
  Finish();
}

std::string StdoutCapture::Finish() {
  // saved_ is -1 once finished, so the destructor's call after an explicit Finish does nothing.
  if (saved_ < 0) return "";
  std::fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
  clearerr(stdout);

  std::string text;
  char buffer[4096];
  ssize_t n;
  // pread takes its own offset, as the file's shared one stands where writing stopped.
  for (off_t at = 0; (n = pread(file_, buffer, sizeof buffer, at)) > 0; at += n)
    text.append(buffer, static_cast<size_t>(n));
  close(file_);
  file_ = -1;
  return text;
}

}  // namespace snake::testing
