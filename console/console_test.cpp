// SPDX-License-Identifier: MIT
#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "console/scripted.h"
#include "pc/scan_codes.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

using pc::scripted::attr_at;
using pc::scripted::char_at;
using pc::scripted::text_at;

constexpr std::uint8_t kMarkAttr = 0x5F;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { console::scripted::install(); }

  // Fills the whole screen with '.' in an attribute nobody else uses, so that any cell the
  // console touches shows.
  static void mark_screen() {
    for (int row = 0; row < pc::kRows; ++row)
      for (int column = 0; column < pc::kColumns; ++column) pc::set_cell(column, row, pc::make_cell('.', kMarkAttr));
  }

  // True when every cell outside the 0-based rectangle still holds the mark.
  static bool outside_untouched(int left, int top, int right, int bottom) {
    for (int row = 0; row < pc::kRows; ++row)
      for (int column = 0; column < pc::kColumns; ++column) {
        const bool inside = column >= left && column <= right && row >= top && row <= bottom;
        if (!inside && pc::cell(column, row) != pc::make_cell('.', kMarkAttr)) return false;
      }
    return true;
  }

  static std::pair<int, int> cursor() {
    int column = 0, row = 0;
    pc::cursor_position(column, row);
    return {column, row};
  }

  // The attribute the console writes with now, seen through one written character.
  static std::uint8_t current_attribute() {
    console::gotoxy(1, 1);
    console::cprintf("x");
    return attr_at(0, 0);
  }
};

TEST_F(ConsoleTest, ColourCallsComposeTheAttribute) {
  // clang-format off
  struct Case {
    const char* name;
    void (*calls)();
    std::uint8_t attribute;
  } cases[] = {
      {"red ground, blinking brown, high video: blinking yellow on red",
       [] { console::textbackground(4); console::textcolor(0x86); console::highvideo(); }, 0xCE},
      {"brown with high video is yellow", [] { console::textcolor(6); console::highvideo(); }, 0x0E},
      {"high video on a bright colour keeps it", [] { console::textcolor(14); console::highvideo(); }, 0x0E},
      {"textcolor keeps the background", [] { console::textbackground(1); console::textcolor(10); }, 0x1A},
      {"textcolor clears an earlier blink", [] { console::textcolor(0x82); console::textcolor(2); }, 0x02},
      {"textbackground keeps foreground and blink", [] { console::textcolor(138); console::textbackground(4); }, 0xCA},
      {"black on light grey", [] { console::textbackground(7); console::textcolor(0); }, 0x70},
      {"textbackground takes only a background colour", [] { console::textbackground(12); }, 0x47},
  };
  // clang-format on
  for (const Case& c : cases) {
    console::scripted::install();
    c.calls();
    EXPECT_EQ(current_attribute(), c.attribute) << c.name;
  }
}

TEST_F(ConsoleTest, ClrscrBlanksExactlyTheWindowInTheCurrentAttributeAndHomesTheCursor) {
  mark_screen();
  console::window(10, 4, 70, 20);
  console::textbackground(4);
  console::textcolor(0);
  console::gotoxy(30, 10);
  console::clrscr();
  for (int row = 3; row <= 19; ++row)
    for (int column = 9; column <= 69; ++column) ASSERT_EQ(pc::cell(column, row), 0x4020) << column << "," << row;
  EXPECT_TRUE(outside_untouched(9, 3, 69, 19));
  EXPECT_EQ(cursor(), std::make_pair(9, 3));
}

TEST_F(ConsoleTest, CprintfWrapsAtTheRightEdgeAndScrollsAtTheBottomOfTheWindow) {
  mark_screen();
  console::window(10, 4, 14, 6);  // 5 columns, 3 rows
  console::textbackground(1);
  console::textcolor(14);
  console::clrscr();
  EXPECT_EQ(console::cprintf("abcdefghijklmnopq"), 17);
  EXPECT_EQ(text_at(9, 3, 5), "fghij");
  EXPECT_EQ(text_at(9, 4, 5), "klmno");
  EXPECT_EQ(text_at(9, 5, 5), "pq   ");
  EXPECT_EQ(attr_at(11, 5), 0x1E) << "the row scrolled in is blank in the current attribute";
  EXPECT_EQ(cursor(), std::make_pair(11, 5));
  EXPECT_TRUE(outside_untouched(9, 3, 13, 5));
}

