#include "files/gif_movie.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/canvas.h"
#include "pc/console.h"
#include "pc/palette.h"

namespace snake {

namespace {

constexpr int kColourBits = 4;
// The delays of GIF frames are counted in hundredths of a second.
constexpr uint64_t kMicrosecondsPerHundredth = 10000;

// The hundredth of a second a unit falls in, rounded: delays taken as
// differences of these never drift from the clock.
uint64_t HundredthsAt(uint64_t unit) {
  return (unit * kMicrosecondsPerUnit + kMicrosecondsPerHundredth / 2) / kMicrosecondsPerHundredth;
}

struct Box {
  int left, top, right, bottom;  // inclusive
};

// The smallest box that holds every pixel where the two pictures differ.
Box DifferingBox(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  Box box{kCanvasWidth, kCanvasHeight, -1, -1};
  for (int y = 0; y < kCanvasHeight; ++y) {
    const size_t row = static_cast<size_t>(y) * kCanvasWidth;
    const auto first = std::mismatch(before.begin() + static_cast<long>(row),
                                     before.begin() + static_cast<long>(row + kCanvasWidth),
                                     after.begin() + static_cast<long>(row));
    if (first.first == before.begin() + static_cast<long>(row + kCanvasWidth)) continue;
    int last = kCanvasWidth - 1;
    while (before[row + static_cast<size_t>(last)] == after[row + static_cast<size_t>(last)])
      --last;
    box.left =
        std::min(box.left, static_cast<int>(first.first - before.begin() - static_cast<long>(row)));
    box.right = std::max(box.right, last);
    box.top = std::min(box.top, y);
    box.bottom = y;
  }
  return box;
}

}  // namespace

GifMovie::~GifMovie() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

// giflib hands the bytes over a block at a time; the first that cannot be
// written keeps its cause, which giflib's own error codes would lose.
int GifMovie::Output(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* movie = static_cast<GifMovie*>(gif->UserData);
  const auto size = static_cast<uint64_t>(length);
  if (movie->failed_) return 0;
  if (size > movie->limit_ - movie->written_) {
    movie->pastLimit_ = true;
    errno = EFBIG;
    movie->Fail();
    return 0;
  }
  if (!movie->file_.Write({reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)})) {
    movie->Fail();
    return 0;
  }
  movie->written_ += size;
  return length;
}

// The first failure's cause, kept.
bool GifMovie::Fail() {
  if (!failed_) error_ = errno;
  failed_ = true;
  errno = error_;
  return false;
}

bool GifMovie::Open(const std::string& path, uint64_t limit) {
  limit_ = limit;
  if (!file_.Open(path)) return false;
  int error = 0;
  gif_ = EGifOpen(this, &GifMovie::Output, &error);
  if (!gif_) {
    file_.Abandon();
    errno = ENOMEM;
    return false;
  }
  EGifSetGifVersion(gif_, true);
  GifColorType colours[1 << kColourBits];
  for (size_t n = 0; n < kPalette.size(); ++n)
    colours[n] = {kPalette[n].r, kPalette[n].g, kPalette[n].b};
  ColorMapObject* map = GifMakeMapObject(1 << kColourBits, colours);
  bool ok = map &&
            EGifPutScreenDesc(gif_, kCanvasWidth, kCanvasHeight, kColourBits, Black, map) == GIF_OK;
  GifFreeMapObject(map);
  // Played over and over, as animated pictures on a page are.
  static const unsigned char kLoop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const unsigned char kForEver[] = {1, 0, 0};
  ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_OK &&
       EGifPutExtensionBlock(gif_, sizeof kForEver, kForEver) == GIF_OK &&
       EGifPutExtensionTrailer(gif_) == GIF_OK;
  if (!ok) {
    if (!failed_) errno = EIO;
    Fail();
    Abandon();
    errno = error_;
    return false;
  }
  shown_.assign(TheCanvas.pixels.size(), Black);
  return true;
}

// The pending picture, as the rectangle in which it differs from what the
// frames before it left; the first frame is the whole canvas.
bool GifMovie::WriteFrame(int delayHundredths) {
  Box box = framesWritten_ == 0 ? Box{0, 0, kCanvasWidth - 1, kCanvasHeight - 1}
                                : DifferingBox(shown_, pending_);
  if (box.right < 0) box = {0, 0, 0, 0};  // unchanged: a pixel carries the delay
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.DelayTime = delayHundredths;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const size_t length = EGifGCBToExtension(&control, extension);
  const int width = box.right - box.left + 1;
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_, box.left, box.top, width, box.bottom - box.top + 1, false, nullptr) !=
          GIF_OK)
    return false;
  for (int y = box.top; y <= box.bottom; ++y) {
    GifPixelType* row =
        pending_.data() + static_cast<size_t>(y) * kCanvasWidth + static_cast<size_t>(box.left);
    if (EGifPutLine(gif_, row, width) != GIF_OK) return false;
  }
  shown_ = pending_;
  ++framesWritten_;
  return true;
}

bool GifMovie::Show(uint64_t unit, const uint8_t* pixels) {
  if (failed_) return Fail();
  if (!gif_ || unit < from_) return true;
  if (!pending_.empty() && std::equal(pending_.begin(), pending_.end(), pixels)) return true;
  if (!pending_.empty() &&
      !WriteFrame(static_cast<int>(HundredthsAt(unit) - HundredthsAt(pendingUnit_)))) {
    // What giflib could not write without a cause of ours was its own fault.
    if (!failed_) errno = EIO;
    return Fail();
  }
  pending_.assign(pixels, pixels + TheCanvas.pixels.size());
  pendingUnit_ = unit;
  return true;
}

bool GifMovie::Finish(uint64_t unit, const uint8_t* pixels) {
  if (!gif_) {
    errno = failed_ ? error_ : EBADF;
    return false;
  }
  // A run that ended before the animation was to begin shows its end.
  from_ = std::min(from_, unit);
  Show(unit, pixels);
  // The last picture stays as long as the run showed it, and a while at least.
  if (!pending_.empty() && !failed_) {
    const auto shown = static_cast<int>(HundredthsAt(unit) - HundredthsAt(pendingUnit_));
    if (!WriteFrame(std::max(shown, kLastFrameHundredths)) && !failed_) {
      errno = EIO;
      Fail();
    }
  }
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  if (!closed && !failed_) {
    errno = EIO;
    Fail();
  }
  if (failed_) {
    file_.Abandon();
    errno = error_;
    return false;
  }
  return file_.Commit();
}

void GifMovie::Abandon() {
  if (gif_) EGifCloseFile(gif_, nullptr);
  gif_ = nullptr;
  file_.Abandon();
}

}  // namespace snake
