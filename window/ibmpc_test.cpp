// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "pc/scan_codes.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

std::vector<int> help_saw;

void recording_help() {
  // Inside the help function the help key comes back like any other key.
  help_saw.push_back(get_char());
  help_saw.push_back(get_char());
}

class IbmpcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::scripted::install();
    ibmpc::state() = ibmpc::State{};
    help_saw.clear();
  }
  void TearDown() override { ibmpc::state() = ibmpc::State{}; }
};

// Characters below 128 come back as themselves, keys without a character as scan + 128, and
// typed characters 128..255 as text, never as the code of a command.
TEST_F(IbmpcTest, KeyCodesAreTheCharacterTheScanCodePlus128OrTypedText) {
  struct Case {
    std::uint8_t character, scan;
    int code;
  } cases[] = {
      {'a', 30, 'a'},
      {13, 28, key::ENTER},
      {8, 14, key::BS},
      {27, 1, key::ESC},
      {0, 59, key::F1},
      {0, 68, key::F10},
      {0, 72, key::UP},
      {0, 81, key::PGDN},
      {0, 15, key::SHIFT_TAB},
      {0, 32, key::ALT_D},
      {0, 119, key::CTRL_HOME},
      {0, 132, key::CTRL_PGUP},
      {187, 0, key::TEXT + 187},
      {132, 0, key::TEXT + 132},
      {160, 0, key::TEXT + 160},
      {200, 0, key::TEXT + 200},
      {128, 0, key::TEXT + 128},
      {255, 0, key::TEXT + 255},
      {0, 0, key::FOREIGN_CHAR},
  };
  for (const Case& c : cases) pc::scripted::push_key(c.character, c.scan);
  for (const Case& c : cases) EXPECT_EQ(get_char(), c.code) << int{c.character} << "," << int{c.scan};
}

TEST_F(IbmpcTest, TypedCharacterOfAKeyCode) {
  EXPECT_EQ(key::typed_character(' '), ' ');
  EXPECT_EQ(key::typed_character('~'), '~');
  EXPECT_EQ(key::typed_character(key::TEXT + 128), 128);
  EXPECT_EQ(key::typed_character(key::TEXT + 255), 255);
  for (const int command : {0, 8, 13, 27, 31, 127, 128, key::CTRL_PGUP, key::ALT_D, key::F1, key::F10, key::UP,
                            key::CTRL_HOME, 255, key::TEXT, key::TEXT + 127, key::FOREIGN_CHAR}) {
    EXPECT_EQ(key::typed_character(command), 0) << command;
  }
}

TEST_F(IbmpcTest, TypedCharacterWithTheHelpKeysCodeIsNoHelpKey) {
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = recording_help;
  pc::scripted::push_key(187, 0);  // "╗" typed
  EXPECT_EQ(get_char(), key::TEXT + 187);
  EXPECT_TRUE(help_saw.empty());
}

TEST_F(IbmpcTest, HelpKeyRunsTheHelpFunctionWhichSeesTheHelpKeyItself) {
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = recording_help;
  pc::scripted::push_extended(pc::scan::kF1);  // F1: help starts
  pc::scripted::push_text("x");                // read by help
  pc::scripted::push_extended(pc::scan::kF1);  // F1 again: returned to help
  pc::scripted::push_text("z");                // the caller's key
  EXPECT_EQ(get_char(), 'z');
  EXPECT_EQ(help_saw, (std::vector<int>{'x', key::F1}));
  EXPECT_EQ(ibmpc::state().helping, 0);
}

TEST_F(IbmpcTest, WithoutHelpKeyOrFunctionTheHelpKeyReachesTheCaller) {
  ibmpc::state().helpfunc = recording_help;  // helpkey stays 0: nothing calls it
  pc::scripted::push_extended(pc::scan::kF1);
  EXPECT_EQ(get_char(), key::F1);
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = nullptr;
  pc::scripted::push_extended(pc::scan::kF1);
  EXPECT_EQ(get_char(), key::F1);
  EXPECT_TRUE(help_saw.empty());
}

