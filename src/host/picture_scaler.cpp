#include "host/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace snake {

namespace {

// One canvas pixel as `Scale` screen pixels of 32 bits.
template <int Scale>
void PutScaled(uint32_t* out, uint32_t value) {
  if constexpr (Scale == 2) {
    const uint64_t two = value | uint64_t{value} << 32;
    std::memcpy(out, &two, sizeof two);
  } else {
    for (int k = 0; k < Scale; ++k) out[k] = value;
  }
}

// Eight canvas pixels from `source`, each repeated `Scale` times: one fill
// when they are of one colour, as most of a game's screen is.
template <int Scale>
void ConvertEight(const uint8_t* source, const uint32_t* mapped, uint32_t* out) {
  uint64_t eight;
  std::memcpy(&eight, source, sizeof eight);
  if (eight == (eight & 0xFF) * 0x0101010101010101) {
    std::fill_n(out, 8 * Scale, mapped[eight & 0xFF]);
    return;
  }
  for (int k = 0; k < 8; ++k) PutScaled<Scale>(out + k * Scale, mapped[source[k]]);
}

// One canvas row, each pixel repeated `Scale` times, written straight into a
// screen row of 32-bit pixels: one loop for each of the common scales, so
// that the repeat is a store or two, and one for the rest. A row is done
// eight pixels at a time, the last eight overlapping the ones before them.
template <int Scale>
void ConvertRow32(const uint8_t* source, int count, const uint32_t* mapped, uint32_t* out) {
  if (count < 8) {
    for (int i = 0; i < count; ++i) PutScaled<Scale>(out + i * Scale, mapped[source[i]]);
    return;
  }
  for (int i = 0; i + 8 < count; i += 8) ConvertEight<Scale>(source + i, mapped, out + i * Scale);
  ConvertEight<Scale>(source + count - 8, mapped, out + (count - 8) * Scale);
}

void ConvertRowAnyScale32(const uint8_t* source, int count, int scale, const uint32_t* mapped,
                          uint32_t* out) {
  for (int i = 0; i < count; ++i, out += scale) std::fill_n(out, scale, mapped[source[i]]);
}

void ConvertRow32(const uint8_t* source, int count, int scale, const uint32_t* mapped,
                  uint8_t* out) {
  auto* pixels = reinterpret_cast<uint32_t*>(out);
  switch (scale) {
    case 1:
      return ConvertRow32<1>(source, count, mapped, pixels);
    case 2:
      return ConvertRow32<2>(source, count, mapped, pixels);
    case 3:
      return ConvertRow32<3>(source, count, mapped, pixels);
    default:
      return ConvertRowAnyScale32(source, count, scale, mapped, pixels);
  }
}

// The screen columns [first, end) of a row whose first column (first - skip)
// shows source[0] at `scale`, in pixels of any width: a screen of 16 or 24
// bits, or a row cut at the screen's edge.
void ConvertColumns(const uint8_t* source, int skip, int count, int scale, int bytesPerPixel,
                    const uint32_t* mapped, uint8_t* out) {
  for (int d = skip; d < skip + count; ++d, out += bytesPerPixel) {
    const uint32_t value = mapped[source[d / scale]];
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    // A pixel narrower than 32 bits is the low end of the value.
    const uint8_t* low = bytes + (std::endian::native == std::endian::big ? 4 - bytesPerPixel : 0);
    std::memcpy(out, low, static_cast<size_t>(bytesPerPixel));
  }
}

// a and b mixed, b by weight / kMixWhole, each 8-bit channel apart: two
// channels at a time, in the 16-bit halves of a 32-bit word.
uint32_t Mix(uint32_t a, uint32_t b, int weight) {
  const auto wb = static_cast<uint32_t>(weight);
  const uint32_t wa = kMixWhole - wb;
  constexpr uint32_t kLanes = 0x00FF00FF, kHalf = 0x00800080;
  const uint32_t even = (((a & kLanes) * wa + (b & kLanes) * wb + kHalf) >> 8) & kLanes;
  const uint32_t odd = (((a >> 8) & kLanes) * wa + ((b >> 8) & kLanes) * wb + kHalf) & ~kLanes;
  return even | odd;
}

// Two rows of pixels mixed, `lower` by weight / kMixWhole: sixteen channels
// at a time in the compiler's vector types (SSE2 on any x86-64), the few left
// over one by one.
using Channels = uint8_t __attribute__((vector_size(16)));
using WideChannels = uint16_t __attribute__((vector_size(32)));

void MixRows(const uint32_t* upper, const uint32_t* lower, uint32_t* out, size_t count,
             int weight) {
  const auto wb = static_cast<uint16_t>(weight);
  const auto wa = static_cast<uint16_t>(kMixWhole - weight);
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Channels a, b;
    std::memcpy(&a, upper + i, sizeof a);
    std::memcpy(&b, lower + i, sizeof b);
    const WideChannels mixed = (__builtin_convertvector(a, WideChannels) * wa +
                                __builtin_convertvector(b, WideChannels) * wb + 128) >>
                               8;
    const Channels result = __builtin_convertvector(mixed, Channels);
    std::memcpy(out + i, &result, sizeof result);
  }
  for (; i < count; ++i) out[i] = Mix(upper[i], lower[i], weight);
}

