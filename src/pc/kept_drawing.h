// Drawings kept as what they changed. The game draws the same pictures again
// and again on pictures it drew before: the board on a blank screen, the
// title letters on the board, a menu over the same menu with another item
// lit. A kept drawing is drawn for real the first time it meets a picture
// the canvas is known to hold; what it changed is kept, and put down again,
// by copying, whenever it meets that picture again with the same drawing
// state and inputs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "pc/canvas.h"

namespace snake {

// What the primitives draw with (its parts are StatePart).
struct DrawingState {
  uint8_t colour = 0;
  uint8_t fillColour = 0;
  FillPattern pattern{};
  TextStyle style{};
};

// `count` pixels of a row (whole words of eight) from the canvas's pixel
// `at`, as the drawing left them, kept from `pixels` in KeptTime::pixels; the
// same pixels again in each of the `rows` - 1 rows below, as down the side
// of a frame.
struct KeptSpan {
  int at, count;
  size_t pixels;
  int rows;
};

// One time a drawing was drawn: on which picture, with which state and
// inputs, and what it did.
struct KeptTime {
  PictureNumber start{};  // the picture it was drawn on
  // The parts of the drawing state that the drawing read before it set
  // them, as it found them; and the parts it set, as it left them.
  uint8_t reads = 0, sets = 0;
  DrawingState before, after;
  std::vector<uint8_t> inputs;
  std::vector<KeptSpan> spans;      // every pixel it changed, and a few it did not
  std::vector<uint8_t> pixels;      // the spans' pixels, one after another
  std::vector<ChangedBox> changes;  // the changes as its primitives told them
  PictureNumber result{};           // the picture it left
  uint64_t lastUsed = 0;
};

// What DrawKept keeps of one drawing: its latest times.
struct KeptDrawing {
  std::vector<KeptTime> times;
};

// Bytes a drawing depends on besides the canvas and the drawing state: the
// program state it reads. Types with no padding only, so that equal values
// have equal bytes.
template <typename T>
std::span<const uint8_t> BytesOf(const T& value) {
  static_assert(std::has_unique_object_representations_v<T>);
  return {reinterpret_cast<const uint8_t*>(&value), sizeof value};
}

// The characters of a text, as an input.
inline std::span<const uint8_t> BytesOfText(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Does what `draw` does, to the pixels, the changed areas and the drawing
// state. `draw` must depend on nothing but the canvas, the drawing state and
// `inputs`, and change nothing but the canvas and the drawing state: no
// other program state, no file, no time.
void DrawKept(KeptDrawing& kept, void (*draw)(),
              std::initializer_list<std::span<const uint8_t>> inputs = {});

}  // namespace snake
