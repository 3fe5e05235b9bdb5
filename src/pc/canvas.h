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

struct Canvas {
  std::array<uint8_t, kCanvasWidth * kCanvasHeight> pixels{};
  bool open = false;
  uint8_t colour = 15;
  FillPattern pattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  uint8_t fillColour = 15;
  TextStyle style{0, 0, 1};
  // Moves on with every change of a pixel; a device presents when it has.
  uint64_t version = 0;
  // Boxes round the pixels changed since TakeChangedAreas last ran.
  std::array<ChangedBox, kChangedAreasKept> changed{};
  int changedCount = 0;
  FillWork fill;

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

// The canvas as InitGraph leaves it when the display opened (or not).
void OpenCanvas(bool opened);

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
