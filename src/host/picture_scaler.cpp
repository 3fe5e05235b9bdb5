#include "host/picture_scaler.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace snake {

namespace {

// One canvas row, each pixel repeated `Scale` times, as 32-bit screen pixels:
// the common case, kept free of the per-pixel checks of the general one.
template <int Scale>
void ConvertRow32(const uint8_t* source, int count, const uint32_t* mapped, uint8_t* out) {
  auto* pixel = reinterpret_cast<uint32_t*>(out);
  for (int i = 0; i < count; ++i) {
    const uint32_t value = mapped[source[i]];
    for (int k = 0; k < Scale; ++k) *pixel++ = value;
  }
}

void ConvertRow(const uint8_t* source, int count, int scale, int bytesPerPixel,
                const uint32_t* mapped, uint8_t* out) {
  if (bytesPerPixel == 4) {
    switch (scale) {
      case 1:
        return ConvertRow32<1>(source, count, mapped, out);
      case 2:
        return ConvertRow32<2>(source, count, mapped, out);
      case 3:
        return ConvertRow32<3>(source, count, mapped, out);
      case 4:
        return ConvertRow32<4>(source, count, mapped, out);
      default:
        break;
    }
  }
  for (int i = 0; i < count; ++i) {
    const uint32_t value = mapped[source[i]];
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    // A pixel narrower than 32 bits is the low end of the value.
    const uint8_t* low = bytes + (std::endian::native == std::endian::big ? 4 - bytesPerPixel : 0);
    for (int k = 0; k < scale; ++k) {
      std::memcpy(out, low, static_cast<size_t>(bytesPerPixel));
      out += bytesPerPixel;
    }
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
    for (std::vector<uint32_t>& row : sharpRows_) row.assign(static_cast<size_t>(picture_.w), 0);
  }
}

void PictureScaler::Convert(const uint8_t* pixels, const CanvasArea& area) {
  const int scale = scale_;
  const int bytesPerPixel = screen_.bytesPerPixel;
  const PictureRect target = AreaOnScreen(picture_, area);
  // Columns outside the surface (a screen smaller than the canvas) are cut off.
  const int skip = std::max(0, -target.x);
  const int end = std::min(target.w, screen_.width - target.x);
  if (end <= skip) return;
  row_.resize(static_cast<size_t>(target.w) * static_cast<size_t>(bytesPerPixel));
  uint8_t* screenPixels = screen_.pixels;
  for (int cy = area.y; cy < area.y + area.h; ++cy) {
    ConvertRow(pixels + cy * kCanvasWidth + area.x, area.w, scale, bytesPerPixel, mapped_.data(),
               row_.data());
    for (int k = 0; k < scale; ++k) {
      const int y = target.y + (cy - area.y) * scale + k;
      if (y < 0 || y >= screen_.height) continue;
      std::memcpy(screenPixels + static_cast<std::ptrdiff_t>(y) * screen_.pitch +
                      static_cast<std::ptrdiff_t>(target.x + skip) * bytesPerPixel,
                  row_.data() + static_cast<std::ptrdiff_t>(skip) * bytesPerPixel,
                  static_cast<size_t>(end - skip) * static_cast<size_t>(bytesPerPixel));
    }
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

// Whether canvas rows a and b agree in the columns [sources.first, sources.end).
bool RowsAgree(const uint8_t* pixels, int a, int b, Span sources) {
  return std::memcmp(pixels + a * kCanvasWidth + sources.first,
                     pixels + b * kCanvasWidth + sources.first,
                     static_cast<size_t>(sources.end - sources.first)) == 0;
}

}  // namespace

// Canvas row `row` scaled across the picture's columns `columns` (which show
// the canvas columns `sources`), in one of the two rows kept: the one other
// than `keep` when it is not there yet.
const uint32_t* PictureScaler::SharpRow(const uint8_t* pixels, int row, int keep, Span columns,
                                        Span sources) {
  for (size_t slot = 0; slot < 2; ++slot)
    if (sharpRowOf_[slot] == row) return sharpRows_[slot].data();
  const size_t slot = sharpRowOf_[0] == keep ? 1 : 0;
  const size_t other = 1 - slot;
  uint32_t* out = sharpRows_[slot].data();
  // A row like the one kept beside it (most rows of a screen are) is a copy.
  if (sharpRowOf_[other] >= 0 && RowsAgree(pixels, sharpRowOf_[other], row, sources)) {
    std::memcpy(out + columns.first, sharpRows_[other].data() + columns.first,
                static_cast<size_t>(columns.end - columns.first) * sizeof(uint32_t));
    sharpRowOf_[slot] = row;
    return out;
  }
  sharpRowOf_[slot] = row;
  const uint8_t* source = pixels + row * kCanvasWidth;
  for (int x = columns.first; x < columns.end; ++x) {
    const auto at = static_cast<size_t>(x);
    const uint8_t* pair = source + across_[at].source;
    const int block = acrossBlock_[at];
    out[x] = block < 0 ? mapped_[pair[0]]
                       : pairMixes_[static_cast<size_t>(block) + pair[0] * 16u + pair[1]];
  }
  return out;
}

void PictureScaler::ConvertSharp(const uint8_t* pixels, const CanvasArea& area) {
  const Span columns = PictureSpan(area.x, area.w, kCanvasWidth, picture_.w);
  const Span rows = PictureSpan(area.y, area.h, kCanvasHeight, picture_.h);
  // The canvas columns those picture columns show, and mix in.
  const Span sources{
      across_[static_cast<size_t>(columns.first)].source,
      std::min(kCanvasWidth, across_[static_cast<size_t>(columns.end - 1)].source + 2)};
  // The canvas may have changed since the rows were last scaled.
  sharpRowOf_ = {-1, -1};
  const auto count = static_cast<size_t>(columns.end - columns.first);
  uint8_t* target = screen_.pixels;
  for (int y = rows.first; y < rows.end; ++y) {
    const AxisSample sample = down_[static_cast<size_t>(y)];
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<std::ptrdiff_t>(picture_.y + y) *
                                                         screen_.pitch) +
                picture_.x + columns.first;
    const uint32_t* upper = SharpRow(pixels, sample.source, -1, columns, sources) + columns.first;
    if (sample.nextWeight == 0 || RowsAgree(pixels, sample.source, sample.source + 1, sources)) {
      std::memcpy(out, upper, count * sizeof(uint32_t));
      continue;
    }
    const uint32_t* lower =
        SharpRow(pixels, sample.source + 1, sample.source, columns, sources) + columns.first;
    MixRows(upper, lower, out, count, sample.nextWeight);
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