TEST_F(ConsoleTest, ReturnGoesToTheLeftEdgeAndLineFeedOneRowDownInTheSameColumn) {
  mark_screen();
  console::window(5, 5, 20, 7);
  console::clrscr();
  console::gotoxy(4, 2);
  console::cprintf("ab\ncd\ref");
  EXPECT_EQ(text_at(4, 5, 16), "   ab           ");
  EXPECT_EQ(text_at(4, 6, 16), "ef   cd         ");
  EXPECT_EQ(cursor(), std::make_pair(6, 6));

  console::cprintf("\n\nX");  // both line feeds are past the bottom: the window scrolls twice
  EXPECT_EQ(text_at(4, 4, 16), "ef   cd         ");
  EXPECT_EQ(text_at(4, 5, 16), "                ");
  EXPECT_EQ(text_at(4, 6, 16), "  X             ");
  EXPECT_TRUE(outside_untouched(4, 4, 19, 6));
}

TEST_F(ConsoleTest, CprintfFormatsAsPrintfAndTakesOutputOfAnyLength) {
  const std::string expected = "3 right out of 4|Ode|\xB2|5.0|85.0|100.0";
  EXPECT_EQ(console::cprintf("%i right out of %i|%s|%c|%2.1f|%2.1f|%2.1f", 3, 4, "Ode", 178, 5.0, 85.0, 100.0),
            static_cast<int>(expected.size()));
  EXPECT_EQ(text_at(0, 0, static_cast<int>(expected.size()) + 1), expected + " ");
  console::clrscr();

  // 30 full rows on the 25-row screen: each row written to its end wraps, and each wrap
  // past the bottom scrolls, 6 times in all.
  std::string rows;
  for (int i = 0; i < 30; ++i) rows += std::string(80, static_cast<char>('A' + i % 26));
  EXPECT_EQ(console::cprintf("%s", rows.c_str()), 2400);
  EXPECT_EQ(pc::scripted::row_text(0), std::string(80, 'A' + 6));
  EXPECT_EQ(pc::scripted::row_text(23), std::string(80, 'A' + 29 % 26));
  EXPECT_EQ(pc::scripted::row_text(24), std::string(80, ' '));
}

TEST_F(ConsoleTest, GotoxyCountsFromTheWindowAndIgnoresPositionsOutsideIt) {
  console::window(10, 4, 70, 20);  // 61 columns, 17 rows
  console::gotoxy(61, 17);
  EXPECT_EQ(cursor(), std::make_pair(69, 19));
  const int outside[][2] = {{0, 1}, {1, 0}, {62, 1}, {1, 18}, {-3, -3}, {100, 100}};
  for (const auto& p : outside) {
    console::gotoxy(p[0], p[1]);
    EXPECT_EQ(cursor(), std::make_pair(69, 19)) << p[0] << "," << p[1];
  }
}

TEST_F(ConsoleTest, AnEmptyOrOffScreenWindowIsIgnored) {
  console::window(10, 4, 70, 20);
  EXPECT_EQ(cursor(), std::make_pair(9, 3));
  console::gotoxy(5, 5);
  const int rejected[][4] = {
      {30, 5, 29, 8}, {10, 9, 20, 8}, {0, 1, 10, 10},   {1, 0, 10, 10},
      {1, 1, 81, 25}, {1, 1, 80, 26}, {70, 20, 90, 30}, {-5, -5, -1, -1},
  };
  for (const auto& w : rejected) {
    console::window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(cursor(), std::make_pair(13, 7)) << "window " << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
  }
  console::gotoxy(1, 1);
  EXPECT_EQ(cursor(), std::make_pair(9, 3)) << "the earlier window is still the text window";
  console::window(80, 25, 80, 25);  // a window of one cell is a window
  EXPECT_EQ(cursor(), std::make_pair(79, 24));
}

TEST_F(ConsoleTest, OutputStartsAtTheHardwareCursorWhereverTheWindowLibraryLeftIt) {
  pc::set_cursor_position(40, 12);
  console::cprintf("AB");
  EXPECT_EQ(text_at(40, 12, 2), "AB");
  EXPECT_EQ(cursor(), std::make_pair(42, 12));

  console::window(10, 4, 20, 8);
  pc::set_cursor_position(0, 25);  // hidden below the screen, as the help window leaves it
  console::cprintf("Z");
  EXPECT_EQ(char_at(9, 7), 'Z') << "a cursor outside the window writes at the nearest window cell";
}