// `count` pixels of the colour `value`, each `bytesPerPixel` wide.
void FillPixels(uint8_t* out, int count, int bytesPerPixel, uint32_t value) {
  if (bytesPerPixel == 4) {
    auto* pixel = reinterpret_cast<uint32_t*>(out);
    std::fill(pixel, pixel + count, value);
    return;
  }
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  const uint8_t* low = bytes + (std::endian::native == std::endian::big ? 4 - bytesPerPixel : 0);
  for (int i = 0; i < count; ++i, out += bytesPerPixel)
    std::memcpy(out, low, static_cast<size_t>(bytesPerPixel));
}

PictureRect Intersection(const PictureRect& a, const PictureRect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
  return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

}  // namespace

PictureRect AreaOnScreen(const PictureRect& picture, const CanvasArea& area) {
  const Span columns = PictureSpan(area.x, area.w, kCanvasWidth, picture.w);
  const Span rows = PictureSpan(area.y, area.h, kCanvasHeight, picture.h);
  return {picture.x + columns.first, picture.y + rows.first, columns.end - columns.first,
          rows.end - rows.first};
}

void PictureScaler::Attach(const ScreenPixels& screen, const std::array<uint32_t, 16>& palette,
                           uint32_t black, bool fill) {
  screen_ = screen;
  attachedAfresh_ = true;
  mapped_ = palette;
  black_ = black;
  picture_ = PlacePicture(screen_.width, screen_.height, fill && screen_.bytesPerPixel == 4);
  scale_ = picture_.w / kCanvasWidth;
  sharp_ = picture_.w != kCanvasWidth * scale_ || picture_.h != kCanvasHeight * scale_;
  if (sharp_) {
    across_ = SharpAxis(kCanvasWidth, picture_.w);
    down_ = SharpAxis(kCanvasHeight, picture_.h);
    std::array<int, kMixWhole + 1> blockOf;
    blockOf.fill(-1);
    pairMixes_.clear();
    acrossBlock_.assign(across_.size(), -1);
    for (size_t x = 0; x < across_.size(); ++x) {
      const int weight = across_[x].nextWeight;
      if (weight == 0) continue;
      int& block = blockOf[static_cast<size_t>(weight)];
      if (block < 0) {
        block = static_cast<int>(pairMixes_.size());
        for (const uint32_t a : mapped_)
          for (const uint32_t b : mapped_) pairMixes_.push_back(Mix(a, b, weight));
      }
      acrossBlock_[x] = block;
    }
    // Where each canvas column's pure picture columns end: at the column that
    // mixes it with the next, or where the next begins.
    runEnd_.assign(kCanvasWidth, picture_.w);
    size_t x = 0;
    for (int column = 0; column < kCanvasWidth; ++column) {
      while (x < across_.size() && across_[x].source < column + (across_[x].nextWeight ? 0 : 1))
        ++x;
      runEnd_[static_cast<size_t>(column)] = static_cast<int>(x);
    }
    for (std::vector<uint32_t>& row : sharpRows_) row.assign(static_cast<size_t>(picture_.w), 0);
  }
}

