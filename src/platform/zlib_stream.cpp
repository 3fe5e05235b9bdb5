// The compressor of the PNG writer. It is self-contained: a screen is sixteen
// colours packed two pixels to a byte, and its pictures are long runs of one
// colour and rows that repeat the row above, so LZ77 matches at distance 1 and
// at one row's distance carry most of the compression. Blocks are dynamic
// Huffman unless fixed codes or plain storage come out smaller.
#include "platform/zlib_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/png_format.h"

namespace snake {
namespace {

using png_format::kDistBase;
using png_format::kDistExtra;
using png_format::kLengthBase;
using png_format::kLengthExtra;

// Returns zlib's checksum with b in the high half and a in the low. Starting a at 1 makes empty
// data give 1 rather than 0. For the single byte 0x61 both sums become 98, so the result is
// 0x00620062.
uint32_t Adler32(const uint8_t* data, size_t size) {
  // 5552 is the longest run whose sums cannot overflow 32 bits before reduction.
  constexpr size_t kRun = 5552;
  uint32_t a = 1, b = 0;
  while (size > 0) {
    const size_t n = std::min(size, kRun);
    for (size_t i = 0; i < n; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += n;
    size -= n;
  }
  return (b << 16) | a;
}

// Appends to a vector it does not own, so that vector must outlive the writer. Up to seven bits
// can wait in acc_ and reach the vector only when later bits or AlignToByte complete the byte.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Values are packed from the least significant bit, as DEFLATE orders them.
  void Put(uint32_t bits, int count) {
    // The bits must not exceed count, or the surplus would be ORed into the values that follow.
    // Put(1, 1) and then Put(2, 2) on an empty writer leave 101 in binary, which is the start of a
    // final dynamic block.
    acc_ |= static_cast<uint64_t>(bits) << count_;
    count_ += count;
    while (count_ >= 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }

  void AlignToByte() {
    // count_ is 1 to 7 here, so the zero padding completes exactly one byte. An aligned writer is
    // left alone, without an extra zero byte.
    if (count_ > 0) Put(0, 8 - count_);
  }

  int PendingBits() const { return count_; }

 private:
  std::vector<uint8_t>& out_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kWindow = 32768;
constexpr int kHashBits = 15;
// Bounds the candidates tried per position, so data with many equal hashes cannot make the search
// quadratic.
constexpr int kMaxChain = 48;
// A match this long is taken at once rather than tested against the next position.
constexpr int kLazyLimit = 32;
constexpr int kTooFar = 4096;
// Each block gets Huffman codes of its own, so this sets how often the codes can adapt to the
// data.
constexpr size_t kTokensPerBlock = 1 << 15;

constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kCodeLenSymbols = 19;
constexpr int kEndOfBlock = 256;

// The order in which DEFLATE sends the lengths of the code-length code. Lengths that are seldom
// needed stand last, so that PlanDynamicHeader can cut them off.
constexpr std::array<uint8_t, kCodeLenSymbols> kCodeLenOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// Index into kLengthBase for every match length 0..258.
constexpr std::array<uint8_t, kMaxMatch + 1> kLengthCode = [] {
  std::array<uint8_t, kMaxMatch + 1> table{};
  // Codes must go upwards: code 27 starts at 227 with 5 extra bits and so reaches 258 too, but
  // code 28, written later, takes that entry over and needs no extra bits.
  for (int code = 0; code < 29; ++code) {
    for (int k = 0; k < (1 << kLengthExtra[code]); ++k) {
      const int length = kLengthBase[code] + k;
      if (length <= kMaxMatch) table[length] = static_cast<uint8_t>(code);
    }
  }
  return table;
}();

// Each power of two of distance - 1 is split into two codes by the bit below its top bit. Distance
// 321 gives v = 320, top = 8 and a next bit of 0, so code 16. Values below 4 are their own codes,
// which also keeps zero away from __builtin_clz.
int DistCode(int distance) {
  const unsigned v = static_cast<unsigned>(distance - 1);
  if (v < 4) return static_cast<int>(v);
  const int top = 31 - __builtin_clz(v);
  return 2 * top + static_cast<int>((v >> (top - 1)) & 1);
}

// A literal when dist is 0, else a match of length litlen at distance dist.
struct Token {
  uint16_t litlen;
  uint16_t dist;
};

// A length of 0 means that no match was found.
struct Match {
  int length = 0;
  int distance = 0;
};

// Hash chains over the data: head_ holds the latest inserted position for a hash, prev_ the one
// before it with the same hash, and -1 ends a chain. Find checks the actual bytes, so a hash
// collision costs time but never gives a false match. The data is held by reference and must not
// change meanwhile.
class MatchFinder {
 public:
  MatchFinder(const std::vector<uint8_t>& data, int row_bytes)
      : data_(data), row_bytes_(row_bytes), head_(1 << kHashBits, -1), prev_(data.size(), -1) {}

  void Insert(int pos) {
    // The last two positions have no three bytes to hash, so they are never entered.
    if (pos + kMinMatch > static_cast<int>(data_.size())) return;
    const uint32_t h = Hash(pos);
    prev_[pos] = head_[h];
    head_[h] = pos;
  }

  // Must be called before Insert(pos), so that the chain holds earlier positions only.
  Match Find(int pos) const {
    Match best;
    const int size = static_cast<int>(data_.size());
    const int limit = std::min(kMaxMatch, size - pos);
    if (limit < kMinMatch) return best;
    // A longer match must agree at offset best.length, so that one byte rejects most hopeless
    // candidates cheaply. The test reads inside the data only while best.length < limit, which is
    // why the search checks this between calls. Lengths of 1 and 2 may be held for a while; the
    // end of Find drops them.
    auto consider = [&](int candidate) {
      const int distance = pos - candidate;
      if (candidate < 0 || distance <= 0 || distance > kWindow) return;
      if (best.length > 0 && data_[candidate + best.length] != data_[pos + best.length]) return;
      const int length = MatchLength(candidate, pos, limit);
      if (length > best.length) best = {length, distance};
    };
    // The previous byte and the row above are tried first, without the hash. When one of them
    // already reaches the limit, the chain is not walked at all.
    consider(pos - 1);
    if (best.length < limit) consider(pos - row_bytes_);
    if (best.length >= limit) return best;
    int candidate = head_[Hash(pos)];
    for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain) {
      // Positions fall along the chain, so once one lies outside the window the rest do too.
      if (pos - candidate > kWindow) break;
      consider(candidate);
      if (best.length >= limit) break;
      candidate = prev_[candidate];
    }
    // A short match far back costs more bits than its three literals.
    if (best.length < kMinMatch || (best.length == kMinMatch && best.distance > kTooFar)) best = {};
    return best;
  }

 private:
  uint32_t Hash(int pos) const {
    const uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
    // The multiplication mixes the three bytes into the high bits, and the shift keeps the top 15
    // of them as an index into head_.
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  // The two ranges may overlap: at distance 1 a run of equal bytes matches itself shifted by one,
  // so a long run needs one literal and then matches.
  int MatchLength(int from, int pos, int limit) const {
    const uint8_t* a = data_.data() + from;
    const uint8_t* b = data_.data() + pos;
    int n = 0;
    while (n + 8 <= limit) {
      uint64_t x, y;
      std::memcpy(&x, a + n, 8);
      std::memcpy(&y, b + n, 8);
      // With little-endian loads the lowest differing bit lies in the first differing byte. If the
      // lowest set bit of x ^ y is bit 16, then 16 >> 3 = 2 further bytes agree.
      if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
      n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
  }

  const std::vector<uint8_t>& data_;
  int row_bytes_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
};

// Covers the data from start to end without gaps, so the token lengths add up to data.size();
// ZlibCompress relies on that sum. Ten equal bytes become one literal and a match of length 9 at
// distance 1.
std::vector<Token> Tokenize(const std::vector<uint8_t>& data, int row_bytes) {
  std::vector<Token> tokens;
  tokens.reserve(data.size() / 8 + 16);
  MatchFinder finder(data, row_bytes);
  const int size = static_cast<int>(data.size());
  auto literal = [&](int pos) { tokens.push_back({data[pos], 0}); };
  auto match = [&](const Match& m) {
    tokens.push_back({static_cast<uint16_t>(m.length), static_cast<uint16_t>(m.distance)});
  };
  // One step of lazy evaluation: a match is held back while the next position
  // might start a longer one.
  Match pending;
  // While pending is set, it is the match that starts at i - 1, whose byte has not been emitted
  // yet.
  int i = 0;
  while (i < size) {
    const Match current = finder.Find(i);
    finder.Insert(i);
    if (pending.length > 0) {
      // The later match is longer, so the byte before it goes out as a literal and the new match
      // must in turn stand the same test.
      if (current.length > pending.length) {
        literal(i - 1);
        pending = current;
        ++i;
        continue;
      }
      const int start = i - 1;
      match(pending);
      // start and start + 1 were inserted by the last two passes; inserting a position again would
      // link it to itself in the chain.
      for (int k = start + 2; k < start + pending.length; ++k) finder.Insert(k);
      i = start + pending.length;
      pending = {};
      continue;
    }
    if (current.length >= kLazyLimit) {
      match(current);
      // Positions inside a match are entered as well, so that later data can match from the middle
      // of it.
      for (int k = i + 1; k < i + current.length; ++k) finder.Insert(k);
      i += current.length;
    } else if (current.length >= kMinMatch) {
      pending = current;
      ++i;
    } else {
      literal(i);
      ++i;
    }
  }
  if (pending.length > 0) match(pending);
  return tokens;
}

// Huffman code lengths no longer than max_bits. Every code built here is
// complete (at least two symbols get a length), which strict decoders demand.
std::vector<uint8_t> BuildLengths(std::vector<uint32_t> freq, int max_bits) {
  const int n = static_cast<int>(freq.size());
  std::vector<uint8_t> lengths(n, 0);
  int used = 0;
  for (uint32_t f : freq) used += f > 0;
  // A block without matches has no distances at all; distance symbols 0 and 1 then get one bit
  // each.
  for (int s = 0; used < 2 && s < n; ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
  }
  while (true) {
    struct Node {
      uint64_t weight;
      int parent;
    };
    std::vector<int> leaves;
    for (int s = 0; s < n; ++s)
      if (freq[s] > 0) leaves.push_back(s);
    // The stable sort leaves equal weights in symbol order, so the same input gives the same
    // lengths.
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    const int count = static_cast<int>(leaves.size());
    // Leaves first, then internal nodes in the order they are made; both
    // sequences are ascending in weight, so two cursors replace a heap.
    std::vector<Node> nodes;
    nodes.reserve(2 * count);
    for (int s : leaves) nodes.push_back({freq[s], -1});
    int next_leaf = 0, next_inner = count;
    // Returns the lightest node not yet used. On a tie the leaf goes first, which keeps the tree
    // shallow.
    auto take = [&]() {
      if (next_leaf < count && (next_inner >= static_cast<int>(nodes.size()) ||
                                nodes[next_leaf].weight <= nodes[next_inner].weight))
        return next_leaf++;
      return next_inner++;
    };
    for (int k = 0; k < count - 1; ++k) {
      const int a = take();
      const int b = take();
      const int parent = static_cast<int>(nodes.size());
      nodes.push_back({nodes[a].weight + nodes[b].weight, -1});
      nodes[a].parent = parent;
      nodes[b].parent = parent;
    }
    std::vector<int> depth(nodes.size(), 0);
    // A parent is made after its children and so has a higher index; going downwards from below
    // the root, its depth is known before theirs.
    for (int k = static_cast<int>(nodes.size()) - 2; k >= 0; --k)
      depth[k] = depth[nodes[k].parent] + 1;
    int deepest = 0;
    for (int k = 0; k < count; ++k) deepest = std::max(deepest, depth[k]);
    if (deepest <= max_bits) {
      for (int k = 0; k < count; ++k) lengths[leaves[k]] = static_cast<uint8_t>(depth[k]);
      return lengths;
    }
    // Flattening the statistics shortens the deepest branches; the loop ends
    // at the latest when all weights are 1.
    for (uint32_t& f : freq)
      if (f > 0) f = std::max<uint32_t>(1, f >> 1);
  }
}

struct Code {
  uint16_t bits;  // already reversed for the LSB-first writer
  uint8_t length;
};

// Gives codes of one length consecutive values in symbol order, so a decoder can rebuild them from
// the lengths alone. Lengths 3, 3, 2, 1 give 110, 111, 10 and 0; the first is stored reversed, as
// 011. Lengths must not exceed 15, the end of the count table.
std::vector<Code> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<int, 16> count{};
  for (uint8_t l : lengths) ++count[l];
  // Symbols without a code must not push up the first code of length 1.
  count[0] = 0;
  std::array<int, 16> next{};
  int code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  std::vector<Code> codes(lengths.size(), Code{0, 0});
  for (size_t s = 0; s < lengths.size(); ++s) {
    const int len = lengths[s];
    if (len == 0) continue;
    int c = next[len]++;
    int reversed = 0;
    for (int k = 0; k < len; ++k) {
      reversed = (reversed << 1) | (c & 1);
      c >>= 1;
    }
    codes[s] = {static_cast<uint16_t>(reversed), static_cast<uint8_t>(len)};
  }
  return codes;
}

struct CodeLengthSymbol {
  uint8_t symbol;
  uint8_t extra;
};

// Run-length form of the concatenated code lengths (symbols 16, 17, 18).
std::vector<CodeLengthSymbol> RunLengths(const std::vector<uint8_t>& lengths) {
  std::vector<CodeLengthSymbol> out;
  const size_t n = lengths.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t value = lengths[i];
    size_t run = 1;
    while (i + run < n && lengths[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      // 150 zeros become 138 and 12, two symbols 18 with extras 127 and 1. What is left after the
      // loop is at most 10, the longest run symbol 17 can hold.
      while (run >= 11) {
        const size_t take = std::min<size_t>(run, 138);
        out.push_back({18, static_cast<uint8_t>(take - 11)});
        run -= take;
      }
      if (run >= 3) {
        out.push_back({17, static_cast<uint8_t>(run - 3)});
        run = 0;
      }
    } else {
      // Symbol 16 repeats the length before it, so the value itself has to be sent once first. A
      // run of 8 becomes the value, a repeat of 6 and the value again.
      out.push_back({value, 0});
      --run;
      while (run >= 3) {
        const size_t take = std::min<size_t>(run, 6);
        out.push_back({16, static_cast<uint8_t>(take - 3)});
        run -= take;
      }
    }
    for (; run > 0; --run) out.push_back({value, 0});
  }
  return out;
}

// Everything needed to write a dynamic block's code tables, worked out beforehand so that their
// cost is known before a block type is chosen. bits leaves out the 3 bits of the block header.
struct DynamicHeader {
  std::vector<uint8_t> litlen_lengths;
  std::vector<uint8_t> dist_lengths;
  std::vector<uint8_t> codelen_lengths;
  std::vector<CodeLengthSymbol> runs;
  int hlit = 0, hdist = 0, hclen = 0;
  uint64_t bits = 0;
};

DynamicHeader PlanDynamicHeader(const std::vector<uint32_t>& litlen_freq,
                                const std::vector<uint32_t>& dist_freq) {
  DynamicHeader h;
  h.litlen_lengths = BuildLengths(litlen_freq, 15);
  h.dist_lengths = BuildLengths(dist_freq, 15);
  h.hlit = kLitLenSymbols;
  while (h.hlit > 257 && h.litlen_lengths[h.hlit - 1] == 0) --h.hlit;
  h.hdist = kDistSymbols;
  while (h.hdist > 1 && h.dist_lengths[h.hdist - 1] == 0) --h.hdist;
  // Both tables form one sequence, so a run may cross from the literal lengths into the distance
  // lengths.
  std::vector<uint8_t> all(h.litlen_lengths.begin(), h.litlen_lengths.begin() + h.hlit);
  all.insert(all.end(), h.dist_lengths.begin(), h.dist_lengths.begin() + h.hdist);
  h.runs = RunLengths(all);
  std::vector<uint32_t> cl_freq(kCodeLenSymbols, 0);
  for (const auto& r : h.runs) ++cl_freq[r.symbol];
  // These lengths are themselves sent in 3 bits each, hence the limit of 7.
  h.codelen_lengths = BuildLengths(cl_freq, 7);
  h.hclen = kCodeLenSymbols;
  while (h.hclen > 4 && h.codelen_lengths[kCodeLenOrder[h.hclen - 1]] == 0) --h.hclen;
  h.bits = 5 + 5 + 4 + 3 * static_cast<uint64_t>(h.hclen);
  for (const auto& r : h.runs) {
    h.bits += h.codelen_lengths[r.symbol];
    h.bits += r.symbol == 16 ? 2 : r.symbol == 17 ? 3 : r.symbol == 18 ? 7 : 0;
  }
  return h;
}

std::vector<uint8_t> FixedLitLenLengths() {
  std::vector<uint8_t> l(288);
  // Symbols 286 and 287 never occur in the data, but they hold places in the fixed code, so they
  // must have lengths when the canonical codes are assigned.
  for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return l;
}

// Exact size of the tokens under the given lengths, extra bits and end-of-block symbol included.
// It must agree with what WriteTokens puts out, or the choice of block type goes by wrong sizes.
uint64_t TokenBits(const std::vector<uint32_t>& litlen_freq, const std::vector<uint32_t>& dist_freq,
                   const std::vector<uint8_t>& litlen_lengths,
                   const std::vector<uint8_t>& dist_lengths) {
  uint64_t bits = 0;
  for (int s = 0; s < kLitLenSymbols; ++s) {
    bits += static_cast<uint64_t>(litlen_freq[s]) * litlen_lengths[s];
    if (s > kEndOfBlock) bits += static_cast<uint64_t>(litlen_freq[s]) * kLengthExtra[s - 257];
  }
  for (int s = 0; s < kDistSymbols; ++s)
    bits += static_cast<uint64_t>(dist_freq[s]) * (dist_lengths[s] + kDistExtra[s]);
  return bits;
}

void WriteTokens(BitWriter& w, const Token* tokens, size_t count, const std::vector<Code>& litlen,
                 const std::vector<Code>& dist) {
  for (size_t i = 0; i < count; ++i) {
    const Token t = tokens[i];
    if (t.dist == 0) {
      w.Put(litlen[t.litlen].bits, litlen[t.litlen].length);
      continue;
    }
    // Length 20 has code 12, whose base is 19, so symbol 269 goes out, followed by the remainder 1
    // in 2 extra bits.
    const int lc = kLengthCode[t.litlen];
    w.Put(litlen[257 + lc].bits, litlen[257 + lc].length);
    if (kLengthExtra[lc] > 0) w.Put(t.litlen - kLengthBase[lc], kLengthExtra[lc]);
    const int dc = DistCode(t.dist);
    w.Put(dist[dc].bits, dist[dc].length);
    if (kDistExtra[dc] > 0) w.Put(t.dist - kDistBase[dc], kDistExtra[dc]);
  }
  w.Put(litlen[kEndOfBlock].bits, litlen[kEndOfBlock].length);
}

void WriteStored(BitWriter& w, const uint8_t* data, size_t size, bool final) {
  // The body runs at least once, so empty data still gives a valid block. A piece holds at most
  // 65535 bytes because its length field has 16 bits, and only the last piece may carry the final
  // flag.
  do {
    const size_t n = std::min<size_t>(size, 65535);
    const bool last = final && n == size;
    w.Put(last ? 1 : 0, 1);
    w.Put(0, 2);
    w.AlignToByte();
    w.Put(static_cast<uint32_t>(n), 16);
    // The format repeats the length as its complement, which lets a decoder check it.
    w.Put(static_cast<uint32_t>(~n & 0xFFFF), 16);
    for (size_t i = 0; i < n; ++i) w.Put(data[i], 8);
    data += n;
    size -= n;
  } while (size > 0);
}

uint64_t StoredBits(size_t size, int pending_bits) {
  const uint64_t blocks = std::max<uint64_t>(1, (size + 65534) / 65535);
  // Only the first piece depends on the bits already waiting; later ones start on a byte and
  // always need 5 bits of padding. 70000 bytes on an aligned writer make two pieces and 560080
  // bits, which is 5 bytes of overhead each.
  const uint64_t pad = (8 - (pending_bits + 3) % 8) % 8;
  return blocks * (3 + 32) + pad + (blocks - 1) * 5 + 8 * static_cast<uint64_t>(size);
}

// Counts the symbols, computes the exact size of all three block types and writes the smallest.
// The byte range must be the one the tokens stand for, since a stored block copies it instead of
// using them.
void WriteBlock(BitWriter& w, const std::vector<uint8_t>& data, size_t data_begin, size_t data_end,
                const Token* tokens, size_t count, bool final) {
  std::vector<uint32_t> litlen_freq(kLitLenSymbols, 0);
  std::vector<uint32_t> dist_freq(kDistSymbols, 0);
  for (size_t i = 0; i < count; ++i) {
    if (tokens[i].dist == 0) {
      ++litlen_freq[tokens[i].litlen];
    } else {
      ++litlen_freq[257 + kLengthCode[tokens[i].litlen]];
      ++dist_freq[DistCode(tokens[i].dist)];
    }
  }
  // The end mark is written once per block and needs a code even when there are no tokens.
  litlen_freq[kEndOfBlock] = 1;

  const DynamicHeader dyn = PlanDynamicHeader(litlen_freq, dist_freq);
  const uint64_t dynamic_bits =
      3 + dyn.bits + TokenBits(litlen_freq, dist_freq, dyn.litlen_lengths, dyn.dist_lengths);
  static const std::vector<uint8_t> kFixedLitLen = FixedLitLenLengths();
  static const std::vector<uint8_t> kFixedDist(kDistSymbols, 5);
  const uint64_t fixed_bits = 3 + TokenBits(litlen_freq, dist_freq, kFixedLitLen, kFixedDist);
  const uint64_t stored_bits = StoredBits(data_end - data_begin, w.PendingBits());

  if (stored_bits <= dynamic_bits && stored_bits <= fixed_bits) {
    // WriteStored puts out its own header bits for each piece, so the final flag must not have
    // been written before this point.
    WriteStored(w, data.data() + data_begin, data_end - data_begin, final);
    return;
  }
  w.Put(final ? 1 : 0, 1);
  if (fixed_bits <= dynamic_bits) {
    static const std::vector<Code> kFixedLitLenCodes = CanonicalCodes(kFixedLitLen);
    static const std::vector<Code> kFixedDistCodes = CanonicalCodes(kFixedDist);
    w.Put(1, 2);
    WriteTokens(w, tokens, count, kFixedLitLenCodes, kFixedDistCodes);
    return;
  }
  w.Put(2, 2);
  // The counts are sent less their minimum so that they fit their fields: hlit runs from 257 to
  // 286 and is sent as 0 to 29.
  w.Put(dyn.hlit - 257, 5);
  w.Put(dyn.hdist - 1, 5);
  w.Put(dyn.hclen - 4, 4);
  for (int k = 0; k < dyn.hclen; ++k) w.Put(dyn.codelen_lengths[kCodeLenOrder[k]], 3);
  const std::vector<Code> cl_codes = CanonicalCodes(dyn.codelen_lengths);
  for (const auto& r : dyn.runs) {
    w.Put(cl_codes[r.symbol].bits, cl_codes[r.symbol].length);
    if (r.symbol == 16) w.Put(r.extra, 2);
    if (r.symbol == 17) w.Put(r.extra, 3);
    if (r.symbol == 18) w.Put(r.extra, 7);
  }
  WriteTokens(w, tokens, count, CanonicalCodes(dyn.litlen_lengths),
              CanonicalCodes(dyn.dist_lengths));
}

}  // namespace

// row_bytes only suggests where to look: Find verifies each candidate, so a poor value costs
// compression, not correctness. Positions are held as int, so the data's size must fit one.
std::vector<uint8_t> ZlibCompress(const std::vector<uint8_t>& data, int row_bytes) {
  std::vector<uint8_t> out;
  out.reserve(data.size() / 8 + 64);
  out.push_back(0x78);  // deflate, 32 KiB window
  out.push_back(0xDA);  // strongest level; the header check makes 0x78DA divisible by 31
  const std::vector<Token> tokens = Tokenize(data, row_bytes);
  BitWriter w(out);
  size_t first = 0, data_pos = 0;
  // Runs once even without tokens: empty input still needs a final block, here a fixed one that
  // holds just the end mark.
  do {
    const size_t count = std::min(kTokensPerBlock, tokens.size() - first);
    size_t data_end = data_pos;
    for (size_t i = first; i < first + count; ++i)
      data_end += tokens[i].dist == 0 ? 1 : tokens[i].litlen;
    WriteBlock(w, data, data_pos, data_end, tokens.data() + first, count,
               first + count == tokens.size());
    first += count;
    data_pos = data_end;
  } while (first < tokens.size());
  // The checksum is appended directly to out, past the writer, so the last bits must be flushed
  // first.
  w.AlignToByte();
  png_format::PutBigEndian32(out, Adler32(data.data(), data.size()));
  return out;
}

}  // namespace snake
