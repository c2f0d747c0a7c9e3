// SPDX-License-Identifier: MIT
#include "tests/harness/screen_cells.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The harness's own code page table: every screen character has a glyph, no two characters
// but the blanks share one, and none is a control character the terminal would act on.
TEST(ScreenCells, TheCodePageTableGivesEveryCharacterAGlyphOfItsOwn) {
  std::set<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    const std::string glyph = tmuxtest::cp437_glyph(static_cast<unsigned char>(code));
    const bool blank = code == 0 || code == ' ' || code == 255;
    if (blank) {
      EXPECT_EQ(glyph, " ") << code;
      continue;
    }
    ASSERT_FALSE(glyph.empty()) << code;
    const auto lead = static_cast<unsigned char>(glyph[0]);
    EXPECT_TRUE(lead >= 0x21 && lead != 0x7F) << code;
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " given twice";
  }
  EXPECT_EQ(seen.size(), 253u);
}

TEST(ScreenCells, TheCodePageTableShowsEachRangeAsThePcDid) {
  const struct {
    unsigned char code;
    const char* glyph;
  } cases[] = {
      {1, "☺"},   {31, "▼"},  {'A', "A"}, {127, "⌂"}, {128, "Ç"}, {159, "ƒ"}, {160, "á"},
      {175, "»"}, {176, "░"}, {179, "│"}, {186, "║"}, {201, "╔"}, {205, "═"}, {216, "╪"},
      {219, "█"}, {223, "▀"}, {224, "α"}, {227, "π"}, {236, "∞"}, {251, "√"}, {254, "■"},
  };
  for (const auto& c : cases) EXPECT_EQ(tmuxtest::cp437_glyph(c.code), c.glyph) << int{c.code};
}

}  // namespace
