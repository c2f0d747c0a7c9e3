// SPDX-License-Identifier: MIT
#pragma once
// Code page 437, the character set of the PC's text screen, and its Unicode glyphs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc::cp437 {

// The Unicode code point shown for a screen character. 0 and 255 show as blanks, 1..31 and
// 127 as the PC's pictures (smileys, arrows, the house), never as control characters.
char32_t glyph(std::uint8_t code);

// Appends the UTF-8 form of glyph(code) to `out`: one to three bytes, none of them a C0 or
// C1 control.
void append_utf8(std::string& out, std::uint8_t code);

// The code page 437 code 128..255 whose glyph is `code_point`, or 0 when the code page has
// none (ASCII and the pictures of 1..31 are not looked up: typed, those are keys of their own).
std::uint8_t from_unicode(char32_t code_point);

// The code 0..255 whose glyph is `code_point`, over the whole code page: printable ASCII
// gives itself, the pictures give 1..31 and 127, the letters, signs and box drawing give
// 128..254 and U+00A0 gives 255 (a blank gives 32, never the blank-looking 0). nullopt when
// no code shows it, as for the C0 and C1 control characters.
std::optional<std::uint8_t> code_of(char32_t code_point);

// A printable ASCII character (32..126) that stands in for the screen character on a
// terminal that can show nothing else: the letter without its accent, '-', '|' and '+' for
// lines and corners, '#' for shades and blocks, a look-alike for some signs, '?' for the
// rest. Blanks (0, 32, 255) stay blanks.
char ascii_stand_in(std::uint8_t code);

// The character of the VT100 line-drawing set ('q' a horizontal line, 'x' a vertical one,
// 'l' 'k' 'm' 'j' the corners, 't' 'u' 'v' 'w' 'n' the tees and the cross, 'a' the shade,
// '0' the block, a few signs and arrows) that draws the screen character, or 0 when the set
// has none. Double and mixed lines are drawn with the single ones.
char line_drawing(std::uint8_t code);

// The plain characters that a typographic character of text from elsewhere (a web page, a
// word processor) stands for: the curved and low quotes and the primes give '"' or '\'',
// the dashes and the minus sign '-', the ellipsis "...", the no-break space and the other
// spaces of typesetting a blank. Empty for any other character. It is looked up before the
// code page, so the no-break space is a blank although the code page has it as 255.
std::string_view plain_form(char32_t code_point);

}  // namespace pc::cp437
