#include "window/sdl_present.h"

#include <algorithm>
#include <cstring>

#include "pc/palette.h"

namespace snake {

namespace {

// One canvas row, each pixel repeated `Scale` times, as 32-bit surface pixels:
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
    const uint8_t* low = bytes + (SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - bytesPerPixel : 0);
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

// Mixing works on 32-bit pixels whose channels are whole bytes.
bool CanMix(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rloss == 0 && format->Gloss == 0 &&
         format->Bloss == 0 && format->Rshift % 8 == 0 && format->Gshift % 8 == 0 &&
         format->Bshift % 8 == 0;
}

}  // namespace

int LargestScale(int width, int height) {
  return std::max(1, std::min(width / kCanvasWidth, height / kCanvasHeight));
}

CanvasPlacement PlaceCanvas(int width, int height) {
  const int scale = LargestScale(width, height);
  return {scale, (width - kCanvasWidth * scale) / 2, (height - kCanvasHeight * scale) / 2};
}

WindowPlacement PlaceWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            WindowFrame frame) {
  // The thin sides and bottom of a frame may go off the desktop; the title
  // bar, by which the window is moved, may not.
  const int scale = LargestScale(usableWidth, usableHeight - frame.top);
  const int width = kCanvasWidth * scale, height = kCanvasHeight * scale;
  const int spareX = usableWidth - frame.left - frame.right - width;
  const int spareY = usableHeight - frame.top - frame.bottom - height;
  const int x =
      spareX >= 0 ? usableX + frame.left + spareX / 2 : usableX + (usableWidth - width) / 2;
  const int y = usableY + frame.top + std::max(0, spareY / 2);
  return {scale, x, y};
}

PictureRect PlacePicture(int width, int height, bool fill) {
  if (!fill || width < kCanvasWidth || height < kCanvasHeight) {
    const CanvasPlacement at = PlaceCanvas(width, height);
    return {at.x, at.y, kCanvasWidth * at.scale, kCanvasHeight * at.scale};
  }
  // Rounded to the nearest pixel: the picture keeps the canvas's 4:3.
  int w = (height * kCanvasWidth + kCanvasHeight / 2) / kCanvasHeight;
  int h = height;
  if (w > width) {
    w = width;
    h = std::min(height, (width * kCanvasHeight + kCanvasWidth / 2) / kCanvasWidth);
  }
  return {(width - w) / 2, (height - h) / 2, w, h};
}

Span PictureSpan(int first, int count, int canvasSize, int pictureSize) {
  // Picture pixel d covers [d, d + 1) and canvas pixel i covers
  // [i, i + 1) * pictureSize / canvasSize: d shows i when the two overlap.
  const int64_t picture = pictureSize, canvas = canvasSize;
  return {static_cast<int>(first * picture / canvas),
          static_cast<int>(((first + count) * picture + canvas - 1) / canvas)};
}

std::vector<AxisSample> SharpAxis(int canvasSize, int pictureSize) {
  std::vector<AxisSample> samples(static_cast<size_t>(pictureSize));
  const int64_t picture = pictureSize, canvas = canvasSize;
  for (int64_t d = 0; d < picture; ++d) {
    const int64_t source = d * canvas / picture;
    // How far picture pixel d reaches past the end of its canvas pixel, in
    // 1 / canvasSize of a picture pixel.
    const int64_t over = (d + 1) * canvas - (source + 1) * picture;
    const int64_t weight =
        over > 0 && source + 1 < canvas ? (over * kMixWhole + canvas / 2) / canvas : 0;
    samples[static_cast<size_t>(d)] = {static_cast<int>(source), static_cast<int>(weight)};
  }
  return samples;
}

SDL_Rect SurfaceRect(const PictureRect& picture, const CanvasArea& area) {
  const Span columns = PictureSpan(area.x, area.w, kCanvasWidth, picture.w);
  const Span rows = PictureSpan(area.y, area.h, kCanvasHeight, picture.h);
  return {picture.x + columns.first, picture.y + rows.first, columns.end - columns.first,
          rows.end - rows.first};
}

