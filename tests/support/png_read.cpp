#include "support/png_read.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/png_format.h"

namespace snake::testing {
namespace {

using png_format::Crc32;

struct DecodeError {
  std::string reason;
};

[[noreturn]] void Fail(const std::string& reason) {
  throw DecodeError{reason};
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint64_t a = 1, b = 0;
  for (uint8_t v : data) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  return static_cast<uint32_t>((b << 16) | a);
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& data, size_t start) : data_(data), pos_(start) {}

  uint32_t Bits(int count) {
    while (count_ < count) {
      if (pos_ >= data_.size()) Fail("compressed data ends early");
      acc_ |= static_cast<uint64_t>(data_[pos_++]) << count_;
      count_ += 8;
    }
    const uint32_t v = static_cast<uint32_t>(acc_ & ((uint64_t{1} << count) - 1));
    acc_ >>= count;
    count_ -= count;
    return v;
  }

  void AlignToByte() {
    acc_ >>= count_ % 8;
    count_ -= count_ % 8;
  }

  // Whole bytes not yet taken from the stream, in order; only after AlignToByte.
  uint8_t Byte() {
    if (count_ >= 8) return static_cast<uint8_t>(Bits(8));
    if (pos_ >= data_.size()) Fail("compressed data ends early");
    return data_[pos_++];
  }

 private:
  const std::vector<uint8_t>& data_;
  size_t pos_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Canonical Huffman decoding one bit at a time: slow, but short and with every
// code shape checked.
class Huffman {
 public:
  // Unless the code must fill the whole code space, an empty code or a single
  // one-bit code is accepted too, as DEFLATE allows for the distances.
  Huffman(const uint8_t* lengths, int n, bool must_be_complete) {
    for (int s = 0; s < n; ++s) ++count_[lengths[s]];
    int codes = 0;
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left <<= 1;
      left -= count_[len];
      if (left < 0) Fail("over-subscribed Huffman code");
      codes += count_[len];
    }
    if (left > 0 && (must_be_complete || !(codes == 0 || (codes == 1 && count_[1] == 1))))
      Fail("incomplete Huffman code");
    std::array<int, 16> offset{};
    for (int len = 1; len < 15; ++len) offset[len + 1] = offset[len] + count_[len];
    symbol_.resize(n);
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) symbol_[offset[lengths[s]]++] = static_cast<uint16_t>(s);
  }

  int Decode(BitReader& in) const {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= static_cast<int>(in.Bits(1));
      const int count = count_[len];
      if (code - first < count) return symbol_[index + code - first];
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    Fail("invalid Huffman code");
  }

 private:
  std::array<int, 16> count_{};
  std::vector<uint16_t> symbol_;
};

using png_format::kDistBase;
using png_format::kDistExtra;
using png_format::kLengthBase;
using png_format::kLengthExtra;

