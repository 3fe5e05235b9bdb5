/*
 * Checks that a StdoutCapture takes whatever reaches standard output while it lives, no matter
 * which layer or process wrote it. Finish hands the text over once, and text printed earlier must
 * stay out of it. Leaving the scope without Finish must still put the old output back.
 */
#include "support/stdout_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <utility>

namespace snake::testing {
namespace {

// Which file standard output is, so that a test can see it put back.
std::pair<dev_t, ino_t> StandardOutputFile() {
  struct stat status {};
  fstat(STDOUT_FILENO, &status);
  return {status.st_dev, status.st_ino};
}

TEST(StdoutCapture, CatchesStdioStreamsDescriptorWritesAndChildrenInOrder) {
  StdoutCapture capture;
  std::printf("printf ");
  std::cout << "cout " << std::flush;
  ASSERT_EQ(write(STDOUT_FILENO, "write ", 6), 6);
  // A forked child gets a copy of any unflushed text and would print it a second time, so the
  // buffer is emptied first.
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    std::printf("child\n");
    std::fflush(stdout);
    // _exit leaves without running the test program's own exit handlers in the child.
    _exit(0);
  }
  int status = 0;
  // Waiting makes sure the child's text has arrived before Finish collects it.
  waitpid(child, &status, 0);
  EXPECT_EQ(capture.Finish(), "printf cout write child\n");
  EXPECT_EQ(capture.Finish(), "") << "a second Finish has nothing more";
}

TEST(StdoutCapture, UnflushedOutputIsCaughtAndEarlierOutputIsNot) {
  std::printf("before the capture, left for the real output");
  StdoutCapture capture;
  std::printf("still in the buffer at the end");
  EXPECT_EQ(capture.Finish(), "still in the buffer at the end");
  std::printf("\n");
}

TEST(StdoutCapture, PutsStandardOutputBackAlsoWhenLeftByAnException) {
  const auto before = StandardOutputFile();
  try {
    StdoutCapture capture;
    EXPECT_NE(StandardOutputFile(), before) << "captured output goes elsewhere";
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(StandardOutputFile(), before);
  StdoutCapture next;
  std::printf("only this");
  EXPECT_EQ(next.Finish(), "only this");
}

}  // namespace
}  // namespace snake::testing