// Each canvas row of the area is converted once, straight into the first of
// its screen rows, and that row copied to the others below it.
void PictureScaler::Convert(const uint8_t* pixels, const CanvasArea& area) {
  const int scale = scale_;
  const int bytesPerPixel = screen_.bytesPerPixel;
  const PictureRect target = AreaOnScreen(picture_, area);
  // Columns outside the surface (a screen smaller than the canvas) are cut off.
  const int skip = std::max(0, -target.x);
  const int end = std::min(target.w, screen_.width - target.x);
  if (end <= skip) return;
  const bool straight = bytesPerPixel == 4 && skip == 0 && end == target.w;
  const auto bytes = static_cast<size_t>(end - skip) * static_cast<size_t>(bytesPerPixel);
  for (int cy = area.y; cy < area.y + area.h; ++cy) {
    const int top = target.y + (cy - area.y) * scale;
    const int first = std::max(0, top), last = std::min(screen_.height, top + scale) - 1;
    if (first > last) continue;
    uint8_t* row = screen_.pixels + static_cast<std::ptrdiff_t>(first) * screen_.pitch +
                   static_cast<std::ptrdiff_t>(target.x + skip) * bytesPerPixel;
    const uint8_t* source = pixels + cy * kCanvasWidth + area.x;
    if (straight)
      ConvertRow32(source, area.w, scale, mapped_.data(), row);
    else
      ConvertColumns(source, skip, end - skip, scale, bytesPerPixel, mapped_.data(), row);
    for (int y = first + 1; y <= last; ++y)
      std::memcpy(row + static_cast<std::ptrdiff_t>(y - first) * screen_.pitch, row, bytes);
  }
}

// Black round the picture, which covers the rest.
void PictureScaler::FillBorders() {
  const int w = screen_.width, h = screen_.height;
  const int top = std::clamp(picture_.y, 0, h);
  const int bottom = std::clamp(picture_.y + picture_.h, top, h);
  const int left = std::clamp(picture_.x, 0, w);
  const int right = std::clamp(picture_.x + picture_.w, left, w);
  const PictureRect borders[] = {{0, 0, w, top},
                                 {0, bottom, w, h - bottom},
                                 {0, top, left, bottom - top},
                                 {right, top, w - right, bottom - top}};
  for (const PictureRect& border : borders)
    for (int y = border.y; y < border.y + border.h; ++y)
      FillPixels(screen_.pixels + static_cast<std::ptrdiff_t>(y) * screen_.pitch +
                     static_cast<std::ptrdiff_t>(border.x) * screen_.bytesPerPixel,
                 border.w, screen_.bytesPerPixel, black_);
}

namespace {

// Whether canvas rows a and b agree in the columns [sources.first, sources.end):
// the few dozen pixels of a step's cells eight at a time, the last eight
// overlapping the ones before them, as a call costs more than they do.
bool RowsAgree(const uint8_t* pixels, int a, int b, Span sources) {
  const uint8_t* first = pixels + a * kCanvasWidth + sources.first;
  const uint8_t* second = pixels + b * kCanvasWidth + sources.first;
  const int count = sources.end - sources.first;
  if (count < 8 || count > 64) return std::memcmp(first, second, static_cast<size_t>(count)) == 0;
  const auto eightAgree = [&](int at) {
    uint64_t x, y;
    std::memcpy(&x, first + at, sizeof x);
    std::memcpy(&y, second + at, sizeof y);
    return x == y;
  };
  for (int at = 0; at + 8 < count; at += 8)
    if (!eightAgree(at)) return false;
  return eightAgree(count - 8);
}

// The last of the pixels source[at .. end) that go on in the colour of
// source[at]: eight at a time.
int LastOfRun(const uint8_t* source, int at, int end) {
  constexpr uint64_t kEveryByte = 0x0101010101010101, kHigh = 0x8080808080808080;
  const uint64_t colours = source[at] * kEveryByte;
  int next = at + 1;
  for (; next + 8 <= end; next += 8) {
    uint64_t eight;
    std::memcpy(&eight, source + next, sizeof eight);
    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
    const uint64_t apart = eight ^ colours;
    // 0x80 in each byte that differs, the leftmost pixel lowest.
    const uint64_t differ = (((apart & ~kHigh) + ~kHigh) | apart) & kHigh;
    if (differ) return next + std::countr_zero(differ) / 8 - 1;
  }
  while (next < end && source[next] == source[at]) ++next;
  return next - 1;
}

}  // namespace