// A key without a character: getch gives 0 and then its scan code, getkey both at once as
// kScanKey + the scan code, get_char the scan code + 128. A typed character 128..255 is
// itself for getch and getkey, where get_char sets it apart from the keys without one.
TEST_F(ConsoleTest, GetchGivesZeroThenTheScanCodeGetkeyTheScanCodePlus256AndGetCharPlus128) {
  struct Case {
    pc::Keystroke key;
    std::vector<int> getch;
    int getkey;
    int get_char;
  } cases[] = {
      {{0, pc::scan::kF1 + 6}, {0, 65}, 256 + 65, 193},  // F7
      {{0, pc::scan::kPgDn}, {0, 81}, 256 + 81, 209},
      {{0, pc::scan::kF1}, {0, 59}, 256 + 59, 187},
      {{'e', pc::scan::of_character('e')}, {'e'}, 'e', 'e'},
      {{13, pc::scan::kEnter}, {13}, 13, 13},
      {pc::kEscKey, {27}, 27, 27},
      {{160, 0}, {160}, 160, 256 + 160},  // typed "á", not Alt+D
      {{187, 0}, {187}, 187, 256 + 187},  // typed "╗", not F1
  };
  mark_screen();
  for (const Case& c : cases) {
    pc::scripted::push_key(c.key.character, c.key.scan);
    std::vector<int> got;
    for (std::size_t i = 0; i < c.getch.size(); ++i) got.push_back(console::getch());
    EXPECT_EQ(got, c.getch);
    pc::scripted::push_key(c.key.character, c.key.scan);
    EXPECT_EQ(console::getkey(), c.getkey);
    pc::scripted::push_key(c.key.character, c.key.scan);
    EXPECT_EQ(get_char(), c.get_char);
  }
  pc::scripted::push_text("z");
  EXPECT_EQ(console::getch(), 'z') << "no scan code is left owed";
  EXPECT_TRUE(outside_untouched(-1, -1, -1, -1)) << "getch echoes nothing";
}

// Whatever a test left behind, the next one starts on a fresh PC and console: the whole
// screen as the window, light grey on black and no scan code owed.
TEST_F(ConsoleTest, InstallingTheScriptedPcStartsTheConsoleAfresh) {
  console::window(10, 5, 20, 8);
  console::textcolor(14);
  console::textbackground(1);
  pc::scripted::push_extended(pc::scan::kF1);
  ASSERT_EQ(console::getch(), 0);

  console::scripted::install();
  pc::scripted::push_text("x");
  EXPECT_EQ(console::getch(), 'x') << "the scan code owed before is gone";
  console::gotoxy(80, 24);
  console::cprintf("z");
  EXPECT_EQ(char_at(79, 23), 'z') << "the window is the whole screen";
  EXPECT_EQ(attr_at(79, 23), 0x07);
  EXPECT_EQ(char_at(9, 4), ' ') << "the screen is blank";
}

