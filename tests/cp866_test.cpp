// The game's code page 866 table against glibc's own, byte by byte, in both
// directions: a swapped letter would store a wrong byte for a typed name.
#include "pc/cp866.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <optional>
#include <string>

namespace snake {
namespace {

// The text in another character set, by glibc's iconv; nothing when iconv
// has no such conversion or refuses the text.
std::optional<std::string> Convert(const char* to, const char* from, const std::string& text) {
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in = text, out(16, '\0');
  char* inPointer = in.data();
  char* outPointer = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  const size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// A character in UTF-8, as iconv writes it.
std::optional<std::string> Utf8Of(char32_t character) {
  const uint32_t c = static_cast<uint32_t>(character);
  const std::string utf32{static_cast<char>(c), static_cast<char>(c >> 8),
                          static_cast<char>(c >> 16), static_cast<char>(c >> 24)};
  return Convert("UTF-8", "UTF-32LE", utf32);
}

TEST(Cp866, EveryByteFromSpaceUpIsTheCharacterGlibcGivesIt) {
  ASSERT_TRUE(Convert("UTF-8", "CP866", "A").has_value()) << "glibc has no CP866 conversion";
  for (int value = 32; value <= 255; ++value) {
    // 127 shows the PC's house symbol (and types nothing), where glibc keeps
    // the control code.
    if (value == 127) continue;
    const uint8_t byte = static_cast<uint8_t>(value);
    const std::string text(1, static_cast<char>(byte));
    const std::optional<std::string> glibcUtf8 = Convert("UTF-8", "CP866", text);
    ASSERT_TRUE(glibcUtf8.has_value()) << "byte " << value;

    // The byte shown: our table's character is glibc's.
    const std::optional<std::string> ourUtf8 = Utf8Of(UnicodeFromCp866(byte));
    ASSERT_TRUE(ourUtf8.has_value()) << "byte " << value;
    EXPECT_EQ(*ourUtf8, *glibcUtf8) << "byte " << value;

    // The character typed: glibc's character for the byte gives that byte back
    // here, and our character for the byte gives it back in glibc.
    EXPECT_EQ(Cp866FromUtf8(*glibcUtf8), text) << "byte " << value;
    EXPECT_EQ(Convert("CP866", "UTF-8", *ourUtf8), text) << "byte " << value;
  }
}

// Stored names leave the game as UTF-8: every byte as the character the game
// draws for it, byte 0 as the replacement character, all in one string.
TEST(Cp866, StoredTextIsWrittenAsUtf8ByteForByte) {
  std::string all, expected;
  for (int value = 0; value <= 255; ++value) {
    all.push_back(static_cast<char>(value));
    const char32_t shown = value == 0 ? U'\uFFFD' : UnicodeFromCp866(static_cast<uint8_t>(value));
    const std::optional<std::string> utf8 = Utf8Of(shown);
    ASSERT_TRUE(utf8.has_value()) << "byte " << value;
    expected += *utf8;
  }
  EXPECT_EQ(Utf8FromCp866(all), expected);
  EXPECT_EQ(Utf8FromCp866("\x8f\xe0\xa8\xa2\xa5\xe2 <b>"), "Привет <b>");
  EXPECT_EQ(Cp866FromUtf8(Utf8FromCp866("\x01\xfc")), std::string("\xfc"))
      << "the graphic symbol of 1 types nothing; the numero sign is typed back";
}

// The text the hall takes: whole UTF-8 sequences in their shortest forms,
// and no NUL, which a database's text cannot hold.
TEST(Cp866, PlainUtf8IsWholeShortestSequencesWithoutNul) {
  struct Case {
    const char* what;
    std::string text;
    bool plain;
  };
  const Case cases[] = {
      {"nothing", "", true},
      {"ASCII with blanks and ends of lines", "key a\r\ntext  x\t\n", true},
      {"two, three and four bytes", "Пётр № \xE2\x8C\x82 😀", true},
      {"the last character of Unicode", "\xF4\x8F\xBF\xBF", true},
      {"a NUL byte", std::string("a\0b", 3), false},
      {"a stray byte", "Y\xFFZ", false},
      {"a lone continuation", "Y\x80Z", false},
      {"cut short at the end", "x\xD0", false},
      {"cut short by the next character", "\xD0Y", false},
      {"overlong", "\xC1\x81", false},
      {"an overlong NUL", "\xC0\x80", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past Unicode", "\xF4\x90\x80\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainUtf8(c.text), c.plain) << c.what;
}

}  // namespace
}  // namespace snake
