// SPDX-License-Identifier: MIT
#include "pc/cp437.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Holds the code page's tables against one another through the public functions. Sweeps over the
// codes check rules that a whole range must keep, such as the round trip from code to glyph and
// back, and short lists of cases pin chosen entries. The sweeps take their expectations from
// glyph, so a wrong glyph can show up as a failure in another lookup. Codes 0 and 255 are left out
// of the round trip because both show a blank, which leads back to 32.
TEST(Cp437Test, EveryVisibleGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 255; ++code) {
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(pc::cp437::code_of(g), code) << code;
  }
  EXPECT_EQ(pc::cp437::code_of(U'\u00A0'), 255);
  EXPECT_EQ(pc::cp437::code_of(U' '), 32) << "a blank, not the blank-looking 0";
}

TEST(Cp437Test, CharactersNoCodeShowsHaveNone) {
  // Tab, escape and delete are here although codes 9, 27 and 127 exist: those codes show pictures,
  // and the control characters themselves are not on the screen. The accented a and the combining
  // accent check that no near match is made.
  for (const char32_t c : {U'\u0000', U'\u0009', U'\u001B', U'\u007F', U'\u0085', U'\u20AC', U'\u00E3', U'\u0301',
                           U'\uFEFF', U'\U0001F600'}) {
    EXPECT_FALSE(pc::cp437::code_of(c).has_value()) << static_cast<unsigned>(c);
  }
}

TEST(Cp437Test, AsciiStandInsArePrintableAndReadable) {
  for (int code = 0; code < 256; ++code) {
    const char c = pc::cp437::ascii_stand_in(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(c >= 32 && c <= 126) << code;
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    // Codes 0 and 255 come through here too, as their glyph is a space, so they must stand in as
    // blanks.
    if (g >= 32 && g < 127) {
      EXPECT_EQ(c, static_cast<char>(g)) << "ASCII stands for itself: " << code;
    }
  }
  struct Case {
    std::uint8_t code;
    char stand_in;
  } cases[] = {{0, ' '},    {255, ' '},  {0x82, 'e'}, {0x80, 'C'}, {0x9A, 'U'}, {0xA4, 'n'}, {0xE1, 's'},
               {0xC4, '-'}, {0xCD, '-'}, {0xB3, '|'}, {0xBA, '|'}, {0xC9, '+'}, {0xBF, '+'}, {0xC5, '+'},
               {0xB0, '#'}, {0xDB, '#'}, {0xDF, '#'}, {0xFE, '#'}, {0x10, '>'}, {0x1B, '<'}, {0xA8, '?'},
               {0xEC, '?'}, {127, '?'},  {0xF3, '<'}, {0xFD, '2'}};
  // The braces turn the code into an int, since a uint8_t would be printed as a character.
  for (const Case& c : cases) EXPECT_EQ(pc::cp437::ascii_stand_in(c.code), c.stand_in) << int{c.code};
}

TEST(Cp437Test, LinesCornersAndBlocksHaveLineDrawingCharacters) {
  struct Case {
    std::uint8_t code;
    char letter;
  } cases[] = {{0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
               {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xC3, 't'},
               {0xCC, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xC2, 'w'}, {0xCB, 'w'},
               {0xC5, 'n'}, {0xCE, 'n'}, {0xB1, 'a'}, {0xDB, '0'}, {0xF8, 'f'}, {0xF1, 'g'}, {0x19, '.'}};
  for (const Case& c : cases) EXPECT_EQ(pc::cp437::line_drawing(c.code), c.letter) << int{c.code};
  int box = 0;
  for (int code = 0; code < 256; ++code) {
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    const bool line_or_corner = g >= U'\u2500' && g <= U'\u257F';
    if (line_or_corner) {
      ++box;
      EXPECT_NE(pc::cp437::line_drawing(static_cast<std::uint8_t>(code)), 0) << code;
    }
    // Includes the blanks 0 and 255, which must be sent as ordinary text and not as line drawing.
    if (g < 127) {
      EXPECT_EQ(pc::cp437::line_drawing(static_cast<std::uint8_t>(code)), 0) << "ASCII " << code;
    }
  }
  // The frame characters are the codes 179..218, which makes 40. The count shows that the check
  // inside the loop really ran for them all.
  EXPECT_EQ(box, 40);
  EXPECT_EQ(pc::cp437::line_drawing(0x82), 0);
}

TEST(Cp437Test, TypographicCharactersHavePlainForms) {
  struct Case {
    char32_t code_point;
    std::string_view plain;
  } cases[] = {{U'\u201C', "\""}, {U'\u201D', "\""}, {U'\u201E', "\""}, {U'\u2033', "\""}, {U'\u2018', "'"},
               {U'\u2019', "'"},  {U'\u201A', "'"},  {U'\u2032', "'"},  {U'\u2013', "-"},  {U'\u2014', "-"},
               {U'\u2012', "-"},  {U'\u2212', "-"},  {U'\u2026', "..."}, {U'\u00A0', " "},  {U'\u2002', " "},
               {U'\u2009', " "},  {U'\u202F', " "},  {U'\u3000', " "}};
  for (const Case& c : cases) EXPECT_EQ(pc::cp437::plain_form(c.code_point), c.plain) << unsigned{c.code_point};
}

TEST(Cp437Test, OtherCharactersHaveNoPlainForm) {
  for (int code = 1; code < 255; ++code) {
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(pc::cp437::plain_form(g).empty()) << "the code page's own characters stay themselves: " << code;
  }
  // U+200B and U+2010 lie next to or near listed spaces and dashes without being listed, so they
  // would catch a lookup by range.
  for (const char32_t c : {U'\u20AC', U'\u200B', U'\u2010', U'\u00AB', U'\u0000', U'\U0001F600'}) {
    EXPECT_TRUE(pc::cp437::plain_form(c).empty()) << unsigned{c};
  }
}

}  // namespace