void Presenter::Attach(SDL_Surface* surface) {
  surface_ = surface;
  attachedAfresh_ = true;
  for (size_t c = 0; c < kPalette.size(); ++c)
    mapped_[c] = SDL_MapRGB(surface_->format, kPalette[c].r, kPalette[c].g, kPalette[c].b);
  picture_ = PlacePicture(surface_->w, surface_->h, fill_ && CanMix(surface_->format));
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

void Presenter::Convert(const uint8_t* pixels, const CanvasArea& area) {
  const int scale = scale_;
  const int bytesPerPixel = surface_->format->BytesPerPixel;
  const SDL_Rect target = SurfaceRect(picture_, area);
  // Columns outside the surface (a window smaller than the canvas) are cut off.
  const int skip = std::max(0, -target.x);
  const int end = std::min(target.w, surface_->w - target.x);
  if (end <= skip) return;
  row_.resize(static_cast<size_t>(target.w) * static_cast<size_t>(bytesPerPixel));
  auto* surfacePixels = static_cast<uint8_t*>(surface_->pixels);
  for (int cy = area.y; cy < area.y + area.h; ++cy) {
    ConvertRow(pixels + cy * kCanvasWidth + area.x, area.w, scale, bytesPerPixel, mapped_.data(),
               row_.data());
    for (int k = 0; k < scale; ++k) {
      const int y = target.y + (cy - area.y) * scale + k;
      if (y < 0 || y >= surface_->h) continue;
      std::memcpy(surfacePixels + static_cast<ptrdiff_t>(y) * surface_->pitch +
                      static_cast<ptrdiff_t>(target.x + skip) * bytesPerPixel,
                  row_.data() + static_cast<ptrdiff_t>(skip) * bytesPerPixel,
                  static_cast<size_t>(end - skip) * static_cast<size_t>(bytesPerPixel));
    }
  }
}

// Black round the picture, which covers the rest.
void Presenter::FillBorders() {
  const Uint32 black = SDL_MapRGB(surface_->format, 0, 0, 0);
  const int w = surface_->w, h = surface_->h;
  const int top = std::clamp(picture_.y, 0, h);
  const int bottom = std::clamp(picture_.y + picture_.h, top, h);
  const int left = std::clamp(picture_.x, 0, w);
  const int right = std::clamp(picture_.x + picture_.w, left, w);
  const SDL_Rect borders[] = {{0, 0, w, top},
                              {0, bottom, w, h - bottom},
                              {0, top, left, bottom - top},
                              {right, top, w - right, bottom - top}};
  for (const SDL_Rect& border : borders)
    if (border.w > 0 && border.h > 0) SDL_FillRect(surface_, &border, black);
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
const uint32_t* Presenter::SharpRow(const uint8_t* pixels, int row, int keep, Span columns,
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

void Presenter::ConvertSharp(const uint8_t* pixels, const CanvasArea& area) {
  const Span columns = PictureSpan(area.x, area.w, kCanvasWidth, picture_.w);
  const Span rows = PictureSpan(area.y, area.h, kCanvasHeight, picture_.h);
  // The canvas columns those picture columns show, and mix in.
  const Span sources{
      across_[static_cast<size_t>(columns.first)].source,
      std::min(kCanvasWidth, across_[static_cast<size_t>(columns.end - 1)].source + 2)};
  // The canvas may have changed since the rows were last scaled.
  sharpRowOf_ = {-1, -1};
  const auto count = static_cast<size_t>(columns.end - columns.first);
  auto* target = static_cast<uint8_t*>(surface_->pixels);
  for (int y = rows.first; y < rows.end; ++y) {
    const AxisSample sample = down_[static_cast<size_t>(y)];
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(picture_.y + y) *
                                                         surface_->pitch) +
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

Presenter::Sent Presenter::Draw(const uint8_t* pixels, const ChangedAreas& changed, bool whole) {
  whole = whole || attachedAfresh_;
  attachedAfresh_ = false;
  const SDL_Rect bounds{0, 0, surface_->w, surface_->h};
  ChangedAreas areas = changed;
  if (whole) {
    FillBorders();
    areas.areas[0] = {0, 0, kCanvasWidth, kCanvasHeight};
    areas.count = 1;
  }
  Sent sent;
  if (areas.count == 0) return sent;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return sent;
  for (int i = 0; i < areas.count; ++i) {
    const CanvasArea& area = areas.areas[static_cast<size_t>(i)];
    if (area.w <= 0 || area.h <= 0) continue;
    if (sharp_)
      ConvertSharp(pixels, area);
    else
      Convert(pixels, area);
    const SDL_Rect target = SurfaceRect(picture_, area);
    SDL_Rect visible;
    if (SDL_IntersectRect(&target, &bounds, &visible))
      sent.rects[static_cast<size_t>(sent.count++)] = visible;
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (whole) {
    sent.rects[0] = bounds;
    sent.count = 1;
  }
  return sent;
}

bool Presenter::Present(SDL_Window* window, const uint8_t* pixels, const ChangedAreas& changed,
                        bool whole) {
  if (!surface_) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return false;
    Attach(surface);
  }
  const Sent sent = Draw(pixels, changed, whole);
  if (sent.count == 0) return true;
  if (SDL_UpdateWindowSurfaceRects(window, sent.rects.data(), sent.count) != 0) {
    // Most likely the window was resized under us: start again from a fresh
    // surface at the next present.
    surface_ = nullptr;
    return false;
  }
  return true;
}

}  // namespace snake
