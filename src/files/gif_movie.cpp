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

int GifMovie::Output(GifFileType* gif, const unsigned char* bytes, int length) {
  auto* movie = static_cast<GifMovie*>(gif->UserData);
  if (!movie->file_.Write({reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)}))
    return 0;
  return length;
}

bool GifMovie::Open(const std::string& path) {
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
    failed_ = true;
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

void GifMovie::Show(uint64_t unit, const uint8_t* pixels) {
  if (!gif_ || failed_) return;
  if (!pending_.empty() && std::equal(pending_.begin(), pending_.end(), pixels)) return;
  if (!pending_.empty() &&
      !WriteFrame(static_cast<int>(HundredthsAt(unit) - HundredthsAt(pendingUnit_))))
    failed_ = true;
  pending_.assign(pixels, pixels + TheCanvas.pixels.size());
  pendingUnit_ = unit;
}

bool GifMovie::Finish(uint64_t unit, const uint8_t* pixels) {
  if (!gif_) return false;
  Show(unit, pixels);
  // The last picture stays as long as the run showed it, and a while at least.
  if (!pending_.empty() && !failed_) {
    const auto shown = static_cast<int>(HundredthsAt(unit) - HundredthsAt(pendingUnit_));
    if (!WriteFrame(std::max(shown, kLastFrameHundredths))) failed_ = true;
  }
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  gif_ = nullptr;
  if (failed_ || !closed) {
    file_.Abandon();
    errno = EIO;
    return false;
  }
  return file_.Commit();
}

}  // namespace snake
