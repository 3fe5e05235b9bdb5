// A kept drawing must leave the canvas exactly as drawing it for real does:
// the pixels, the changed areas and the drawing state, whether it draws
// (the first time it meets a picture) or puts down what it kept.
#include "pc/kept_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "pc/canvas.h"
#include "pc/palette.h"
#include "pc/stop.h"
#include "support/stdout_capture.h"

namespace snake {
namespace {

// Program state that one of the drawings below reads, as the game's read
// the menus' colours.
int Shade = Cyan;

void DrawFrameAndText() {
  SetColor(Red);
  Rectangle(0, 0, 639, 479);
  Rectangle(2, 2, 637, 477);
  SetColor(Yellow);
  OutTextXY(100, 100, "Kept");
}

// Reads the colour and the style it finds.
void DrawInTheStateFound() {
  Line(10, 20, 300, 20);
  Circle(200, 200, 30);
  OutTextXY(300, 300, "found");
}

void DrawShade() {
  SetColor(Shade);
  Rectangle(50, 60, 70, 80);
  FillPattern pattern;
  GetFillPattern(pattern);
  SetFillPattern(pattern, Shade);
  FloodFill(51, 61, Shade);
}

// Draws only what is there already once the frame is.
void DrawTheFrameAgain() {
  SetColor(Red);
  Rectangle(0, 0, 639, 479);
}

// What a drawing leaves on the canvas.
struct Left {
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> pixels;
  ChangedAreas areas;
  uint8_t colour, fillColour;
  FillPattern pattern;
  TextStyle style;
  bool versionMoved;
};

template <typename Draw>
std::unique_ptr<Left> LeftBy(Draw draw, uint64_t versionBefore) {
  draw();
  auto left = std::make_unique<Left>();
  left->pixels = TheCanvas.pixels;
  left->areas = TakeChangedAreas();
  left->colour = TheCanvas.colour;
  left->fillColour = TheCanvas.fillColour;
  left->pattern = TheCanvas.pattern;
  left->style = TheCanvas.style;
  left->versionMoved = TheCanvas.version != versionBefore;
  return left;
}

void ExpectSame(const Left& real, const Left& kept, const std::string& what) {
  EXPECT_TRUE(real.pixels == kept.pixels) << what << ": pixels";
  ASSERT_EQ(real.areas.count, kept.areas.count) << what << ": changed areas";
  for (int i = 0; i < real.areas.count; ++i) {
    const CanvasArea &a = real.areas.areas[static_cast<size_t>(i)],
                     &b = kept.areas.areas[static_cast<size_t>(i)];
    EXPECT_TRUE(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h) << what << ": area " << i;
  }
  EXPECT_EQ(real.colour, kept.colour) << what;
  EXPECT_EQ(real.fillColour, kept.fillColour) << what;
  EXPECT_EQ(real.pattern.rows, kept.pattern.rows) << what;
  EXPECT_EQ(real.style.size, kept.style.size) << what;
  EXPECT_EQ(real.style.direction, kept.style.direction) << what;
  EXPECT_EQ(real.versionMoved, kept.versionMoved) << what;
}

class KeptDrawingTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetCanvas(); }

  // From the canvas as it stands: the drawing for real, then kept (drawn
  // and kept, then put down, then put down again) must leave the same.
  static void ExpectKeptAsDrawn(KeptDrawing& kept, void (*draw)(),
                                std::initializer_list<std::span<const uint8_t>> inputs,
                                const std::string& what) {
    TakeChangedAreas();
    const auto start = std::make_unique<Canvas>(TheCanvas);
    const std::unique_ptr<Left> real = LeftBy(draw, start->version);
    for (const char* time : {"the first time", "the second time", "the third time"}) {
      TheCanvas = *start;
      const std::unique_ptr<Left> left =
          LeftBy([&] { DrawKept(kept, draw, inputs); }, start->version);
      ExpectSame(*real, *left, what + ", " + time);
    }
  }
};

