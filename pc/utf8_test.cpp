// SPDX-License-Identifier: MIT
// The UTF-8 decoder at the edges of each form: the first and last code points of each
// length, and every kind of bytes that are no character.

#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using pc::utf8::Form;

TEST(Utf8, DecodesTheCharacterAtTheStartAndTellsEachFaultApart) {
  struct Case {
    std::string_view bytes;
    Form form;
    std::size_t length;
    char32_t code_point;
  } cases[] = {
      {"A", Form::character, 1, U'A'},
      {"\x7F", Form::character, 1, 0x7F},
      {"\xC2\x80", Form::character, 2, 0x80},
      {"\xC3\xA9z", Form::character, 2, 0xE9},  // what follows is not taken
      {"\xDF\xBF", Form::character, 2, 0x7FF},
      {"\xE0\xA0\x80", Form::character, 3, 0x800},
      {"\xED\x9F\xBF", Form::character, 3, 0xD7FF},
      {"\xEE\x80\x80", Form::character, 3, 0xE000},
      {"\xEF\xBF\xBF", Form::character, 3, 0xFFFF},
      {"\xF0\x90\x80\x80", Form::character, 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", Form::character, 4, 0x10FFFF},
      // Two-byte overlong forms have leads that start nothing.
      {"\xC0\xAF", Form::stray, 1, 0},
      {"\xC1\xBF", Form::stray, 1, 0},
      {"\xE0\x82\x82", Form::overlong, 3, 0x82},
      {"\xE0\x9F\xBF", Form::overlong, 3, 0x7FF},
      {"\xF0\x8F\xBF\xBF", Form::overlong, 4, 0xFFFF},
      {"\xED\xA0\x80", Form::surrogate, 3, 0xD800},
      {"\xED\xBF\xBF", Form::surrogate, 3, 0xDFFF},
      {"\xF4\x90\x80\x80", Form::past_unicode, 4, 0x110000},
      {"\xF5\x80\x80\x80", Form::stray, 1, 0},
      {"\xFF", Form::stray, 1, 0},
      {"\x80", Form::stray, 1, 0},
      {"\xBF\xBF", Form::stray, 1, 0},
      {"\xC3", Form::cut_short, 1, 0},
      {"\xE2\x82", Form::cut_short, 2, 0},
      {"\xF0\x9F\x98", Form::cut_short, 3, 0},
      {"\xE2" "A", Form::broken, 1, 0},
      {"\xE2\x82" "A", Form::broken, 2, 0},
      {"\xC3\xC3\xA9", Form::broken, 1, 0},  // a new lead byte breaks the first off
      {"\xF0" "A", Form::broken, 1, 0},       // broken before the text ends: not cut short
  };
  for (const Case& c : cases) {
    const pc::utf8::Decoded d = pc::utf8::decode(c.bytes);
    EXPECT_EQ(d.form, c.form) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.length, c.length) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.code_point, c.code_point) << testing::PrintToString(c.bytes);
  }
}

}  // namespace
