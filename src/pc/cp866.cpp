#include "pc/cp866.h"

#include <algorithm>
#include <array>
#include <utility>

namespace snake {
namespace {

// Sixteen bytes to a line. Bytes 1..31 and 127 show the PC's graphic symbols
// rather than control codes.
// clang-format off
constexpr std::array<char32_t, 256> kUnicode{
    U'\0', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►',  U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',  U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',  U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',  U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',  U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',  U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    U'А',  U'Б', U'В', U'Г', U'Д', U'Е', U'Ж', U'З', U'И', U'Й', U'К', U'Л', U'М', U'Н', U'О', U'П',
    U'Р',  U'С', U'Т', U'У', U'Ф', U'Х', U'Ц', U'Ч', U'Ш', U'Щ', U'Ъ', U'Ы', U'Ь', U'Э', U'Ю', U'Я',
    U'а',  U'б', U'в', U'г', U'д', U'е', U'ж', U'з', U'и', U'й', U'к', U'л', U'м', U'н', U'о', U'п',
    U'░',  U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└',  U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨',  U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'р',  U'с', U'т', U'у', U'ф', U'х', U'ц', U'ч', U'ш', U'щ', U'ъ', U'ы', U'ь', U'э', U'ю', U'я',
    U'Ё',  U'ё', U'Є', U'є', U'Ї', U'ї', U'Ў', U'ў', U'°', U'∙', U'·', U'√', U'№', U'¤', U'■', U'\u00A0',
};
// clang-format on

// The upper half sorted by character, for the reverse lookup.
constexpr auto kUpperHalf = [] {
  std::array<std::pair<char32_t, uint8_t>, 128> pairs{};
  for (size_t b = 128; b < 256; ++b) pairs[b - 128] = {kUnicode[b], static_cast<uint8_t>(b)};
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}();

static_assert(std::adjacent_find(kUpperHalf.begin(), kUpperHalf.end(),
                                 [](auto a, auto b) { return a.first == b.first; }) ==
                  kUpperHalf.end(),
              "no character has two bytes");

// One character read from UTF-8, the one decoding that typed text and the
// hall's check share: the bytes it took, and whether they were a whole
// sequence, in its shortest form, of a Unicode character.
struct Utf8Character {
  char32_t c = 0;
  size_t length = 1;
  bool whole = false;
};

Utf8Character DecodeUtf8At(std::string_view utf8, size_t i) {
  const auto lead = static_cast<uint8_t>(utf8[i]);
  size_t length;
  char32_t c;
  char32_t smallest;
  if (lead < 0x80) {
    length = 1;
    c = lead;
    smallest = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
    smallest = 0x10000;
  } else {
    return {};  // a stray continuation byte or one that never starts a sequence
  }
  size_t k = 1;
  while (k < length && i + k < utf8.size() && (static_cast<uint8_t>(utf8[i + k]) & 0xC0) == 0x80) {
    c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
    ++k;
  }
  // A cut-short sequence ends at the byte that broke it, which may itself
  // start the next character. Overlong forms, surrogates and values past
  // Unicode are malformed too.
  const bool whole = k == length && c >= smallest && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
  return {c, k, whole};
}

}  // namespace

char32_t UnicodeFromCp866(uint8_t byte) {
  return kUnicode[byte];
}

int Cp866FromUnicode(char32_t character) {
  if (character >= 32 && character <= 126) return static_cast<int>(character);
  const auto it = std::lower_bound(kUpperHalf.begin(), kUpperHalf.end(), character,
                                   [](const auto& entry, char32_t c) { return entry.first < c; });
  if (it == kUpperHalf.end() || it->first != character) return -1;
  return it->second;
}

std::string Cp866FromUtf8(std::string_view utf8) {
  std::string out;
  // At most a byte a character: one allocation, however long the text.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character read = DecodeUtf8At(utf8, i);
    i += read.length;
    if (!read.whole) continue;  // dropped
    const int byte = Cp866FromUnicode(read.c);
    if (byte >= 0) out.push_back(static_cast<char>(byte));
  }
  return out;
}

bool IsPlainUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const Utf8Character read = DecodeUtf8At(text, i);
    if (!read.whole || read.c == 0) return false;
    i += read.length;
  }
  return true;
}

std::string Utf8FromCp866(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 3);
  for (char byte : cp866) {
    char32_t c = UnicodeFromCp866(static_cast<uint8_t>(byte));
    if (c == 0) c = 0xFFFD;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace snake
