#include "pc/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Test, EveryVisibleGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 255; ++code) {
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    EXPECT_EQ(pc::cp437::code_of(g), code) << code;
  }
  EXPECT_EQ(pc::cp437::code_of(U'\u00A0'), 255);
  EXPECT_EQ(pc::cp437::code_of(U' '), 32) << "a blank, not the blank-looking 0";
}

TEST(Cp437Test, CharactersNoCodeShowsHaveNone) {
  for (const char32_t c : {U'\u0000', U'\u0009', U'\u001B', U'\u007F', U'\u0085', U'\u20AC', U'\u00E3',
                           U'\u0301', U'\uFEFF', U'\U0001F600'}) {
    EXPECT_FALSE(pc::cp437::code_of(c).has_value()) << static_cast<unsigned>(c);
  }
}

}  // namespace
