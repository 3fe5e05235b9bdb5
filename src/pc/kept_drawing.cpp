#include "pc/kept_drawing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "pc/canvas_drawing.h"

namespace snake {

namespace {

using drawing::LoadEight;

// How many times of a drawing are kept: enough for a menu's items lit in
// turn, each over the picture of the one before.
constexpr size_t kTimesKept = 16;

// Eight pixels a word, counted from the canvas's first pixel.
constexpr int kWordsPerRow = kCanvasWidth / 8;

// The weights of the words of pixels in a picture's number: word x of row y
// (pixels 8x..8x+7, as LoadEight reads them) weighs rows[y] * columns[x],
// the power y * kWordsPerRow + x of an odd number, so odd itself.
struct Weights {
  std::array<uint64_t, kCanvasHeight> rows;
  std::array<uint64_t, kWordsPerRow> columns;
};

Weights WeightsOf(uint64_t odd) {
  Weights weights{};
  uint64_t power = 1;
  for (uint64_t& column : weights.columns) {
    column = power;
    power *= odd;
  }
  const uint64_t rowStep = power;
  power = 1;
  for (uint64_t& row : weights.rows) {
    row = power;
    power *= rowStep;
  }
  return weights;
}

const Weights kWeightsA = WeightsOf(0x9E3779B97F4A7C15);
const Weights kWeightsB = WeightsOf(0xC2B2AE3D27D4EB4F);

uint64_t UseCount = 0;

// The picture the canvas is known to hold, if any: the one a kept drawing
// left, or a blank one.
std::optional<PictureNumber> KnownPicture() {
  const Canvas& c = TheCanvas;
  if (c.pictureKnown) return c.picture;
  if (drawing::CanvasKnownBlank()) return PictureNumber{};
  return std::nullopt;
}

DrawingState StateOfCanvas() {
  const Canvas& c = TheCanvas;
  return {c.colour, c.fillColour, c.pattern, c.style};
}

// Whether the parts `parts` of two drawing states are the same.
bool SameParts(const DrawingState& a, const DrawingState& b, uint8_t parts) {
  return (!(parts & kColourPart) || a.colour == b.colour) &&
         (!(parts & kFillColourPart) || a.fillColour == b.fillColour) &&
         (!(parts & kPatternPart) || a.pattern.rows == b.pattern.rows) &&
         (!(parts & kStylePart) ||
          (a.style.font == b.style.font && a.style.direction == b.style.direction &&
           a.style.size == b.style.size));
}

// The parts `parts` of the canvas's drawing state become those of `state`.
void SetParts(const DrawingState& state, uint8_t parts) {
  Canvas& c = TheCanvas;
  if (parts & kColourPart) c.colour = state.colour;
  if (parts & kFillColourPart) c.fillColour = state.fillColour;
  if (parts & kPatternPart) c.pattern = state.pattern;
  if (parts & kStylePart) c.style = state.style;
}

// The inputs one after another, each after its size, so that no two lists
// of inputs read the same.
void AppendInputs(std::vector<uint8_t>& kept,
                  std::initializer_list<std::span<const uint8_t>> inputs) {
  for (const std::span<const uint8_t> input : inputs) {
    const uint64_t size = input.size();
    const auto* sizeBytes = reinterpret_cast<const uint8_t*>(&size);
    kept.insert(kept.end(), sizeBytes, sizeBytes + sizeof size);
    kept.insert(kept.end(), input.begin(), input.end());
  }
}

bool SameInputs(const std::vector<uint8_t>& kept,
                std::initializer_list<std::span<const uint8_t>> inputs) {
  size_t at = 0;
  for (const std::span<const uint8_t> input : inputs) {
    uint64_t size;
    if (kept.size() - at < sizeof size) return false;
    std::memcpy(&size, kept.data() + at, sizeof size);
    at += sizeof size;
    if (size != input.size() || kept.size() - at < input.size() ||
        !std::equal(input.begin(), input.end(), kept.begin() + static_cast<ptrdiff_t>(at)))
      return false;
    at += input.size();
  }
  return at == kept.size();
}

KeptTime* TimeFor(KeptDrawing& kept, const PictureNumber& start, const DrawingState& state,
                  std::initializer_list<std::span<const uint8_t>> inputs) {
  for (KeptTime& time : kept.times)
    if (time.start == start && SameParts(state, time.before, time.reads) &&
        SameInputs(time.inputs, inputs))
      return &time;
  return nullptr;
}

// The box round every change the drawing told.
ChangedBox BoxRound(const std::vector<ChangedBox>& changes) {
  ChangedBox box{kCanvasWidth, kCanvasHeight, -1, -1};
  for (const ChangedBox& change : changes)
    box = {std::min(box.left, change.left), std::min(box.top, change.top),
           std::max(box.right, change.right), std::max(box.bottom, change.bottom)};
  return box;
}

// Leaves out the changes that lie inside one told before them: the changed
// areas hold it already when it comes, so telling it again moves nothing.
void DropHeldChanges(std::vector<ChangedBox>& changes) {
  std::vector<ChangedBox> kept;
  for (const ChangedBox& change : changes) {
    const bool held = std::any_of(kept.begin(), kept.end(), [&](const ChangedBox& before) {
      return change.left >= before.left && change.right <= before.right &&
             change.top >= before.top && change.bottom <= before.bottom;
    });
    if (!held) kept.push_back(change);
  }
  changes.swap(kept);
}

// The spans of the row before, which a span of this row may continue down.
struct RowSpans {
  std::vector<size_t> before, now;  // indices into KeptTime::spans
};

// A span of row y from word `first` to `last` of the canvas as it is: the
// one of the row before at the same place, one row longer, when its pixels
// are the same, else a new one.
void KeepSpan(int y, int first, int last, KeptTime& time, RowSpans& rows) {
  const int at = y * kCanvasWidth + 8 * first, count = 8 * (last - first + 1);
  const uint8_t* const pixels = TheCanvas.pixels.data() + at;
  for (const size_t index : rows.before) {
    KeptSpan& span = time.spans[index];
    if (span.at + span.rows * kCanvasWidth == at && span.count == count &&
        std::equal(pixels, pixels + count,
                   time.pixels.begin() + static_cast<ptrdiff_t>(span.pixels))) {
      ++span.rows;
      rows.now.push_back(index);
      return;
    }
  }
  rows.now.push_back(time.spans.size());
  time.spans.push_back({at, count, time.pixels.size(), 1});
  time.pixels.insert(time.pixels.end(), pixels, pixels + count);
}

// What changed in the words first..last of row y, as spans of whole words
// (the unchanged pixels in them are the start picture's own), and in the
// number of the picture. Words unchanged between two changed ones stay in
// the span when they are few.
void KeepRowChanges(const uint8_t* before, int y, int first, int last, KeptTime& time,
                    RowSpans& rows) {
  constexpr int kShortestGap = 2;
  const uint8_t* const now = drawing::PixelAt(0, y);
  const uint8_t* const was = before + y * kCanvasWidth;
  rows.before.swap(rows.now);
  rows.now.clear();
  int spanStart = -1, spanEnd = -1;  // words
  for (int word = first; word <= last; ++word) {
    const uint64_t old = LoadEight(was + 8 * word), fresh = LoadEight(now + 8 * word);
    if (old == fresh) continue;
    const uint64_t change = fresh - old;
    time.result.a += change * kWeightsA.rows[static_cast<size_t>(y)] *
                     kWeightsA.columns[static_cast<size_t>(word)];
    time.result.b += change * kWeightsB.rows[static_cast<size_t>(y)] *
                     kWeightsB.columns[static_cast<size_t>(word)];
    if (spanStart >= 0 && word - spanEnd > kShortestGap) {
      KeepSpan(y, spanStart, spanEnd, time, rows);
      spanStart = -1;
    }
    if (spanStart < 0) spanStart = word;
    spanEnd = word;
  }
  if (spanStart >= 0) KeepSpan(y, spanStart, spanEnd, time, rows);
}

// The time's pixels, changes and drawing state, as the drawing made them on
// its start picture, which the canvas holds.
void PutDown(const KeptTime& time) {
  uint8_t* const canvas = TheCanvas.pixels.data();
  for (const KeptSpan& span : time.spans) {
    const uint8_t* const from = time.pixels.data() + span.pixels;
    uint8_t* to = canvas + span.at;
    if (span.count > 16) {
      for (int row = 0; row < span.rows; ++row, to += kCanvasWidth)
        std::memcpy(to, from, static_cast<size_t>(span.count));
      continue;
    }
    // Most spans are a word or two down a frame.
    const uint64_t head = LoadEight(from), tail = LoadEight(from + span.count - 8);
    for (int row = 0; row < span.rows; ++row, to += kCanvasWidth) {
      drawing::StoreEight(to, head);
      drawing::StoreEight(to + span.count - 8, tail);
    }
  }
  for (const ChangedBox& change : time.changes)
    drawing::Touch(change.left, change.top, change.right, change.bottom);
  drawing::ReadState(time.reads);
  drawing::SetState(time.sets);
  SetParts(time.after, time.sets);
}

// While a drawing is drawn to be kept: what it reads, sets and changes is
// learnt afresh for `time`, and then told to a drawing it is part of,
// however the drawing ends.
class Learning {
 public:
  explicit Learning(KeptTime& time)
      : time_(time),
        outerRead_(TheCanvas.partsRead),
        outerSet_(TheCanvas.partsSet),
        outerLog_(TheCanvas.changeLog) {
    TheCanvas.partsRead = TheCanvas.partsSet = 0;
    TheCanvas.changeLog = &time_.changes;
  }
  ~Learning() {
    Canvas& c = TheCanvas;
    time_.reads = c.partsRead;
    time_.sets = c.partsSet;
    c.partsRead = outerRead_;
    c.partsSet = outerSet_;
    c.changeLog = outerLog_;
    if (outerLog_) outerLog_->insert(outerLog_->end(), time_.changes.begin(), time_.changes.end());
    drawing::ReadState(time_.reads);
    drawing::SetState(time_.sets);
  }
  Learning(const Learning&) = delete;
  Learning& operator=(const Learning&) = delete;

