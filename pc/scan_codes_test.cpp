// SPDX-License-Identifier: MIT
#include "pc/scan_codes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace scan = pc::scan;

// The table against the PC keyboard's own numbers.
TEST(ScanCodes, NameTheKeysOfThePcKeyboard) {
  // The expected numbers are written out rather than taken from the header, so a constant changed
  // there by mistake fails here under its key's name.
  const struct {
    const char* key;
    int scan;
    int expected;
  } cases[] = {
      {"Esc", scan::kEsc, 1},
      {"Backspace", scan::kBackspace, 14},
      {"Tab", scan::kTab, 15},
      {"Enter", scan::kEnter, 28},
      {"Space", scan::kSpace, 57},
      {"F1", scan::kF1, 59},
      {"Shift+F1", scan::kShiftF1, 84},
      {"Ctrl+F1", scan::kCtrlF1, 94},
      {"Alt+F1", scan::kAltF1, 104},
      {"F12", scan::kF12, 134},
      {"Home", scan::kHome, 71},
      {"Up", scan::kUp, 72},
      {"PgUp", scan::kPgUp, 73},
      {"pad -", scan::kPadMinus, 74},
      {"Left", scan::kLeft, 75},
      {"pad 5", scan::kPad5, 76},
      {"Right", scan::kRight, 77},
      {"pad +", scan::kPadPlus, 78},
      {"End", scan::kEnd, 79},
      {"Down", scan::kDown, 80},
      {"PgDn", scan::kPgDn, 81},
      {"Ins", scan::kIns, 82},
      {"Del", scan::kDel, 83},
      {"pad *", scan::kPadStar, 55},
      {"Ctrl+Left", scan::kCtrlLeft, 115},
      {"Ctrl+Right", scan::kCtrlRight, 116},
      {"Ctrl+End", scan::kCtrlEnd, 117},
      {"Ctrl+PgDn", scan::kCtrlPgDn, 118},
      {"Ctrl+Home", scan::kCtrlHome, 119},
      {"Ctrl+PgUp", scan::kCtrlPgUp, 132},
      {"Alt+1", scan::kAltTopRow, 120},
  };
  for (const auto& c : cases) EXPECT_EQ(c.scan, c.expected) << c.key;
  EXPECT_EQ(pc::kEscKey, (pc::Keystroke{27, 1}));
}

TEST(ScanCodes, EachPrintableCharacterHasTheScanCodeOfItsKey) {
  // A shifted row repeats the first code of its unshifted one, since both characters sit on one
  // key: '1' and '!' are both 2.
  const struct {
    std::string characters;
    int first;
  } rows[] = {
      {"1234567890-=", 2},  {"!@#$%^&*()_+", 2},   {"qwertyuiop[]", 16}, {"QWERTYUIOP{}", 16},
      {"asdfghjkl;'`", 30}, {"ASDFGHJKL:\"~", 30}, {"\\zxcvbnm,./", 43}, {"|ZXCVBNM<>?", 43},
  };
  int seen = 0;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.characters.size(); ++i) {
      // The place in the string is the distance from the row's first key: 'r' is at 3 in the row
      // from 16, so 19.
      EXPECT_EQ(scan::of_character(row.characters[i]), row.first + static_cast<int>(i)) << row.characters[i];
      ++seen;
    }
  }
  EXPECT_EQ(scan::of_character(' '), 57);
  // Six rows of 12 and two of 11 make 94; the space, tested apart, makes up the 95 from ' ' to
  // '~'.
  EXPECT_EQ(seen + 1, '~' - ' ' + 1) << "every printable character is in a row";
  // Tab and Esc have keys of their own, yet give 0 here because only ' ' to '~' is looked up;
  // '\x7f' is the first byte past that range.
  for (const char c : {'\0', '\t', '\x1b', '\x7f'}) EXPECT_EQ(scan::of_character(c), 0) << int{c};
}

}  // namespace
