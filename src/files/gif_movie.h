// An animated GIF of a run: the canvas as the window would have shown it,
// 640x480 in the sixteen colours, one frame per shown change with its delay
// from the virtual clock. A frame that equals the one before lengthens it,
// and each frame holds only the rectangle that changed, so a whole game stays
// small. Written through the one safe write when finished.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/frame_sink.h"
#include "files/safe_write.h"

struct GifFileType;

namespace snake {

// How long the last picture stays at least, before the animation starts again.
constexpr int kLastFrameHundredths = 300;

class GifMovie final : public FrameSink {
 public:
  GifMovie() = default;
  ~GifMovie() override;
  GifMovie(const GifMovie&) = delete;
  GifMovie& operator=(const GifMovie&) = delete;

  // False (errno set) when the file cannot be begun. The file may grow to
  // `limit` bytes; a frame that would take it past them is refused (EFBIG,
  // and PastLimit).
  bool Open(const std::string& path, uint64_t limit = UINT64_MAX);
  // Leaves out what is shown before `unit`: the animation begins with the
  // first picture shown at or after it (the last minutes of a long game).
  void BeginAt(uint64_t unit) { from_ = unit; }
  bool Show(uint64_t unit, const uint8_t* pixels) override;
  // The canvas at the end of the run, at `unit`; true when the file is
  // written, else false with errno the first failure's cause.
  bool Finish(uint64_t unit, const uint8_t* pixels);
  // The run ended early: the file is not written.
  void Abandon();

  int FramesWritten() const { return framesWritten_; }
  // Whether the file was refused for the limit rather than by the disk.
  bool PastLimit() const { return pastLimit_; }

 private:
  static int Output(GifFileType* gif, const unsigned char* bytes, int length);
  bool WriteFrame(int delayHundredths);

  bool Fail();

  SafeFile file_;
  GifFileType* gif_ = nullptr;
  bool failed_ = false;
  int error_ = 0;  // the first failure's cause
  uint64_t written_ = 0;
  uint64_t limit_ = UINT64_MAX;
  bool pastLimit_ = false;
  std::vector<uint8_t> shown_;    // the picture the frames so far leave
  std::vector<uint8_t> pending_;  // the picture waiting for its delay
  uint64_t pendingUnit_ = 0;
  uint64_t from_ = 0;
  int framesWritten_ = 0;
};

}  // namespace snake