// On a terminal Ctrl+C is the interrupt key: the console's reads hand it to the device (the
// scripted PC counts it and goes on), and nothing of it is echoed or stored. The window
// library's key reader, which the editor reads through, gives it as the key 3.
TEST_F(ConsoleTest, CtrlCAtAConsoleReadInterruptsWhereGetCharGivesTheKey) {
  constexpr pc::Keystroke kCtrlC{3, 46};
  mark_screen();
  pc::scripted::push_key(kCtrlC.character, kCtrlC.scan);
  pc::scripted::push_text("e");
  EXPECT_EQ(console::getch(), 'e');
  EXPECT_EQ(pc::scripted::interrupts(), 1);
  pc::scripted::push_key(kCtrlC.character, kCtrlC.scan);
  pc::scripted::push_text("f");
  EXPECT_EQ(console::getche(), 'f');
  EXPECT_EQ(pc::scripted::interrupts(), 2);
  pc::scripted::push_text("ab");
  pc::scripted::push_key(kCtrlC.character, kCtrlC.scan);
  pc::scripted::push_key(13, pc::scan::kEnter);
  char buffer[8];
  console::gets(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(pc::scripted::interrupts(), 3);
  pc::scripted::push_key(kCtrlC.character, kCtrlC.scan);
  EXPECT_EQ(get_char(), 3);
  EXPECT_EQ(pc::scripted::interrupts(), 3);
  EXPECT_EQ(text_at(0, 0, 3), "fab") << "only the characters were echoed";
}

TEST_F(ConsoleTest, GetcheEchoesACharacterAtTheCursorButNotTheHalvesOfAnExtendedKey) {
  console::textbackground(4);
  console::textcolor(0);
  console::gotoxy(24, 6);
  pc::scripted::push_text("b");
  pc::scripted::push_extended(pc::scan::kF1 + 6);  // F7
  pc::scripted::push_text("q");
  EXPECT_EQ(console::getche(), 'b');
  EXPECT_EQ(console::getche(), 0);
  EXPECT_EQ(console::getche(), 65);
  EXPECT_EQ(console::getche(), 'q');
  EXPECT_EQ(text_at(23, 5, 3), "bq ");
  EXPECT_EQ(attr_at(23, 5), 0x40);
  EXPECT_EQ(cursor(), std::make_pair(25, 5));
}

TEST_F(ConsoleTest, GetsEchoesEditsWithBackspaceAndRefusesCharactersBeyondTheField) {
  // clang-format off
  struct Case {
    const char* name;
    std::vector<pc::Keystroke> keys;
    int size;
    const char* stored;
    int bells;
    const char* screen;  // the 22 cells from the input position on
  } cases[] = {
      {"a line", {{'H', 0}, {'i', 0}, {' ', 0}, {'!', 0}, {13, pc::scan::kEnter}}, 20, "Hi !", 0, "Hi !                  "},
      {"Enter alone", {{13, pc::scan::kEnter}}, 20, "", 0, "                      "},
      {"backspace edits", {{'a', 0}, {'b', 0}, {'c', 0}, {8, 14}, {8, 14}, {'x', 0}, {13, pc::scan::kEnter}}, 20, "ax", 0,
       "ax                    "},
      {"backspace at the start does nothing", {{8, 14}, {'z', 0}, {13, pc::scan::kEnter}}, 20, "z", 0, "z                     "},
      {"beyond the field: the bell",
       {{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}, {'e', 0}, {'f', 0}, {8, 14}, {'g', 0}, {'h', 0}, {13, pc::scan::kEnter}}, 5,
       "abcg", 3, "abcg                  "},
      {"19 characters in the answer field",
       {{'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'0', 0},
        {'1', 0}, {'2', 0}, {'3', 0}, {'4', 0}, {'5', 0}, {'6', 0}, {'7', 0}, {'8', 0}, {'9', 0}, {'0', 0},
        {13, pc::scan::kEnter}},
       20, "1234567890123456789", 1, "1234567890123456789   "},
      {"keys without a character and control keys are ignored",
       {{0, pc::scan::kF1}, {'o', 0}, pc::kEscKey, {9, pc::scan::kTab}, {127, pc::scan::kBackspace}, {'k', 0},
        {0, pc::scan::kUp}, {13, pc::scan::kEnter}},
       20, "ok", 0,
       "ok                    "},
      {"a field of one byte holds only the terminator", {{'a', 0}, {13, pc::scan::kEnter}}, 1, "", 1, "                      "},
  };
  // clang-format on
  for (const Case& c : cases) {
    console::scripted::install();
    console::textcolor(12);
    console::gotoxy(24, 14);
    for (const pc::Keystroke& k : c.keys) pc::scripted::push_key(k.character, k.scan);
    char field[24];
    std::memset(field, '#', sizeof field);
    EXPECT_EQ(console::gets(field, c.size), field) << c.name;
    EXPECT_STREQ(field, c.stored) << c.name;
    EXPECT_EQ(field[c.size], '#') << c.name << ": written past the field";
    EXPECT_EQ(pc::scripted::bells(), c.bells) << c.name;
    EXPECT_EQ(text_at(23, 13, 22), c.screen) << c.name;
    if (*c.stored != '\0') {
      EXPECT_EQ(attr_at(23, 13), 0x0C) << c.name;
    }
    EXPECT_EQ(cursor(), std::make_pair(23 + static_cast<int>(std::strlen(c.stored)), 13)) << c.name;
  }
}

// A paste fills the line and never ends it: what follows its first line end, or what the
// field cannot hold, is dropped (with the bell), and only the user's own Enter answers.
TEST_F(ConsoleTest, GetsTakesAPasteUpToItsFirstLineEndOrTheFieldsEnd) {
  struct Case {
    const char* name;
    const char* pasted;
    int size;
    const char* typed_after;  // typed once the paste is in; ends with the Enter
    const char* stored;
    int bells;
  } cases[] = {
      {"a line end stops the paste", "Hope\nyes please\n", 20, "!\r", "Hope!", 1},
      {"the field's end stops the paste", "abcdefg", 5, "\r", "abcd", 1},
      {"a paste without a line end", "ab", 20, "c\r", "abc", 0},
      {"a paste ending in its line end", "ab\n", 20, "\r", "ab", 0},
      {"tabs and other controls are no text", "a\tb", 20, "\r", "ab", 0},
  };
  for (const Case& c : cases) {
    console::scripted::install();
    console::gotoxy(1, 1);
    pc::scripted::push_paste(c.pasted);
    pc::scripted::push_text(c.typed_after);
    pc::scripted::push_text("n");
    char field[24];
    console::gets(field, c.size);
    EXPECT_STREQ(field, c.stored) << c.name;
    EXPECT_EQ(pc::scripted::bells(), c.bells) << c.name;
    EXPECT_EQ(console::getch(), 'n') << c.name << ": the next read gets the next typed key";
  }
}

// At a prompt that reads single keys, a paste answers nothing: it goes with one bell.
TEST_F(ConsoleTest, GetchAndGetCharDropAPasteWithOneBell) {
  pc::scripted::push_paste("yes\nY");
  pc::scripted::push_text("n");
  EXPECT_EQ(console::getch(), 'n');
  EXPECT_EQ(pc::scripted::bells(), 1);
  pc::scripted::push_paste("q");
  pc::scripted::push_paste("e");
  pc::scripted::push_extended(pc::scan::kF1);
  EXPECT_EQ(get_char(), key::F1);
  EXPECT_EQ(pc::scripted::bells(), 3);
}

// The same line, where Esc ends it too: Esc leaves what was typed and says so; Enter is as
// for gets.
TEST_F(ConsoleTest, GetsOrEscapeEndsAtEscOrEnter) {
  struct Case {
    const char* keys;
    bool entered;
    const char* stored;
  } cases[] = {{"Hope\r", true, "Hope"}, {"Ho\x1bpe\r", false, "Ho"}, {"\x1b", false, ""}, {"\r", true, ""}};
  for (const Case& c : cases) {
    console::scripted::install();
    console::gotoxy(24, 14);
    for (const char* k = c.keys; *k != '\0'; ++k) {
      if (*k == '\x1b') {
        pc::scripted::push_key(pc::kEscKey.character, pc::kEscKey.scan);
      } else if (*k == '\r') {
        pc::scripted::push_key(13, pc::scan::kEnter);
      } else {
        pc::scripted::push_text(std::string(1, *k));
      }
    }
    char field[20];
    EXPECT_EQ(console::gets_or_escape(field, sizeof field), c.entered) << c.keys;
    EXPECT_STREQ(field, c.stored) << c.keys;
    EXPECT_EQ(text_at(23, 13, 5), (std::string(c.stored) + "     ").substr(0, 5)) << c.keys;
  }
  // An Esc inside a paste is no key of the user's: it neither ends the line nor is text.
  console::scripted::install();
  pc::scripted::push_paste(
      "a\x1b"
      "b");
  pc::scripted::push_key(13, pc::scan::kEnter);
  char field[20];
  EXPECT_TRUE(console::gets_or_escape(field, sizeof field));
  EXPECT_STREQ(field, "ab");
}

// edit_line starts with the buffer's text, echoed at the cursor with the cursor after it:
// Enter keeps it, the line's keys edit it, and the bytes after the line's NUL stay.
TEST_F(ConsoleTest, EditLineStartsWithTheBuffersText) {
  struct Case {
    const char* name;
    const char* field;  // the buffer before, 8 bytes
    const char* keys;   // '\b' Backspace, '\r' Enter
    const char* after;  // the buffer after, 8 bytes
    const char* screen;
    int bells;
  } cases[] = {
      {"Enter keeps it", "Ode\0xyz", "\r", "Ode\0xyz", "Ode    ", 0},
      {"backspace and type", "Ode\0xyz", "\b\bak\r", "Oak\0xyz", "Oak    ", 0},
      {"typed after it", "Ode\0xyz", "s\r", "Odes\0yz", "Odes   ", 0},
      {"erased", "Ode\0xyz", "\b\b\b\b\r", "\0de\0xyz", "       ", 0},
      {"no NUL: the field's size less one", "Sonnets", "\r", "Sonnet\0", "Sonnet ", 0},
      {"full: the bell", "Sonnet\0", "s\r", "Sonnet\0", "Sonnet ", 1},
      {"empty", "\0bcdefg", "Oh\r", "Oh\0defg", "Oh     ", 0},
  };
  for (const Case& c : cases) {
    console::scripted::install();
    console::gotoxy(24, 14);
    for (const char* k = c.keys; *k != '\0'; ++k) {
      if (*k == '\b') {
        pc::scripted::push_key(8, pc::scan::kBackspace);
      } else if (*k == '\r') {
        pc::scripted::push_key(13, pc::scan::kEnter);
      } else {
        pc::scripted::push_text(std::string(1, *k));
      }
    }
    char field[8];
    std::memcpy(field, c.field, sizeof field);
    EXPECT_EQ(console::edit_line(field, 7), field) << c.name;
    EXPECT_EQ(std::string(field, sizeof field), std::string(c.after, sizeof field)) << c.name;
    EXPECT_EQ(text_at(23, 13, 7), c.screen) << c.name;
    EXPECT_EQ(pc::scripted::bells(), c.bells) << c.name;
    EXPECT_EQ(cursor(), std::make_pair(23 + static_cast<int>(std::strlen(field)), 13)) << c.name;
  }
}

TEST_F(ConsoleTest, BackspaceAfterAWrappedEchoReturnsToTheRowAbove) {
  console::window(10, 10, 12, 12);  // 3 columns
  pc::scripted::push_text("abcd");
  pc::scripted::push_key(8, pc::scan::kBackspace);
  pc::scripted::push_key(8, pc::scan::kBackspace);
  pc::scripted::push_text("X\r");
  char field[20];
  console::gets(field, sizeof field);
  EXPECT_STREQ(field, "abX");
  EXPECT_EQ(text_at(9, 9, 3), "abX");
  EXPECT_EQ(text_at(9, 10, 3), "   ");
}

TEST_F(ConsoleTest, PrintfWritesToStandardOutputAndSleepOrKeyPauses) {
  const std::string long_name(1000, 'n');
  console::printf("\nCan't open file %s", "TALVO.TXT");
  console::printf("%s", long_name.c_str());
  EXPECT_EQ(pc::scripted::standard_output(), "\nCan't open file TALVO.TXT" + long_name);
  EXPECT_EQ(pc::scripted::row_text(0), std::string(80, ' ')) << "printf does not touch the screen";
  console::sleep_or_key(2);
  EXPECT_EQ(pc::scripted::pauses_ms(), 2000);
}

TEST_F(ConsoleTest, ToupperChangesOnlyLowerCaseLetters) {
  const int cases[][2] = {{'a', 'A'}, {'q', 'Q'}, {'z', 'Z'}, {'A', 'A'}, {'`', '`'}, {'{', '{'},
                          {0, 0},     {65, 65},   {130, 130}, {-1, -1},   {200, 200}};
  for (const auto& c : cases) EXPECT_EQ(console::toupper(c[0]), c[1]) << c[0];
}

// This test program links the scripted PC and no terminal backend: the end of the program
// is the PC's own, which hands the device back through whichever backend is installed.
TEST(ConsoleExitDeathTest, EndsTheProcessWithTheGivenStatusOnTheScriptedPc) {
  for (const int status : {0, 1, 3}) {
    EXPECT_EXIT(
        {
          console::scripted::install();
          console::cprintf("last screen");
          console::exit(status);
        },
        ::testing::ExitedWithCode(status), "")
        << status;
  }
}

TEST_F(ConsoleTest, TimeIsTheClockInSeconds) {
  std::time_t stored = 0;
  const std::time_t before = std::time(nullptr);
  const std::time_t now = console::time(&stored);
  EXPECT_EQ(now, stored);
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
}

}  // namespace
