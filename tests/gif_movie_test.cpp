// The animated picture of a run, decoded with giflib: each frame composed over
// the ones before it, as a viewer shows them.
#include "files/gif_movie.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/replay_command.h"
#include "pc/palette.h"
#include "support/scenario.h"

namespace snake {
namespace {

// One image of the file, with its own rectangle but the full composed picture, so that frames can
// be compared with shots directly.
struct Frame {
  // The sum of the delays before this frame, counted from the start of the animation and not of
  // the run.
  uint64_t startHundredths;
  int delay;
  int left, top, width, height;
  std::vector<uint8_t> pixels;  // the whole canvas as shown
};

// Checks the file's format while reading it. The checks are EXPECTs because gtest's ASSERTs need a
// function that returns void; a file that cannot be opened gives no frames.
std::vector<Frame> DecodeGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  std::vector<Frame> frames;
  if (!gif) return frames;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->SWidth, kCanvasWidth);
  EXPECT_EQ(gif->SHeight, kCanvasHeight);
  EXPECT_NE(gif->SColorMap, nullptr);
  if (gif->SColorMap) {
    EXPECT_EQ(gif->SColorMap->ColorCount, 16);
    for (int n = 0; n < 16 && n < gif->SColorMap->ColorCount; ++n) {
      const GifColorType c = gif->SColorMap->Colors[n];
      EXPECT_EQ(c.Red, kPalette[static_cast<size_t>(n)].r) << "colour " << n;
      EXPECT_EQ(c.Green, kPalette[static_cast<size_t>(n)].g) << "colour " << n;
      EXPECT_EQ(c.Blue, kPalette[static_cast<size_t>(n)].b) << "colour " << n;
    }
  }
  // Kept from one image to the next: an image overwrites its rectangle and leaves the rest as the
  // earlier ones drew it.
  std::vector<uint8_t> canvas(static_cast<size_t>(kCanvasWidth) * kCanvasHeight, 0);
  uint64_t clock = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    GraphicsControlBlock control{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    // This and the lack of a transparent colour are what make plain overwriting the right way to
    // compose; another disposal mode would need the area restored between frames.
    EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    const GifImageDesc& d = image.ImageDesc;
    EXPECT_GE(d.Left, 0);
    EXPECT_GE(d.Top, 0);
    EXPECT_LE(d.Left + d.Width, kCanvasWidth);
    EXPECT_LE(d.Top + d.Height, kCanvasHeight);
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x)
        canvas[static_cast<size_t>((d.Top + y) * kCanvasWidth + d.Left + x)] =
            image.RasterBits[y * d.Width + x];
    // Stored before the clock moves on: delays of 5, 2 and 10 give starts of 0, 5 and 7.
    frames.push_back({clock, control.DelayTime, d.Left, d.Top, d.Width, d.Height, canvas});
    clock += static_cast<uint64_t>(control.DelayTime);
  }
  DGifCloseFile(gif, &error);
  return frames;
}

struct Recorded {
  ReplayOutcome outcome;
  std::vector<Frame> frames;
  std::vector<uint8_t> finalCanvas;
};

Recorded RecordGif(testing::Scenario& scenario, const std::string& text, uint64_t from = 0) {
  std::error_code ignored;
  const auto previous = std::filesystem::current_path();
  // Relative paths used during the run now resolve in the scenario's own folder; the old one is
  // put back before the file is decoded.
  std::filesystem::current_path(scenario.Dir());
  std::istringstream in(text);
  Script script;
  std::string error;
  EXPECT_TRUE(ParseScript(in, "s", scenario.Dir(), script, error)) << error;
  GifMovie movie;
  EXPECT_TRUE(movie.Open(scenario.PathOf("run.gif")));
  // Set before the replay starts, as the movie receives its pictures while the run goes on.
  movie.BeginAt(from);
  Recorded recorded;
  recorded.outcome = RunReplay(script, {9, 30, 0, 0}, nullptr, &movie);
  // Takes the canvas as the run left it, so nothing may draw between RunReplay and here. The file
  // is decoded only after this call.
  EXPECT_TRUE(movie.Finish(recorded.outcome.endUnit, TheCanvas.pixels.data()));
  recorded.finalCanvas.assign(TheCanvas.pixels.begin(), TheCanvas.pixels.end());
  std::filesystem::current_path(previous, ignored);
  recorded.frames = DecodeGif(scenario.PathOf("run.gif"));
  return recorded;
}