TEST_F(IbmpcTest, CursorAndScreenServices) {
  cursor(12, 7);
  int x = 0, y = 0;
  curr_cursor(&x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  cursor(0, 25);  // hidden below the screen, and put back later
  curr_cursor(&x, &y);
  EXPECT_EQ(y, 25);
  set_cursor_type(0x0106);
  EXPECT_EQ(pc::cursor_shape(), 0x0106);

  vpoke(0xB800, 160 * 24 + 2 * 79, 0x4E2A);
  EXPECT_EQ(vpeek(0xB000, 160 * 24 + 2 * 79), 0x4E2A);
  clear_screen();
  EXPECT_EQ(vpeek(0xB800, 160 * 24 + 2 * 79), 0x0720);
  curr_cursor(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  EXPECT_EQ(scroll_lock(), 0);
  pc::scripted::set_scroll_lock(true);
  EXPECT_EQ(scroll_lock(), 16);
  EXPECT_EQ(vmode(), 3);
  pc::scripted::set_colour(false);
  EXPECT_EQ(vmode(), 7);
}

// The key codes against their numbers, and the pair that turns keystrokes into key codes and
// back: every key code get_char can give comes back from its keystroke.
TEST(KeyCodes, AreTheCharacterOrTheScanCodePlus128AndGoBothWays) {
  EXPECT_EQ(key::F1, 187);
  EXPECT_EQ(key::F10, 196);
  EXPECT_EQ(key::SHIFT_TAB, 143);
  EXPECT_EQ(key::ALT_Q, 144);
  EXPECT_EQ(key::ALT_D, 160);
  EXPECT_EQ(key::ALT_M, 178);
  EXPECT_EQ(key::HOME, 199);
  EXPECT_EQ(key::DEL, 211);
  EXPECT_EQ(key::SHIFT_F1, 212);
  EXPECT_EQ(key::CTRL_F1, 222);
  EXPECT_EQ(key::ALT_F1, 232);
  EXPECT_EQ(key::CTRL_LEFT, 243);
  EXPECT_EQ(key::CTRL_HOME, 247);
  EXPECT_EQ(key::CTRL_PGUP, 132);

  EXPECT_EQ(key::keystroke_of(key::F1), (pc::Keystroke{0, 59}));
  EXPECT_EQ(key::keystroke_of(key::CTRL_PGUP), (pc::Keystroke{0, 132}));
  EXPECT_EQ(key::keystroke_of('a'), (pc::Keystroke{'a', 0}));
  EXPECT_EQ(key::keystroke_of(key::TEXT + 187), (pc::Keystroke{187, 0}));
  EXPECT_EQ(key::keystroke_of(key::FOREIGN_CHAR), pc::kForeignCharacter);
  EXPECT_EQ(key::code_of(pc::Keystroke{0, 72}), key::UP);
  EXPECT_EQ(key::code_of(pc::Keystroke{'a', 30}), 'a');
  EXPECT_EQ(key::code_of(pc::Keystroke{160, 0}), key::TEXT + 160);

  for (int code = 1; code < key::TEXT + 256; ++code) {
    if (code == key::TEXT || (code > key::TEXT && code < key::TEXT + 128)) continue;  // not given
    EXPECT_EQ(key::code_of(key::keystroke_of(code)), code) << code;
  }
  EXPECT_EQ(key::code_of(key::keystroke_of(key::FOREIGN_CHAR)), key::FOREIGN_CHAR);
  // A typed character 128..255 is text whatever scan code comes with it, never a command.
  for (int c = 128; c < 256; ++c)
    for (const std::uint8_t scan : {0, 1, 59})
      EXPECT_EQ(key::code_of(pc::Keystroke{static_cast<std::uint8_t>(c), scan}), key::TEXT + c) << c;
}

}  // namespace
