// SPDX-License-Identifier: MIT
#include "pc/cp437.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace pc::cp437 {
namespace {

// Glyphs of 1..31 and 127: the pictures the PC's character generator draws for them.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

// Kept apart from the two tables because 127 stands alone between printable ASCII, which is its
// own glyph, and the upper half. glyph and the reverse table both read it here, so the two
// directions agree.
constexpr char32_t kHouse = U'\u2302';  // 127

// Glyphs of 128..255: accented letters, box drawing, Greek and mathematical signs. 255 is a
// non-breaking space on the PC and is shown as a plain blank.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7', U'\u00EA', U'\u00EB',
    U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5', U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4',
    U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9', U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5',
    U'\u20A7', U'\u0192', U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB', U'\u2591', U'\u2592',
    U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556', U'\u2555', U'\u2563', U'\u2551', U'\u2557',
    U'\u255D', U'\u255C', U'\u255B', U'\u2510', U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C',
    U'\u255E', U'\u255F', U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B', U'\u256A', U'\u2518',
    U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580', U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0',
    U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4', U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6',
    U'\u03B5', U'\u2229', U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' ',
};

// Used for the reverse lookup only. glyph(255) gives a plain blank, so 255 does not survive a
// round trip: code_of(glyph(255)) is 32.
constexpr char32_t kNoBreakSpace = U'\u00A0';

// ascii_stand_in of 0..31 and 128..255, in code order ('\?' is '?', kept from reading as a
// trigraph).
constexpr std::string_view kLowStandIns = " oo\?\?\?\?*#o#\?\?\?\?*><|!PS-|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 128..159: accented letters, currency
    "aiounNao\?--\?\?!<>"               // 160..175
    "###|++++++|+++++"                  // 176..191: shades, lines, corners and tees
    "++++-++++++++-++"                  // 192..207
    "+++++++++++#####"                  // 208..223: the last corners, blocks
    "asG\?Esut\?\?\?d\?\?e\?"           // 224..239: Greek letters and signs
    "=+><\?\?/~o..\?n2# ";              // 240..255
// Checks the lengths only, which keeps the indexing in ascii_stand_in within bounds; a character
// in the wrong place still compiles.
static_assert(kLowStandIns.size() == 32 && kHighStandIns.size() == 128);

struct LineDrawing {
  std::uint8_t code;
  char letter;
};

// Searched from the front, so the order is free and the first entry for a code would win. Several
// codes share a letter: 179 and 186, the single and the double vertical line, both give 'x'.
constexpr std::array<LineDrawing, 66> kLineDrawing = {{
    {179, 'x'}, {180, 'u'}, {181, 'u'}, {182, 'u'}, {183, 'k'}, {184, 'k'}, {185, 'u'}, {186, 'x'}, {187, 'k'},
    {188, 'j'}, {189, 'j'}, {190, 'j'}, {191, 'k'}, {192, 'm'}, {193, 'v'}, {194, 'w'}, {195, 't'}, {196, 'q'},
    {197, 'n'}, {198, 't'}, {199, 't'}, {200, 'm'}, {201, 'l'}, {202, 'v'}, {203, 'w'}, {204, 't'}, {205, 'q'},
    {206, 'n'}, {207, 'v'}, {208, 'v'}, {209, 'w'}, {210, 'w'}, {211, 'm'}, {212, 'm'}, {213, 'l'}, {214, 'l'},
    {215, 'n'}, {216, 'n'}, {217, 'j'}, {218, 'l'}, {176, 'a'}, {177, 'a'}, {178, 'a'}, {219, '0'}, {220, '0'},
    {221, '0'}, {222, '0'}, {223, '0'}, {248, 'f'}, {241, 'g'}, {249, '~'}, {250, '~'}, {7, '~'},   {243, 'y'},
    {242, 'z'}, {227, '{'}, {156, '}'}, {4, '`'},   {16, '+'},  {26, '+'},  {17, ','},  {27, ','},  {24, '-'},
    {30, '-'},  {25, '.'},  {31, '.'},
}};

struct PlainForm {
  char32_t code_point;
  // Must hold printable ASCII only: KeyDecoder::decode turns each character into a keystroke with
  // plain_key and dereferences the result unchecked. The literals have static storage, so a
  // returned view stays valid.
  std::string_view plain;
};