void InflateCodes(BitReader& in, std::vector<uint8_t>& out, const Huffman& litlen,
                  const Huffman& dist) {
  while (true) {
    const int symbol = litlen.Decode(in);
    if (symbol < 256) {
      out.push_back(static_cast<uint8_t>(symbol));
      continue;
    }
    if (symbol == 256) return;
    const int lc = symbol - 257;
    if (lc >= 29) Fail("invalid length symbol");
    const int length = kLengthBase[lc] + static_cast<int>(in.Bits(kLengthExtra[lc]));
    const int dc = dist.Decode(in);
    if (dc >= 30) Fail("invalid distance symbol");
    const size_t distance = kDistBase[dc] + in.Bits(kDistExtra[dc]);
    if (distance > out.size()) Fail("distance reaches before the start of the data");
    const size_t from = out.size() - distance;
    for (int k = 0; k < length; ++k) out.push_back(out[from + k]);
  }
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& z) {
  if (z.size() < 6) Fail("zlib stream too short");
  const int cmf = z[0], flg = z[1];
  if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7) Fail("not a deflate stream");
  if ((cmf * 256 + flg) % 31 != 0) Fail("zlib header check fails");
  if (flg & 0x20) Fail("zlib preset dictionary");
  BitReader in(z, 2);
  std::vector<uint8_t> out;
  bool final = false;
  while (!final) {
    final = in.Bits(1) == 1;
    const uint32_t type = in.Bits(2);
    if (type == 0) {
      in.AlignToByte();
      uint32_t len = in.Byte();
      len |= uint32_t{in.Byte()} << 8;
      uint32_t nlen = in.Byte();
      nlen |= uint32_t{in.Byte()} << 8;
      if ((len ^ 0xFFFF) != nlen) Fail("stored block length check fails");
      for (uint32_t k = 0; k < len; ++k) out.push_back(in.Byte());
    } else if (type == 1) {
      static const Huffman fixed_litlen = [] {
        std::array<uint8_t, 288> l{};
        for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        return Huffman(l.data(), 288, true);
      }();
      static const Huffman fixed_dist = [] {
        // Symbols 30 and 31 complete the code but may not appear in data.
        std::array<uint8_t, 32> l;
        l.fill(5);
        return Huffman(l.data(), 32, true);
      }();
      InflateCodes(in, out, fixed_litlen, fixed_dist);
    } else if (type == 2) {
      const int hlit = static_cast<int>(in.Bits(5)) + 257;
      const int hdist = static_cast<int>(in.Bits(5)) + 1;
      const int hclen = static_cast<int>(in.Bits(4)) + 4;
      if (hlit > 286 || hdist > 30) Fail("too many codes in dynamic block");
      static constexpr std::array<uint8_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
      std::array<uint8_t, 19> cl{};
      for (int k = 0; k < hclen; ++k) cl[kOrder[k]] = static_cast<uint8_t>(in.Bits(3));
      const Huffman cl_code(cl.data(), 19, true);
      std::vector<uint8_t> lengths;
      while (static_cast<int>(lengths.size()) < hlit + hdist) {
        const int symbol = cl_code.Decode(in);
        if (symbol < 16) {
          lengths.push_back(static_cast<uint8_t>(symbol));
          continue;
        }
        uint8_t value = 0;
        int repeat = 0;
        if (symbol == 16) {
          if (lengths.empty()) Fail("length repeat with no previous length");
          value = lengths.back();
          repeat = 3 + static_cast<int>(in.Bits(2));
        } else if (symbol == 17) {
          repeat = 3 + static_cast<int>(in.Bits(3));
        } else {
          repeat = 11 + static_cast<int>(in.Bits(7));
        }
        if (static_cast<int>(lengths.size()) + repeat > hlit + hdist) Fail("code lengths overrun");
        lengths.insert(lengths.end(), repeat, value);
      }
      if (lengths[256] == 0) Fail("no end-of-block code");
      const Huffman litlen(lengths.data(), hlit, false);
      const Huffman dist(lengths.data() + hlit, hdist, false);
      InflateCodes(in, out, litlen, dist);
    } else {
      Fail("invalid block type");
    }
  }
  in.AlignToByte();
  uint32_t adler = 0;
  for (int k = 0; k < 4; ++k) adler = (adler << 8) | in.Byte();
  if (adler != Adler32(out)) Fail("Adler-32 mismatch");
  return out;
}

uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

void Unfilter(std::vector<uint8_t>& data, size_t height, size_t row_bytes, size_t bpp) {
  const size_t stride = row_bytes + 1;
  for (size_t y = 0; y < height; ++y) {
    uint8_t* row = data.data() + y * stride;
    const int filter = row[0];
    uint8_t* cur = row + 1;
    const uint8_t* up = y > 0 ? cur - stride : nullptr;
    for (size_t x = 0; x < row_bytes; ++x) {
      const int a = x >= bpp ? cur[x - bpp] : 0;
      const int b = up ? up[x] : 0;
      const int c = (up && x >= bpp) ? up[x - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          cur[x] = static_cast<uint8_t>(cur[x] + a);
          break;
        case 2:
          cur[x] = static_cast<uint8_t>(cur[x] + b);
          break;
        case 3:
          cur[x] = static_cast<uint8_t>(cur[x] + (a + b) / 2);
          break;
        case 4:
          cur[x] = static_cast<uint8_t>(cur[x] + Paeth(a, b, c));
          break;
        default:
          Fail("invalid filter type " + std::to_string(filter));
      }
    }
  }
}