// Whether the frame is on show at the unit. Its ends are rounded to the
// hundredth of a second, so half a hundredth either way counts.
bool Covers(const Frame& frame, uint64_t unit) {
  constexpr uint64_t kHundredth = 10000, kHalf = kHundredth / 2;  // microseconds
  const uint64_t at = unit * kMicrosecondsPerUnit;
  const uint64_t start = frame.startHundredths * kHundredth;
  const uint64_t end = (frame.startHundredths + static_cast<uint64_t>(frame.delay)) * kHundredth;
  // The half is added to the unit's time and not taken from the start, which would wrap below zero
  // for a frame at 0. A frame at 100 with a delay of 2 covers from 995000 up to, but not
  // including, 1025000 microseconds, so near a boundary two frames can cover one unit.
  return at + kHalf >= start && at < end + kHalf;
}

// The intro, the main menu, a game with turns, the local menu, the options.
const std::string kTour = std::string(testing::kToMainMenu) +
                          "shot menu.png\nkey Enter\nwait 200000\nshot board.png\n"
                          "key Right\nwait 5000\nshot step1.png\nwait 7000\nshot step2.png\n"
                          "key Down\nwait 11111\nshot step3.png\nkey Left\nwait 9000\n"
                          "shot step4.png\nkey Esc\nwait 300000\nshot local.png\n";

TEST(GifMovieTest, ShowsWhatTheShotsShowAtTheSameUnits) {
  testing::Scenario scenario;
  Recorded recorded = RecordGif(scenario, kTour);
  ASSERT_GT(recorded.frames.size(), 10u);
  ASSERT_EQ(recorded.outcome.snapshots.size(), 7u);
  for (const Snapshot& shot : recorded.outcome.snapshots) {
    int matching = 0, covering = 0;
    for (const Frame& frame : recorded.frames) {
      if (!Covers(frame, shot.unit)) continue;
      ++covering;
      if (frame.pixels == shot.pixels) ++matching;
    }
    EXPECT_GE(covering, 1) << shot.path << " at unit " << shot.unit;
    // Exactly one, even where two frames cover the unit: neighbouring frames differ, so a second
    // match would mean a repeated picture.
    EXPECT_EQ(matching, 1) << shot.path << " at unit " << shot.unit;
  }
  EXPECT_EQ(recorded.frames.back().pixels, recorded.finalCanvas) << "the run's last picture";
}

// The end of a run alone is the whole run's last frames, from the first
// picture shown at or after its beginning; a run that ends before it shows
// its last picture.
TEST(GifMovieTest, AnAnimationThatBeginsLateIsTheEndOfTheWholeOne) {
  testing::Scenario whole, late, past;
  const Recorded all = RecordGif(whole, kTour);
  // The fourth shot, step2.png, taken while the snake is moving.
  const uint64_t from = all.outcome.snapshots.at(3).unit;  // during the game
  const Recorded end = RecordGif(late, kTour, from);
  ASSERT_GT(end.frames.size(), 2u);
  ASSERT_LT(end.frames.size(), all.frames.size());
  // Lines the two up from the back: with 40 frames in all and 12 at the end, frame 0 of the end is
  // compared with frame 28. The check above keeps this at 1 or more, so first - 1 below is a valid
  // index.
  const size_t first = all.frames.size() - end.frames.size();
  for (size_t k = 0; k < end.frames.size(); ++k)
    EXPECT_EQ(end.frames[k].pixels, all.frames[first + k].pixels) << "frame " << k;
  // From the second frame on; the first is held to the whole run's picture but not to its delay.
  for (size_t k = 1; k < end.frames.size(); ++k)
    EXPECT_EQ(end.frames[k].delay, all.frames[first + k].delay) << "frame " << k;
  EXPECT_TRUE(Covers(all.frames[first - 1], from)) << "it begins with the first change after";

  // A million units of 30 microseconds is 30 seconds past the end of the run.
  const Recorded none = RecordGif(past, kTour, all.outcome.endUnit + 1000000);
  ASSERT_EQ(none.frames.size(), 1u);
  EXPECT_EQ(none.frames[0].pixels, all.finalCanvas);
}