// In code point order, for a binary search.
// clang-format off
constexpr std::array<PlainForm, 28> kPlainForms = {{
    {U'\u00A0', " "},                                                             // no-break space
    {U'\u2000', " "},  {U'\u2001', " "},  {U'\u2002', " "},  {U'\u2003', " "},  {U'\u2004', " "},
    {U'\u2005', " "},  {U'\u2006', " "},  {U'\u2007', " "},  {U'\u2008', " "},  {U'\u2009', " "},
    {U'\u200A', " "},                                                             // typesetting spaces
    {U'\u2012', "-"},  {U'\u2013', "-"},  {U'\u2014', "-"},                        // ‒ – —
    {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u201A', "'"},                        // ‘ ’ ‚
    {U'\u201C', "\""}, {U'\u201D', "\""}, {U'\u201E', "\""},                       // “ ” „
    {U'\u2026', "..."},                                                           // …
    {U'\u202F', " "},  {U'\u2032', "'"},  {U'\u2033', "\""}, {U'\u205F', " "},    // narrow space, ′ ″
    {U'\u2212', "-"},  {U'\u3000', " "},                                           // −, ideographic space
}};
// clang-format on

// The code page's character of each code point below kLastGlyph + 1 that a code shows (0 for
// none), so that code_of looks a character up at once: printable ASCII, the pictures of 1..31
// and 127, the glyphs of 128..254 and the no-break space as 255.
constexpr char32_t kLastGlyph = U'\u266B';
// Filled at compile time, where an index past the end is an error: a new glyph above kLastGlyph
// does not compile until that constant is raised.
constexpr std::array<std::uint8_t, kLastGlyph + 1> kCodeOfGlyph = [] {
  std::array<std::uint8_t, kLastGlyph + 1> codes{};
  // Starts at 1, as the glyph of 0 is a blank and an entry of 0 means no code.
  for (int code = 1; code < 32; ++code)
    codes[kLowGlyphs[static_cast<std::size_t>(code)]] = static_cast<std::uint8_t>(code);
  codes[kHouse] = 127;
  // Stops before index 127, the blank shown for 255, which has its own entry below.
  for (std::size_t i = 0; i < 127; ++i) codes[kHighGlyphs[i]] = static_cast<std::uint8_t>(128 + i);
  codes[kNoBreakSpace] = 255;
  // Ends before 0x7F, so the DEL control character finds no code; 127 is reached through U+2302
  // alone.
  for (char32_t c = 0x20; c < 0x7F; ++c) codes[c] = static_cast<std::uint8_t>(c);
  return codes;
}();

}  // namespace

char32_t glyph(std::uint8_t code) {
  if (code < 32) return kLowGlyphs[code];
  if (code == 127) return kHouse;
  if (code < 128) return code;
  return kHighGlyphs[code - 128];
}

// Code 130 is U+00E9 and gives the two bytes C3 A9; code 196 is U+2500 and gives E2 94 80. No
// four-byte form is needed, since the highest glyph is U+266B.
void append_utf8(std::string& out, std::uint8_t code) {
  const char32_t c = glyph(code);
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

// Filters code_of down to the upper half: U+00E9 gives 130, but U+00A7, the picture of 21, gives
// 0. The key decoder reports a character that gives 0 as kForeignCharacter.
std::uint8_t from_unicode(char32_t code_point) {
  const std::optional<std::uint8_t> code = code_of(code_point);
  return code && *code >= 128 ? *code : 0;
}

std::optional<std::uint8_t> code_of(char32_t code_point) {
  // The range test has to come first, as it guards the table index.
  if (code_point > kLastGlyph || kCodeOfGlyph[code_point] == 0) return std::nullopt;
  return kCodeOfGlyph[code_point];
}

char ascii_stand_in(std::uint8_t code) {
  if (code < 32) return kLowStandIns[code];
  if (code == 127) return '?';
  if (code < 128) return static_cast<char>(code);
  // Code 130 reads index 2, 'e'; code 196 reads index 68, '-'.
  return kHighStandIns[code - 128u];
}

char line_drawing(std::uint8_t code) {
  for (const LineDrawing& d : kLineDrawing) {
    if (d.code == code) return d.letter;
  }
  // No entry has 0 as its letter, so a caller can tell it from a match.
  return 0;
}

// The binary search relies on kPlainForms staying sorted by code point; an entry out of order
// could be missed.
std::string_view plain_form(char32_t code_point) {
  const auto* found = std::lower_bound(kPlainForms.begin(), kPlainForms.end(), code_point,
                                       [](const PlainForm& f, char32_t c) { return f.code_point < c; });
  // lower_bound stops at the first entry not below the character, which may be a different one:
  // U+2010 lands on U+2012 and must give nothing. Past U+3000 it returns the end, which must not
  // be read.
  return found != kPlainForms.end() && found->code_point == code_point ? found->plain : std::string_view();
}

}  // namespace pc::cp437