// Canvas row `row` scaled across the picture's columns `columns` (which show
// the canvas columns `sources`), into out[columns.first] .. out[columns.end -
// 1]. A run of canvas pixels of one colour is one colour all across its
// picture columns, the mixed ones inside it too (a colour mixed with itself
// is itself): so each run is filled at once, and only the columns where two
// colours meet are mixed.
void PictureScaler::ScaleAcross(const uint8_t* pixels, int row, Span columns, Span sources,
                                uint32_t* out) const {
  const uint8_t* source = pixels + row * kCanvasWidth;
  for (int x = columns.first; x < columns.end;) {
    const auto at = static_cast<size_t>(x);
    const int first = across_[at].source;
    const int block = acrossBlock_[at];
    if (block >= 0) {
      out[x++] = pairMixes_[static_cast<size_t>(block) + source[first] * 16u + source[first + 1]];
      continue;
    }
    const int last = LastOfRun(source, first, sources.end);
    const int stop = std::min(columns.end, runEnd_[static_cast<size_t>(last)]);
    std::fill(out + x, out + stop, mapped_[source[first]]);
    x = stop;
  }
}

// Canvas row `row` scaled across, as ScaleAcross, in one of the two rows
// kept: the one other than `keep` when it is not there yet.
const uint32_t* PictureScaler::KeptSharpRow(int row) const {
  for (size_t slot = 0; slot < 2; ++slot)
    if (sharpRowOf_[slot] == row) return sharpRows_[slot].data();
  return nullptr;
}

const uint32_t* PictureScaler::SharpRow(const uint8_t* pixels, int row, int keep, Span columns,
                                        Span sources) {
  if (const uint32_t* kept = KeptSharpRow(row)) return kept;
  const size_t slot = sharpRowOf_[0] == keep ? 1 : 0;
  uint32_t* out = sharpRows_[slot].data();
  ScaleAcross(pixels, row, columns, sources, out);
  sharpRowOf_[slot] = row;
  return out;
}