 private:
  KeptTime& time_;
  const uint8_t outerRead_, outerSet_;
  std::vector<ChangedBox>* const outerLog_;
};

// Draws for real on the known picture `start`, and keeps what the drawing
// did as a new time of `kept`.
void DrawAndKeep(KeptDrawing& kept, void (*draw)(),
                 std::initializer_list<std::span<const uint8_t>> inputs, const PictureNumber& start,
                 const DrawingState& before) {
  Canvas& c = TheCanvas;
  KeptTime time;
  time.start = start;
  time.before = before;
  AppendInputs(time.inputs, inputs);
  // Left as it comes (not zeroed): CopyPixels fills it.
  const std::unique_ptr<uint8_t[]> pixelsBefore(new uint8_t[c.pixels.size()]);
  drawing::CopyPixels(pixelsBefore.get(), c.pixels.data(), c.pixels.size());
  {
    const Learning learning(time);
    draw();
  }
  time.after = StateOfCanvas();

  time.result = start;
  const ChangedBox box = BoxRound(time.changes);
  DropHeldChanges(time.changes);
  RowSpans rows;
  for (int y = box.top; y <= box.bottom; ++y)
    KeepRowChanges(pixelsBefore.get(), y, box.left / 8, box.right / 8, time, rows);
  c.picture = time.result;
  c.pictureKnown = true;
  time.lastUsed = ++UseCount;
  if (kept.times.size() < kTimesKept) {
    kept.times.push_back(std::move(time));
    return;
  }
  *std::min_element(kept.times.begin(), kept.times.end(), [](const KeptTime& a, const KeptTime& b) {
    return a.lastUsed < b.lastUsed;
  }) = std::move(time);
}

}  // namespace

void DrawKept(KeptDrawing& kept, void (*draw)(),
              std::initializer_list<std::span<const uint8_t>> inputs) {
  Canvas& c = TheCanvas;
  const std::optional<PictureNumber> start =
      c.open && c.painted ? KnownPicture() : std::optional<PictureNumber>{};
  if (!start) return draw();
  const DrawingState before = StateOfCanvas();
  if (KeptTime* time = TimeFor(kept, *start, before, inputs)) {
    PutDown(*time);
    time->lastUsed = ++UseCount;
    c.picture = time->result;
    c.pictureKnown = true;
    return;
  }
  DrawAndKeep(kept, draw, inputs, *start, before);
}

}  // namespace snake
