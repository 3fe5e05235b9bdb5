/*
 * Checks the font table and the CP866 conversions that have to agree with it, since a CP866 byte
 * is also the index of its glyph. A glyph is eight rows from top to bottom, with the leftmost
 * pixel in the highest bit. The font tests compare exact rows, look for ink or follow lines to the
 * cell edges, and the box-drawing test also ties each glyph to its Unicode character. The
 * conversion tests then cover single characters in both directions and whole UTF-8 strings, where
 * whatever has no byte is dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "pc/cp866.h"
#include "pc/font8x8.h"

namespace snake {
namespace {

// The rows fix the inked width as well as the shape: 'f' has ink in columns 1 to 6 (0x7C starts at
// 1, 0x1E ends at 6) and 'n' in columns 0 to 6, so a shift by one pixel fails.
TEST(Font8x8, GlyphsTheGameMeasuresHaveTheirExactRows) {
  struct Case {
    char code;
    Glyph rows;
  };
  const Case cases[] = {
      {'f', {0x1E, 0x30, 0x7C, 0x30, 0x30, 0x30, 0x30, 0x00}},
      {'n', {0x00, 0x00, 0xFC, 0xC6, 0xC6, 0xC6, 0xC6, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kFont8x8[static_cast<uint8_t>(c.code)], c.rows) << "glyph '" << c.code << "'";
  }
}

// The whole glyphs are compared, so a change to one has to be made to the other.
TEST(Font8x8, DigitZeroIsTheCapitalO) {
  EXPECT_EQ(kFont8x8['0'], kFont8x8['O']);
}

bool HasInk(const Glyph& glyph) {
  for (uint8_t row : glyph) {
    if (row != 0) return true;
  }
  return false;
}

TEST(Font8x8, PrintableCharactersAndLettersAreDrawn) {
  struct Range {
    int first, last;
  };
  // Both ends are included. The gaps leave out the blanks at 0x20 and 0xFF, which the next test
  // wants empty, and the box-drawing codes, which have a stricter test of their own.
  const Range ranges[] = {{0x21, 0x7E}, {0x80, 0xAF}, {0xE0, 0xF7}};
  for (const Range& range : ranges) {
    for (int code = range.first; code <= range.last; ++code) {
      EXPECT_TRUE(HasInk(kFont8x8[static_cast<size_t>(code)])) << "code 0x" << std::hex << code;
    }
  }
}

TEST(Font8x8, SpacesAreBlank) {
  for (int code : {0x00, 0x20, 0xFF}) {
    EXPECT_FALSE(HasInk(kFont8x8[static_cast<size_t>(code)])) << "code 0x" << std::hex << code;
  }
}

// A frame built from box-drawing pieces is unbroken only if every piece meets
// the cell edge exactly where its neighbour's line arrives. The pieces are
// named by character too, so that a glyph drawn under the wrong code shows.
TEST(Font8x8, BoxDrawingLinesMeetTheCellEdges) {
  // The values index the crossing table below, so the two must keep the same order.
  enum Line { kNone, kSingle, kDouble };
  struct Piece {
    int code;
    char32_t character;
    Line up, down, left, right;
  };
  // The rows run from 0xB3 to 0xDA without a gap, each giving the line that leaves the cell on
  // each of its four sides.
  const Piece pieces[] = {
      {0xB3, U'│', kSingle, kSingle, kNone, kNone},
      {0xB4, U'┤', kSingle, kSingle, kSingle, kNone},
      {0xB5, U'╡', kSingle, kSingle, kDouble, kNone},
      {0xB6, U'╢', kDouble, kDouble, kSingle, kNone},
      {0xB7, U'╖', kNone, kDouble, kSingle, kNone},
      {0xB8, U'╕', kNone, kSingle, kDouble, kNone},
      {0xB9, U'╣', kDouble, kDouble, kDouble, kNone},
      {0xBA, U'║', kDouble, kDouble, kNone, kNone},
      {0xBB, U'╗', kNone, kDouble, kDouble, kNone},
      {0xBC, U'╝', kDouble, kNone, kDouble, kNone},
      {0xBD, U'╜', kDouble, kNone, kSingle, kNone},
      {0xBE, U'╛', kSingle, kNone, kDouble, kNone},
      {0xBF, U'┐', kNone, kSingle, kSingle, kNone},
      {0xC0, U'└', kSingle, kNone, kNone, kSingle},
      {0xC1, U'┴', kSingle, kNone, kSingle, kSingle},
      {0xC2, U'┬', kNone, kSingle, kSingle, kSingle},
      {0xC3, U'├', kSingle, kSingle, kNone, kSingle},
      {0xC4, U'─', kNone, kNone, kSingle, kSingle},
      {0xC5, U'┼', kSingle, kSingle, kSingle, kSingle},
      {0xC6, U'╞', kSingle, kSingle, kNone, kDouble},
      {0xC7, U'╟', kDouble, kDouble, kNone, kSingle},
      {0xC8, U'╚', kDouble, kNone, kNone, kDouble},
      {0xC9, U'╔', kNone, kDouble, kNone, kDouble},
      {0xCA, U'╩', kDouble, kNone, kDouble, kDouble},
      {0xCB, U'╦', kNone, kDouble, kDouble, kDouble},
      {0xCC, U'╠', kDouble, kDouble, kNone, kDouble},
      {0xCD, U'═', kNone, kNone, kDouble, kDouble},
      {0xCE, U'╬', kDouble, kDouble, kDouble, kDouble},
      {0xCF, U'╧', kSingle, kNone, kDouble, kDouble},
      {0xD0, U'╨', kDouble, kNone, kSingle, kSingle},
      {0xD1, U'╤', kNone, kSingle, kDouble, kDouble},
      {0xD2, U'╥', kNone, kDouble, kSingle, kSingle},
      {0xD3, U'╙', kDouble, kNone, kNone, kSingle},
      {0xD4, U'╘', kSingle, kNone, kNone, kDouble},
      {0xD5, U'╒', kNone, kSingle, kNone, kDouble},
      {0xD6, U'╓', kNone, kDouble, kNone, kSingle},
      {0xD7, U'╫', kDouble, kDouble, kSingle, kSingle},
      {0xD8, U'╪', kSingle, kSingle, kDouble, kDouble},
      {0xD9, U'┘', kSingle, kNone, kSingle, kNone},
      {0xDA, U'┌', kNone, kSingle, kNone, kSingle},
  };
  // Where a line crosses an edge, as a row of eight pixels (for the left and
  // right edges, read down the column).
  const uint8_t crossing[] = {0x00, 0x18, 0x24};
  // Reads column x downwards into a byte, the top pixel ending in the highest bit. Ink in rows 3
  // and 4 gives 0x18, a single line; rows 2 and 5 give 0x24, a double one. Left and right edges
  // can thus share the table used for top and bottom.
  auto column = [](const Glyph& glyph, int x) {
    uint8_t bits = 0;
    for (size_t y = 0; y < 8; ++y)
      bits = static_cast<uint8_t>(bits << 1 | (glyph[y] >> (7 - x) & 1));
    return bits;
  };
  for (const Piece& p : pieces) {
    const Glyph& glyph = kFont8x8[static_cast<size_t>(p.code)];

    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << p.code);
    EXPECT_EQ(UnicodeFromCp866(static_cast<uint8_t>(p.code)), p.character);
    // All eight pixels of an edge are compared, so stray ink fails as surely as a missing line.
    // For 0xB3 the top and bottom rows must be 0x18 and both side columns 0.
    EXPECT_EQ(glyph[0], crossing[p.up]);
    EXPECT_EQ(glyph[7], crossing[p.down]);
    EXPECT_EQ(column(glyph, 0), crossing[p.left]);
    EXPECT_EQ(column(glyph, 7), crossing[p.right]);
  }
}

TEST(Cp866, CharactersAndBytesMapBothWays) {
  struct Case {
    char32_t character;
    int byte;
  };
  // Cyrillic А and Latin A look alike but are different characters, 0x80 and 0x41. The pair п and
  // р marks the break in the small letters, which stop at 0xAF and go on at 0xE0.
  const Case cases[] = {
      {U'А', 0x80}, {U'я', 0xEF}, {U'Ё', 0xF0},      {U'№', 0xFC}, {U'─', 0xC4},
      {U'A', 0x41}, {U' ', 0x20}, {U'\u00A0', 0xFF}, {U'п', 0xAF}, {U'р', 0xE0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp866FromUnicode(c.character), c.byte) << "U+" << std::hex << int(c.character);
    EXPECT_EQ(UnicodeFromCp866(static_cast<uint8_t>(c.byte)), c.character)
        << "byte 0x" << std::hex << c.byte;
  }
}

// The mapping is one-way here: byte 0x01 is shown as ☺, yet ☺ gives -1 and not 0x01.
TEST(Cp866, GraphicSymbolsAreShownButNeverTyped) {
  struct Case {
    uint8_t byte;
    char32_t shown;
  };
  const Case cases[] = {{0x01, U'☺'}, {0x0D, U'♪'}, {0x1F, U'▼'}, {0x7F, U'⌂'}};
  for (const Case& c : cases) {
    // The cast to int makes the stream print a number; a uint8_t would come out as a character.
    EXPECT_EQ(UnicodeFromCp866(c.byte), c.shown) << "byte 0x" << std::hex << int(c.byte);
    EXPECT_EQ(Cp866FromUnicode(c.shown), -1) << "U+" << std::hex << int(c.shown);
  }
}

TEST(Cp866, CharactersOutsideTheCodePageHaveNoByte) {
  // U+0001 and U+007F are refused although bytes 0x01 and 0x7F exist, because those bytes stand
  // for symbols. The і is the Cyrillic letter, not the Latin i.
  for (char32_t c : {U'€', U'\u0001', U'\0', U'\n', U'\u007F', U'і', U'ß', U'😀'}) {
    EXPECT_EQ(Cp866FromUnicode(c), -1) << "U+" << std::hex << int(c);
  }
}

TEST(Cp866, EveryTypableByteComesBackFromItsCharacter) {
  // Bytes below 32, and 127, are left out because their symbols do not convert back. Success for
  // the rest also proves that no two of them share a character, as one of such a pair would return
  // as the other.
  for (int byte = 32; byte < 256; ++byte) {
    if (byte == 127) continue;
    EXPECT_EQ(Cp866FromUnicode(UnicodeFromCp866(static_cast<uint8_t>(byte))), byte)
        << "byte 0x" << std::hex << byte;
  }
}

TEST(Cp866, Utf8TextKeepsWhatTheCodePageHas) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string cp866;
  };
  // Bad input costs only its own bytes: after a cut-off \xD0 the Y is still kept. The overlong row
  // spells 'A' (0x41) in two and then three bytes, and neither may yield an A. The surrogate is
  // U+D800, and the row past Unicode is U+110000, one beyond the last code point. A hex escape
  // takes in every hex digit that follows, so the letters right after one are Y and Z, never A to
  // F.
  const Case cases[] = {
      {"russian", "Пётр", "\x8F\xF1\xE2\xE0"},
      {"mixed", "Ник № 7", "\x8D\xA8\xAA \xFC 7"},
      {"stray byte", "Y\xFFZ", "YZ"},
      {"lone continuation", "Y\x80Z", "YZ"},
      {"unmappable", "a€b", "ab"},
      {"emoji", "a😀b", "ab"},
      {"control", "a\tb", "ab"},
      {"cut short at the end", "x\xD0", "x"},
      {"cut short by the next character", "\xD0Y\xE2\x84Z", "YZ"},
      {"overlong", "\xC1\x81\xE0\x81\x81Z", "Z"},
      {"surrogate", "\xED\xA0\x80Z", "Z"},
      {"past unicode", "\xF4\x90\x80\x80Z", "Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cp866FromUtf8(c.utf8), c.cp866) << c.name;
}

}  // namespace
}  // namespace snake
