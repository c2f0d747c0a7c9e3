// SPDX-License-Identifier: MIT
#pragma once
// UTF-8 decoded one character at a time. Every way the bytes can fail to be a character is
// told apart, so that each reader decides what bad bytes give: the key decoder waits for the
// rest of a character cut short and drops the rest, the verse text names the byte.

#include <cstddef>
#include <string_view>

namespace pc::utf8 {

enum class Form {
  character,     // a character of Unicode (ASCII is one of one byte)
  stray,         // a byte that starts no character: a continuation byte, 0xC0, 0xC1, 0xF5..0xFF
  cut_short,     // the text ends before the character does
  broken,        // a byte that continues nothing comes before the character ends
  overlong,      // a character of three or four bytes that fewer would hold
  surrogate,     // U+D800..U+DFFF, half of a UTF-16 pair, which UTF-8 does not carry
  past_unicode,  // a code point above U+10FFFF
};

struct Decoded {
  Form form;
  // The bytes it takes: the whole sequence for a character, an overlong form, a surrogate
  // and a code point past U+10FFFF; 1 for a stray byte; the bytes there are for one cut
  // short; those before the byte that breaks it off.
  std::size_t length;
  // The code point the whole sequence spells (also for an overlong form, a surrogate and
  // one past U+10FFFF); 0 for the others.
  char32_t code_point;
};

// The character at the start of `s`, which is not empty.
Decoded decode(std::string_view s);

}  // namespace pc::utf8
