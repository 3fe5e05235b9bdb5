/*
 * Turns bytes into padded base64 text and back, three bytes to four characters, through a 24-bit
 * group. Both directions rest on one alphabet: encoding indexes it, decoding uses a reverse table
 * built from it at compile time.
 */
#include "files/base64.h"

#include <array>
#include <cstdint>

namespace snake {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet keep -1, '=' among them, so padding before the end fails the
// lookup.
constexpr std::array<int8_t, 256> DecodingTable() {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> kValueOf = DecodingTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    uint32_t group = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
    // "M" (0x4D) makes the group 0x4D0000: the indexes are 19 and 16, and the text is "TQ==".
    text += kAlphabet[group >> 18];
    text += kAlphabet[(group >> 12) & 63];
    text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
    // One '=' counted, yet in third place: a character follows the padding, as in "TQ=A".
    if (padding == 1 && text[i + 2] == '=') return std::nullopt;
    uint32_t group = 0;
    for (int k = 0; k < 4 - padding; ++k) {
      const int8_t value = kValueOf[static_cast<uint8_t>(text[i + static_cast<size_t>(k)])];
      if (value < 0) return std::nullopt;
      group |= static_cast<uint32_t>(value) << (18 - 6 * k);
    }
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    // Bits that no byte uses must be zero, or two texts would give one table.
    const uint32_t unused = padding == 2 ? group & 0xFFFF : padding == 1 ? group & 0xFF : 0;
    // "TR==" gives the group 0x4D1000, whose low 16 bits are 0x1000, so it is refused where "TQ=="
    // passes.
    if (unused != 0) return std::nullopt;
  }
  return bytes;
}

}  // namespace snake