void Decode(const std::vector<uint8_t>& bytes, PngImage& out) {
  static constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
    Fail("not a PNG signature");
  size_t pos = 8;
  uint32_t width = 0, height = 0;
  int depth = 0, colour_type = -1;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> idat;
  bool seen_ihdr = false, seen_iend = false;
  while (!seen_iend) {
    if (bytes.size() - pos < 12) Fail("file ends inside a chunk");
    const uint32_t length = BigEndian32(&bytes[pos]);
    if (length > 0x7FFFFFFFu || bytes.size() - pos - 12 < length) Fail("chunk runs past the end");
    const std::string type(bytes.begin() + pos + 4, bytes.begin() + pos + 8);
    const uint8_t* body = &bytes[pos + 8];
    if (Crc32(&bytes[pos + 4], length + 4) != BigEndian32(body + length))
      Fail("CRC mismatch in " + type);
    pos += 12 + length;
    if (!seen_ihdr && type != "IHDR") Fail("first chunk is not IHDR");
    if (type == "IHDR") {
      if (seen_ihdr) Fail("second IHDR");
      if (length != 13) Fail("IHDR has the wrong size");
      seen_ihdr = true;
      width = BigEndian32(body);
      height = BigEndian32(body + 4);
      depth = body[8];
      colour_type = body[9];
      if (width == 0 || height == 0 || width > 1 << 16 || height > 1 << 16)
        Fail("unsupported image size");
      if (body[10] != 0 || body[11] != 0) Fail("unknown compression or filter method");
      if (body[12] == 1) Fail("interlaced PNGs are not supported");
      if (body[12] != 0) Fail("unknown interlace method");
      bool valid = false;
      switch (colour_type) {
        case 0:
          valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
          break;
        case 3:
          valid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
          break;
        case 2:
        case 4:
        case 6:
          valid = depth == 8 || depth == 16;
          break;
      }
      if (!valid) Fail("invalid colour type and bit depth");
    } else if (type == "PLTE") {
      if (length % 3 != 0 || length == 0 || length > 768) Fail("PLTE has the wrong size");
      palette.assign(body, body + length);
    } else if (type == "IDAT") {
      idat.insert(idat.end(), body, body + length);
    } else if (type == "IEND") {
      seen_iend = true;
    } else if (type[0] >= 'A' && type[0] <= 'Z') {
      Fail("unknown critical chunk " + type);
    }
  }
  if (colour_type == 3 && palette.empty()) Fail("indexed image without PLTE");
  if (idat.empty()) Fail("no image data");

  const int channels = colour_type == 2 ? 3 : colour_type == 4 ? 2 : colour_type == 6 ? 4 : 1;
  const size_t bits_per_pixel = static_cast<size_t>(channels) * depth;
  const size_t row_bytes = (width * bits_per_pixel + 7) / 8;
  const size_t bpp = std::max<size_t>(1, bits_per_pixel / 8);
  std::vector<uint8_t> data = Inflate(idat);
  if (data.size() < height * (row_bytes + 1)) Fail("image data too short");
  Unfilter(data, height, row_bytes, bpp);

  out = PngImage{};
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.indexed = colour_type == 3;
  out.rgb.reserve(static_cast<size_t>(width) * height * 3);
  if (out.indexed) out.indices.reserve(static_cast<size_t>(width) * height);
  // Samples of 16 bits keep their high byte; grey below 8 bits is scaled up.
  auto sample = [&](const uint8_t* row, size_t index) -> int {
    if (depth == 16) return row[index * 2];
    if (depth == 8) return row[index];
    const size_t bit = index * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1);
  };
  const int grey_scale = depth < 8 ? 255 / ((1 << depth) - 1) : 1;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = data.data() + y * (row_bytes + 1) + 1;
    for (size_t x = 0; x < width; ++x) {
      const size_t s = x * channels;
      switch (colour_type) {
        case 3: {
          const int index = sample(row, x);
          if (static_cast<size_t>(index) * 3 >= palette.size()) Fail("index beyond the palette");
          out.indices.push_back(static_cast<uint8_t>(index));
          out.rgb.insert(out.rgb.end(), palette.begin() + index * 3,
                         palette.begin() + index * 3 + 3);
          break;
        }
        case 0:
        case 4: {
          const uint8_t grey = static_cast<uint8_t>(sample(row, s) * grey_scale);
          out.rgb.insert(out.rgb.end(), {grey, grey, grey});
          break;
        }
        default:
          for (int c = 0; c < 3; ++c) out.rgb.push_back(static_cast<uint8_t>(sample(row, s + c)));
      }
    }
  }
}

}  // namespace

bool DecodePng(const std::vector<uint8_t>& bytes, PngImage& out, std::string* error) {
  try {
    Decode(bytes, out);
    return true;
  } catch (const DecodeError& e) {
    if (error != nullptr) *error = e.reason;
    return false;
  }
}

bool ReadPng(const std::string& path, PngImage& out, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error != nullptr) *error = "cannot open " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  if (file.bad()) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  return DecodePng(bytes, out, error);
}

std::vector<uint8_t> DiffIndices(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> diff(std::max(a.size(), b.size()), 12);
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] == b[i]) diff[i] = 0;
  return diff;
}

}  // namespace snake::testing