// The picture rows of the area, top to bottom. A canvas row that agrees with
// the one above it (in the columns the area shows) counts as that one, as
// most rows of a screen do: so a picture row shows the first of such a run of
// rows, mixed with the first of the next run by its weight or not at all. A
// picture row that shows what the one above it shows is a copy of it; one
// that shows a canvas row unmixed is scaled straight into the screen, or
// copied from where that row was scaled before; only the rows that mix two
// canvas rows need them scaled apart first.
void PictureScaler::ConvertSharp(const uint8_t* pixels, const CanvasArea& area) {
  const Span columns = PictureSpan(area.x, area.w, kCanvasWidth, picture_.w);
  const Span rows = PictureSpan(area.y, area.h, kCanvasHeight, picture_.h);
  // The canvas columns those picture columns show, and mix in.
  const Span sources{
      across_[static_cast<size_t>(columns.first)].source,
      std::min(kCanvasWidth, across_[static_cast<size_t>(columns.end - 1)].source + 2)};
  const auto count = static_cast<size_t>(columns.end - columns.first);
  // The canvas rows the picture rows show and mix in, each as the first row of
  // its run.
  const int top = down_[static_cast<size_t>(rows.first)].source;
  const int bottom =
      std::min(kCanvasHeight - 1, down_[static_cast<size_t>(rows.end - 1)].source + 1);
  runFirst_.resize(static_cast<size_t>(bottom - top) + 1);
  runFirst_[0] = top;
  for (int row = top + 1; row <= bottom; ++row) {
    const auto at = static_cast<size_t>(row - top);
    runFirst_[at] = RowsAgree(pixels, row - 1, row, sources) ? runFirst_[at - 1] : row;
  }
  // Copies below may write anywhere as far as the compiler knows, so what
  // the loop reads of the scaler is read once, here.
  const int* runOf = runFirst_.data();
  const AxisSample* samples = down_.data();
  uint8_t* const screen = screen_.pixels + static_cast<std::ptrdiff_t>(picture_.x) * 4;
  const std::ptrdiff_t pitch = screen_.pitch;
  const int pictureY = picture_.y;
  // The canvas may have changed since the rows were last scaled.
  sharpRowOf_ = {-1, -1};
  // The screen row above and what it shows; the last that showed a canvas row
  // unmixed, and which.
  const uint32_t* above = nullptr;
  int aboveUpper = -1, aboveLower = -1, aboveWeight = 0;
  const uint32_t* unmixed = nullptr;
  int unmixedRow = -1;
  for (int y = rows.first; y < rows.end; ++y) {
    const AxisSample sample = samples[y];
    const int upper = runOf[sample.source - top];
    const int lower = sample.nextWeight ? runOf[sample.source + 1 - top] : upper;
    const int weight = upper == lower ? 0 : sample.nextWeight;
    auto* line = reinterpret_cast<uint32_t*>(screen + (pictureY + y) * pitch);
    uint32_t* out = line + columns.first;
    if (above && upper == aboveUpper && lower == aboveLower && weight == aboveWeight) {
      std::memcpy(out, above, count * sizeof(uint32_t));
    } else if (weight == 0) {
      if (upper == unmixedRow)
        std::memcpy(out, unmixed, count * sizeof(uint32_t));
      else if (const uint32_t* kept = KeptSharpRow(upper))
        std::memcpy(out, kept + columns.first, count * sizeof(uint32_t));
      else
        ScaleAcross(pixels, upper, columns, sources, line);
      unmixed = out;
      unmixedRow = upper;
    } else {
      const uint32_t* first = upper == unmixedRow
                                  ? unmixed
                                  : SharpRow(pixels, upper, -1, columns, sources) + columns.first;
      const uint32_t* second = SharpRow(pixels, lower, upper, columns, sources) + columns.first;
      MixRows(first, second, out, count, weight);
    }
    above = out;
    aboveUpper = upper;
    aboveLower = lower;
    aboveWeight = weight;
  }
}

PictureScaler::Sent PictureScaler::Draw(const uint8_t* pixels, const ChangedAreas& changed,
                                        bool whole) {
  whole = whole || attachedAfresh_;
  attachedAfresh_ = false;
  const PictureRect bounds{0, 0, screen_.width, screen_.height};
  ChangedAreas areas = changed;
  if (whole) {
    FillBorders();
    areas.areas[0] = {0, 0, kCanvasWidth, kCanvasHeight};
    areas.count = 1;
  }
  Sent sent;
  for (int i = 0; i < areas.count; ++i) {
    const CanvasArea& area = areas.areas[static_cast<size_t>(i)];
    if (area.w <= 0 || area.h <= 0) continue;
    if (sharp_)
      ConvertSharp(pixels, area);
    else
      Convert(pixels, area);
    const PictureRect visible = Intersection(AreaOnScreen(picture_, area), bounds);
    if (visible.w > 0 && visible.h > 0) sent.rects[static_cast<size_t>(sent.count++)] = visible;
  }
  if (whole) {
    sent.rects[0] = bounds;
    sent.count = 1;
  }
  return sent;
}

}  // namespace snake