TEST(GifMovieTest, FramesChangeAtMostFiftyTimesASecondAndFollowTheClock) {
  testing::Scenario scenario;
  Recorded recorded = RecordGif(scenario, kTour);
  const auto& frames = recorded.frames;
  ASSERT_GT(frames.size(), 10u);
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    EXPECT_GE(frames[i].delay, 2) << "frame " << i << ": more than 50 a second";
    EXPECT_NE(frames[i].pixels, frames[i + 1].pixels) << "frame " << i + 1 << " repeats " << i;
  }
  // The delays add up to the run's length on the virtual clock: units of
  // 30 microseconds, to the hundredth of a second.
  const uint64_t runHundredths = (recorded.outcome.endUnit * 3 + 500) / 1000;
  const Frame& last = frames.back();
  // A run of 100000 units lasts 3 seconds, (300000 + 500) / 1000 = 300 hundredths, so a last frame
  // that starts at 290 needs a delay of at least 10. It may stay longer, as it also has a least
  // duration of its own.
  EXPECT_LE(last.startHundredths, runHundredths);
  EXPECT_GE(last.startHundredths + static_cast<uint64_t>(last.delay), runHundredths)
      << "the last picture stays to the end of the run";
  EXPECT_GE(last.delay, kLastFrameHundredths);
}

TEST(GifMovieTest, EachFrameHoldsOnlyTheRectangleThatChanged) {
  testing::Scenario scenario;
  Recorded recorded = RecordGif(scenario, kTour);
  const auto& frames = recorded.frames;
  ASSERT_GT(frames.size(), 10u);
  // The first frame has nothing before it to build on, so it must fill the canvas.
  EXPECT_EQ(frames[0].width * frames[0].height, kCanvasWidth * kCanvasHeight);
  int small = 0;
  for (size_t i = 1; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    const auto& before = frames[i - 1].pixels;
    auto changed = [&](int x, int y) {
      const size_t at = static_cast<size_t>(y * kCanvasWidth + x);
      return before[at] != f.pixels[at];
    };
    // Every edge of the rectangle holds a changed pixel: it is the smallest.
    bool top = false, bottom = false, left = false, right = false;
    for (int x = f.left; x < f.left + f.width; ++x) {
      top |= changed(x, f.top);
      bottom |= changed(x, f.top + f.height - 1);
    }
    for (int y = f.top; y < f.top + f.height; ++y) {
      left |= changed(f.left, y);
      right |= changed(f.left + f.width - 1, y);
    }
    // An edge without a change could be cut off. Changes outside the rectangle need no check,
    // since DecodeGif writes only inside it.
    EXPECT_TRUE(top && bottom && left && right) << "frame " << i << " is not the changed box";
    // Less than a twentieth of the canvas, multiplied out to stay in whole numbers.
    if (f.width * f.height * 20 < kCanvasWidth * kCanvasHeight) ++small;
  }
  EXPECT_GT(small, static_cast<int>(frames.size()) / 2) << "a moving snake changes little";
}

}  // namespace
}  // namespace snake