TEST_F(KeptDrawingTest, LeavesWhatTheDrawingLeavesOnEveryPicture) {
  struct Start {
    const char* what;
    void (*arrange)();
  };
  static KeptDrawing frame;
  const Start starts[] = {
      {"a blank canvas", [] {}},
      {"a blank canvas, another colour and style",
       [] {
         SetColor(LightBlue);
         SetTextStyle(0, 1, 2);
       }},
      {"the picture of a kept drawing", [] { DrawKept(frame, DrawFrameAndText); }},
      {"a picture no kept drawing left",
       [] {
         DrawKept(frame, DrawFrameAndText);
         PutPixel(320, 240, White);
       }},
      {"a canvas wiped black again",
       [] {
         DrawKept(frame, DrawFrameAndText);
         SetColor(Black);
         for (int y = 0; y < kCanvasHeight; ++y) Line(0, y, kCanvasWidth - 1, y);
         SetColor(Magenta);
       }},
  };
  struct Drawing {
    const char* what;
    void (*draw)();
  };
  const Drawing drawings[] = {
      {"a frame and text", DrawFrameAndText},
      {"a drawing in the colour and style it finds", DrawInTheStateFound},
      {"a shaded box", DrawShade},
      {"a frame drawn again", DrawTheFrameAgain},
  };
  for (const Drawing& drawing : drawings) {
    KeptDrawing kept;
    for (const Start& start : starts) {
      OpenCanvas(true);
      start.arrange();
      ExpectKeptAsDrawn(kept, drawing.draw, {BytesOf(Shade)},
                        std::string(drawing.what) + " on " + start.what);
    }
  }
}

// A drawing that reads the drawing state, or program state, comes out
// otherwise when they differ: each of them is kept apart.
TEST_F(KeptDrawingTest, KeepsEachStateReadAndEachInputApart) {
  KeptDrawing found, shaded;
  for (int round = 0; round < 2; ++round) {
    for (const uint8_t colour : {Green, Brown, Green}) {
      OpenCanvas(true);
      SetColor(colour);
      ExpectKeptAsDrawn(found, DrawInTheStateFound, {}, "in colour " + std::to_string(colour));
    }
    for (const int shade : {Cyan, LightRed, Cyan}) {
      OpenCanvas(true);
      Shade = shade;
      ExpectKeptAsDrawn(shaded, DrawShade, {BytesOf(Shade)}, "shade " + std::to_string(shade));
    }
  }
  Shade = Cyan;
}

// The number of a picture is of its pixels, however they were come to: a
// menu lit at one item, then at another, then at the first again, is the
// first picture again, and what was kept for it serves.
TEST_F(KeptDrawingTest, APictureHasTheSameNumberHoweverItWasComeTo) {
  static KeptDrawing frame, lit;
  OpenCanvas(true);
  DrawKept(frame, DrawFrameAndText);
  ASSERT_TRUE(TheCanvas.pictureKnown);
  const PictureNumber framed = TheCanvas.picture;
  EXPECT_NE(framed, PictureNumber{});
  const auto light = [](int shade) {
    Shade = shade;
    DrawKept(lit, DrawShade, {BytesOf(Shade)});
    return TheCanvas.picture;
  };
  const PictureNumber first = light(Cyan);
  const PictureNumber second = light(LightRed);
  EXPECT_NE(first, second);
  EXPECT_NE(first, framed);
  EXPECT_EQ(light(Cyan), first);
  EXPECT_EQ(light(LightRed), second);
  // Wiped black, the canvas is blank again, whose number is {0, 0}.
  SetColor(Black);
  for (int y = 0; y < kCanvasHeight; ++y) Line(0, y, kCanvasWidth - 1, y);
  DrawKept(frame, DrawFrameAndText);
  EXPECT_EQ(TheCanvas.picture, framed);
  Shade = Cyan;
}

TEST_F(KeptDrawingTest, OnACanvasNotPaintedOnlyTheDrawingStateChanges) {
  static KeptDrawing frame;
  OpenCanvas(true, false);
  DrawKept(frame, DrawFrameAndText);
  for (const uint8_t pixel : TheCanvas.pixels) ASSERT_EQ(pixel, Black);
  EXPECT_EQ(TheCanvas.colour, Yellow);
  EXPECT_EQ(TakeChangedAreas().count, 0);
}

TEST_F(KeptDrawingTest, OnACanvasThatDidNotOpenItStopsWithTheGraphicsError) {
  static KeptDrawing frame;
  OpenCanvas(false);
  testing::StdoutCapture capture;
  int code = -1;
  try {
    DrawKept(frame, DrawFrameAndText);
  } catch (const ProgramStop& stop) {
    code = stop.code;
  }
  EXPECT_EQ(capture.Finish(), "BGI Error: Graphics not initialized (use InitGraph)\n");
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace snake
