// The graphics canvas: 640x480 bytes of colour numbers and the drawing
// primitives of the BGI interface that the game is written against. The canvas
// knows nothing of windows or clocks; the devices read its pixels to show them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace snake {

constexpr int kCanvasWidth = 640;
constexpr int kCanvasHeight = 480;

struct FillPattern {
  std::array<uint8_t, 8> rows;
};

struct TextStyle {
  int font;
  int direction;  // 0 horizontal, 1 vertical (reads upward)
  int size;
};

// A rectangle of canvas pixels, [x, x + w) x [y, y + h); empty when w is 0.
struct CanvasArea {
  int x, y, w, h;
};

// The drawing since the last present, as a few separate areas: a change at
// the snake's head and one at its tail are two small areas rather than
// everything between them.
constexpr int kChangedAreasKept = 4;
struct ChangedAreas {
  std::array<CanvasArea, kChangedAreasKept> areas{};
  int count = 0;
};

// A box of changed pixels, both ends included.
struct ChangedBox {
  int left, top, right, bottom;
};

// A run of pixels left..right of row y that a flood fill reached, found from
// the run parentLeft..parentRight of row parentRow (already reached, so not
// looked at again from here).
struct FillRun {
  int y, left, right, parentRow, parentLeft, parentRight;
};

// What a flood fill works with, kept from one fill to the next so that a fill
// allocates nothing once the canvas has seen a fill of its size.
struct FillWork {
  std::vector<FillRun> runs;
};

// One bit a row, set for the rows that are known to be black from end to
// end: a black row drawn over one of them changes nothing, so a wipe over a
// blank screen needs no look at its pixels.
constexpr int kRowWords = (kCanvasHeight + 63) / 64;
using BlackRows = std::array<uint64_t, kRowWords>;

// The parts of the drawing state, as bits: a kept drawing (kept_drawing.h)
// learns which ones it read before it set them.
enum StatePart : uint8_t { kColourPart = 1, kPatternPart = 2, kFillColourPart = 4, kStylePart = 8 };

// A number for a whole picture, the same for the same pixels: two sums over
// its words of eight pixels, each word weighted by a power of an odd number
// (one number for each sum), so that two pictures that differ have the same
// number by chance only, about once in 2^120. A blank picture's is {0, 0}.
// Kept drawings learn by it on which picture they are drawn.
struct PictureNumber {
  uint64_t a = 0, b = 0;
  bool operator==(const PictureNumber&) const = default;
};

// All of the canvas but its pixels.
struct CanvasState {
  bool open = false;
  // Whether drawing reaches the pixels. On a canvas that no one will look
  // at, drawing keeps the colours, the styles and the stops of a canvas that
  // did not open, and paints nothing: no rule of the game reads a pixel back.
  bool painted = true;
  uint8_t colour = 15;
  FillPattern pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  uint8_t fillColour = 15;
  TextStyle style{0, 0, 1};
  // The parts of the drawing state read before they were set, and those set,
  // since a kept drawing began to draw.
  uint8_t partsRead = 0, partsSet = 0;
  // Moves on with every change of a pixel; a device presents when it has.
  uint64_t version = 0;
  // Boxes round the pixels changed since TakeChangedAreas last ran.
  std::array<ChangedBox, kChangedAreasKept> changed{};
  int changedCount = 0;
  int lastArea = 0;  // of `changed`, the one the last change landed in

  BlackRows blackRows = [] {
    BlackRows all;
    all.fill(~uint64_t{0});
    return all;
  }();
  // Whether the pixels are known to be the picture numbered `picture`: a
  // kept drawing knows it, and any other change forgets it.
  bool pictureKnown = false;
  PictureNumber picture{};
  // While a kept drawing draws for real, every change is told here too.
  std::vector<ChangedBox>* changeLog = nullptr;
  FillWork fill;
};

struct Canvas : CanvasState {
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> pixels{};

  uint8_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * kCanvasWidth + static_cast<size_t>(x)];
  }
};

// The one canvas of the program.
extern Canvas TheCanvas;

// Back to the state before InitGraph: black, closed, default style.
void ResetCanvas();

// Areas that together hold every pixel changed since the last call, none when
// nothing has; from then on the canvas counts afresh. What a device shows is
// brought up to date by copying just these. Each change joins the area it
// overlaps or nearly touches, or starts one of its own while there are fewer
// than kChangedAreasKept, or else widens the area it grows least.
ChangedAreas TakeChangedAreas();

// The canvas as InitGraph leaves it when the display opened (or not), and
// painted or not (see CanvasState::painted).
void OpenCanvas(bool opened, bool painted = true);

// Driver codes of InitGraph.
constexpr int kDetect = 0;
constexpr int kVga = 9;
constexpr int kVgaHi = 2;

// The EGA/VGA driver is part of the program: registering it reads no file.
struct DriverImage {};
extern const DriverImage EgaVgaDriver;
int RegisterBGIdriver(const DriverImage& image);
// Opens the canvas. Driver 0 detects the adapter and sets driver and mode to
// what it found (VGA, 640x480x16). Whether a display could be had is the
// device's to say (pc/graph_open.cpp).
void InitGraph(int& driver, int& mode, const std::string& path);

void SetColor(int colour);
void Line(int x1, int y1, int x2, int y2);
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);
void PutPixel(int x, int y, int colour);
void GetFillPattern(FillPattern& pattern);
void SetFillPattern(const FillPattern& pattern, int colour);
void FloodFill(int x, int y, int border);
void OutTextXY(int x, int y, const std::string& text);
void SetTextStyle(int font, int direction, int size);

// The console's echo: one 8x16 character cell (the 8x8 glyph with every row
// doubled) in the colour on black, its top-left corner at (x, y).
void DrawConsoleCell(int x, int y, uint8_t character, int colour);

}  // namespace snake
