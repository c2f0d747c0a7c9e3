// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/scripted.h"
#include "window/twindow.h"

// Nothrow allocations can be made to fail, to reach the library's out-of-memory paths.
namespace {
// Counts down to one failure: 0 fails the next nothrow allocation, 1 lets one through and fails
// the second.
int nothrow_allocations_before_failure = -1;  // -1: never fail

// The post-decrement leaves -1 behind after the failing call, so each arming gives exactly one
// failure. Set to 1, the first call returns false and leaves 0, the second returns true and leaves
// -1, and later calls succeed again.
bool allocation_fails() {
  if (nothrow_allocations_before_failure < 0) return false;
  return nothrow_allocations_before_failure-- == 0;
}
}  // namespace

// Only the nothrow forms look at the counter. The strings and vectors of the tests use the
// throwing form, so they don't use up the countdown. Memory comes from the ordinary operator new,
// which keeps the ordinary delete a match for it.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (allocation_fails()) return nullptr;
  try {
    // The throwing operator reports exhaustion with an exception, which must not leave a noexcept
    // function, or the program would terminate.
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

// The array form shares the countdown with the single-object form, so a test counts both kinds
// together, in the order in which they are made.
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  if (allocation_fails()) return nullptr;
  try {
    return ::operator new[](n);
  } catch (...) {
    return nullptr;
  }
}

namespace {

using pc::scripted::attr_at;
using pc::scripted::char_at;
using pc::scripted::text_at;

// Row by row from the top left: the cell at (column, row) has index row * 80 + column, and one
// test relies on that order to look up single cells.
std::vector<std::uint16_t> whole_screen() {
  std::vector<std::uint16_t> s;
  for (int row = 0; row < pc::kRows; ++row)
    for (int column = 0; column < pc::kColumns; ++column) s.push_back(pc::cell(column, row));
  return s;
}

// The characters of a window row, read through the library.
std::string window_row(WINDOW* w, int y, int from, int count) {
  std::string s;
  for (int x = from; x < from + count; ++x) s.push_back(static_cast<char>(pc::cell_character(dget(w, x, y))));
  return s;
}

// y counts from the top of the frame, so the first text row is 1, while wcursor and _wsp number
// the same row 0.
std::string interior_row(WINDOW* w, int y) { return window_row(w, y, 1, w->_ww - 2); }

// Reads through dget rather than from the screen or _ws, so that the result can be compared
// between displayed and hidden windows.
std::vector<int> window_cells(WINDOW* w) {
  std::vector<int> cells;
  for (int y = 0; y < w->_wh; ++y)
    for (int x = 0; x < w->_ww; ++x) cells.push_back(dget(w, x, y));
  return cells;
}

class TwindowTest : public ::testing::Test {
 protected:
  // The letter follows the diagonal and the attribute the row: column 10 of row 5 holds 'p' in
  // 0x15. Neighbouring cells differ, so a background restored one column or row off shows up in a
  // comparison of the whole screen.
  void SetUp() override {
    pc::scripted::install();
    // A recognisable screen under the windows: letters in varying colours.
    for (int row = 0; row < pc::kRows; ++row)
      for (int column = 0; column < pc::kColumns; ++column)
        pc::set_cell(column, row,
                     pc::make_cell(static_cast<std::uint8_t>('a' + (row + column) % 26),
                                   static_cast<std::uint8_t>(0x10 + row % 7)));
  }
  // The counter and the window list are globals which outlive a test. Resetting them here lets
  // tests leave windows open, and keeps a failure armed in one test from reaching the next.
  void TearDown() override {
    nothrow_allocations_before_failure = -1;
    close_all();
  }
};

// ---------------------------------------------------------------------------------------
// Creation and attributes.

TEST_F(TwindowTest, CreationKeepsTheWindowOnTheScreen) {
  // The height comes before the width, as in the call to establish_window. The size is first
  // brought into 2 to 25 rows and 2 to 80 columns, then the position is moved so that the window
  // fits: 37 columns at column 50 would end at 87, so the window starts at 80 - 37 = 43.
  struct Case {
    int x, y, h, w;
    int wx, wy, wh, ww;
  } cases[] = {
      {9, 4, 7, 62, 9, 4, 7, 62},   {50, 22, 3, 37, 43, 22, 3, 37}, {3, 5, 30, 10, 3, 0, 25, 10},
      {7, 2, 3, 100, 0, 2, 3, 80},  {-4, -9, 5, 5, 0, 0, 5, 5},     {79, 24, 3, 10, 70, 22, 3, 10},
      {10, 10, 1, 0, 10, 10, 2, 2}, {10, 10, -5, -5, 10, 10, 2, 2}, {0, 0, 25, 80, 0, 0, 25, 80},
  };
  for (const Case& c : cases) {
    WINDOW* w = establish_window(c.x, c.y, c.h, c.w);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->_wx, c.wx) << c.x << "," << c.y << "," << c.h << "," << c.w;
    EXPECT_EQ(w->_wy, c.wy) << c.x << "," << c.y << "," << c.h << "," << c.w;
    EXPECT_EQ(w->_wh, c.wh) << c.x << "," << c.y << "," << c.h << "," << c.w;
    EXPECT_EQ(w->_ww, c.ww) << c.x << "," << c.y << "," << c.h << "," << c.w;
    delete_window(w);
  }
}

TEST_F(TwindowTest, NewWindowIsHiddenBlankFramedAndOnTop) {
  const auto before = whole_screen();
  WINDOW* first = establish_window(0, 0, 5, 10);
  WINDOW* w = establish_record_window();
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(twindow::stack().listhead, first);
  EXPECT_EQ(twindow::stack().listtail, w);
  // The record window: five lines of 60 characters in their frame, at column 9, row 4.
  EXPECT_EQ(w->_wx, 9);
  EXPECT_EQ(w->_wy, 4);
  EXPECT_EQ(w->_wh, 7);
  EXPECT_EQ(w->_ww, 62);
  EXPECT_EQ(w->_pv, first);
  EXPECT_EQ(w->_wv, 0);
  EXPECT_EQ(w->_hd, 0);
  EXPECT_STREQ(w->_tl, "");
  EXPECT_EQ(w->btype, 0);
  EXPECT_EQ(w->wcolor[BORDER], 15);
  EXPECT_EQ(w->wcolor[TITLE], 15);
  EXPECT_EQ(w->wcolor[ACCENT], 0x70);
  EXPECT_EQ(w->wcolor[NORMAL], 15);
  EXPECT_EQ(w->_pn, 15);
  EXPECT_EQ(w->_cr, 0);
  EXPECT_EQ(w->_wsp, 0);
  EXPECT_EQ(w->_sp, 1);
  EXPECT_EQ(w->_fh, nullptr);
  // Its own image, in the save buffer: a single-line frame around blanks in 15.
  EXPECT_EQ(w->_ws[0], 0x0FDA);
  EXPECT_EQ(w->_ws[61], 0x0FBF);
  EXPECT_EQ(w->_ws[62], 0x0FB3);
  EXPECT_EQ(w->_ws[63], 0x0F20);
  EXPECT_EQ(w->_ws[6 * 62], 0x0FC0);
  EXPECT_EQ(w->_ws[7 * 62 - 1], 0x0FD9);
  EXPECT_EQ(w->_ws[6 * 62 + 1], 0x0FC4);
}

TEST_F(TwindowTest, DisplayingTwiceOrHidingAHiddenWindowChangesNothing) {
  const auto before = whole_screen();
  WINDOW* w = establish_window(10, 5, 6, 20);
  hide_window(w);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(w->_hd, 0);
  display_window(w);
  const auto shown = whole_screen();
  EXPECT_NE(shown, before);
  EXPECT_EQ(char_at(10, 5), 0xDA);
  display_window(w);
  EXPECT_EQ(whole_screen(), shown);
  hide_window(w);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(w->_hd, 1);
  display_window(w);
  EXPECT_EQ(whole_screen(), shown);
  delete_window(w);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(twindow::stack().listhead, nullptr);
  EXPECT_EQ(twindow::stack().listtail, nullptr);
}

// The columns left of the title are the free ones halved and rounded down. In a window 62 wide, 60
// columns lie between the corners; a title of 17 leaves 43, so 21 go to the left and 22 to the
// right. A title longer than the space is cut, and a null title counts as empty.
TEST_F(TwindowTest, TitleIsCentredWithTheOddColumnOnTheRight) {
  struct Case {
    int width;
    const char* title;
    std::string top;  // row 0 between the corners, '-' for a line character
  } cases[] = {
      {62, "0123456789abcdefg", std::string(21, '-') + "0123456789abcdefg" + std::string(22, '-')},
      {62, "  View Talvorine  ", std::string(21, '-') + "  View Talvorine  " + std::string(21, '-')},
      {10, "12345678", "12345678"},
      {10, "123456789", "12345678"},
      {10, "", std::string(8, '-')},
      {10, nullptr, std::string(8, '-')},
      {6, "ab", "-ab-"},
      {7, "ab", "-ab--"},
  };
  for (const Case& c : cases) {
    WINDOW* w = establish_window(0, 0, 4, c.width);
    set_border(w, 1);
    // Border and title get different attributes, 0x03 and 0x1E, so that the loop below can tell a
    // title cell from a line cell by more than its character.
    set_colors(w, BORDER, 0, 3, 0);
    set_colors(w, TITLE, 1, 14, 0);
    set_title(w, c.title);
    std::string top;
    for (int x = 1; x < c.width - 1; ++x) {
      const auto cell = static_cast<std::uint16_t>(dget(w, x, 0));
      // A cell counts as line only when both character and attribute are the border's. Anything
      // else must carry the title attribute, which also covers the blanks inside a title.
      const bool line = pc::cell_character(cell) == 0xCD && pc::cell_attribute(cell) == 0x03;
      if (!line) {
        EXPECT_EQ(pc::cell_attribute(cell), 0x1E) << "title attribute at column " << x;
      }
      top.push_back(line ? '-' : static_cast<char>(pc::cell_character(cell)));
    }
    EXPECT_EQ(top, c.top) << "width " << c.width << ", title " << (c.title ? c.title : "(null)");
    EXPECT_EQ(pc::cell_character(dget(w, 0, 0)), 0xC9);
    EXPECT_EQ(pc::cell_character(dget(w, c.width - 1, 0)), 0xBB);
    delete_window(w);
  }
}

TEST_F(TwindowTest, BorderTypesDrawTheirCharacterSets) {
  struct Case {
    int type;
    int nw, ne, se, sw, side, line;
  } cases[] = {
      {0, 0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {1, 0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},
      {2, 0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4}, {3, 0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},
      {4, 0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},
  };
  // With 12 columns from 20 and 5 rows from 5, the corners lie at columns 20 and 31 and rows 5 and
  // 9. The window is displayed first because the checks read the screen: set_border must redraw at
  // once.
  WINDOW* w = establish_window(20, 5, 5, 12);
  display_window(w);
  for (const Case& c : cases) {
    set_border(w, c.type);
    EXPECT_EQ(char_at(20, 5), c.nw) << "type " << c.type;
    EXPECT_EQ(char_at(31, 5), c.ne) << "type " << c.type;
    EXPECT_EQ(char_at(31, 9), c.se) << "type " << c.type;
    EXPECT_EQ(char_at(20, 9), c.sw) << "type " << c.type;
    EXPECT_EQ(char_at(20, 7), c.side) << "type " << c.type;
    EXPECT_EQ(char_at(31, 7), c.side) << "type " << c.type;
    EXPECT_EQ(char_at(25, 5), c.line) << "type " << c.type;
    EXPECT_EQ(char_at(25, 9), c.line) << "type " << c.type;
  }
  // Types outside the table change nothing.
  const auto drawn = whole_screen();
  // The last valid case left type 4, so both btype and the drawn frame must still be that of type
  // 4 after each refused value.
  for (const int bad : {-1, 5, 1000}) {
    set_border(w, bad);
    EXPECT_EQ(w->btype, 4);
    EXPECT_EQ(whole_screen(), drawn);
  }
}

// The attribute is bg * 16 | fg | inten: background 4, foreground 6 and intensity 8 give 0x40 |
// 0x06 | 0x08 = 0x4E. ALL writes the four areas, a single area leaves the others at their creation
// values of 15 and, for the accent, 0x70.
TEST_F(TwindowTest, SetColorsComposesTheAttribute) {
  struct Case {
    int area, bg, fg, inten;
    std::int16_t border, title, accent, normal;
  } cases[] = {
      {ALL, 1, 3, 8, 0x1B, 0x1B, 0x1B, 0x1B}, {ACCENT, 7, 0, 0, 15, 15, 0x70, 15},
      {ALL, 4, 6, 8, 0x4E, 0x4E, 0x4E, 0x4E}, {ALL, 7, 0, 8, 0x78, 0x78, 0x78, 0x78},
      {BORDER, 2, 7, 0, 0x27, 15, 0x70, 15},  {TITLE, 0, 14, 0, 15, 14, 0x70, 15},
      {NORMAL, 1, 7, 8, 15, 15, 0x70, 0x1F},  {ALL, 9, 1, 0, 0x91, 0x91, 0x91, 0x91},
  };
  for (const Case& c : cases) {
    // A fresh window for each case, since the expected values of the untouched areas are the
    // creation defaults.
    WINDOW* w = establish_window(0, 0, 5, 10);
    set_colors(w, c.area, c.bg, c.fg, c.inten);
    EXPECT_EQ(w->wcolor[BORDER], c.border) << c.area << " " << c.bg << " " << c.fg << " " << c.inten;
    EXPECT_EQ(w->wcolor[TITLE], c.title) << c.area << " " << c.bg << " " << c.fg << " " << c.inten;
    EXPECT_EQ(w->wcolor[ACCENT], c.accent) << c.area << " " << c.bg << " " << c.fg << " " << c.inten;
    EXPECT_EQ(w->wcolor[NORMAL], c.normal) << c.area << " " << c.bg << " " << c.fg << " " << c.inten;
    // The cells must change along with the table: (3, 2) lies in the interior and (0, 2) on the
    // left side of the frame. The masks reduce the signed table entry to its attribute byte.
    EXPECT_EQ(pc::cell_attribute(dget(w, 3, 2)), c.normal & 0xFF);
    EXPECT_EQ(pc::cell_attribute(dget(w, 0, 2)), c.border & 0xFF);
    delete_window(w);
  }
}

TEST_F(TwindowTest, ColourAreasOutsideTheTableChangeNothing) {
  WINDOW* w = establish_window(0, 0, 5, 10);
  // The area serves to choose an entry of wcolor, so a value outside the table has to be refused
  // before anything is stored.
  for (const int bad : {-1, 5, 99}) set_colors(w, bad, 1, 2, 8);
  EXPECT_EQ(w->wcolor[BORDER], 15);
  EXPECT_EQ(w->wcolor[TITLE], 15);
  EXPECT_EQ(w->wcolor[ACCENT], 0x70);
  EXPECT_EQ(w->wcolor[NORMAL], 15);
}

TEST_F(TwindowTest, MonochromeScreenTakesOnlyBlackAndGrey) {
  pc::scripted::set_colour(false);
  struct Case {
    int bg, fg, inten;
    bool applied;
  } cases[] = {
      {1, 3, 8, false}, {7, 0, 8, true},  {0, 7, 0, true},  {0, 0, 0, true},
      {7, 7, 8, true},  {4, 7, 0, false}, {7, 6, 0, false}, {0, 15, 0, false},
  };
  for (const Case& c : cases) {
    WINDOW* w = establish_window(0, 0, 5, 10);
    EXPECT_EQ(ibmpc::state().VSG, pc::kMonoSegment);
    set_colors(w, ALL, c.bg, c.fg, c.inten);
    const std::int16_t expected = c.applied ? static_cast<std::int16_t>(c.bg * 16 | c.fg | c.inten) : 15;
    EXPECT_EQ(w->wcolor[NORMAL], expected) << c.bg << " " << c.fg << " " << c.inten;
    EXPECT_EQ(w->wcolor[ACCENT], c.applied ? expected : 0x70) << c.bg << " " << c.fg << " " << c.inten;
    delete_window(w);
  }
}

TEST_F(TwindowTest, MonochromeWindowWritesThroughTheMonochromeSegment) {
  pc::scripted::set_colour(false);
  WINDOW* w = establish_window(2, 3, 4, 10);
  display_window(w);
  twindow::wprintf(w, "mono");
  // The first interior cell lies one column and one row inside the window's corner at (2, 3),
  // hence (3, 4).
  EXPECT_EQ(text_at(3, 4, 4), "mono");
}

// When a colour changes, the interior is recoloured by what each cell holds: cells in the old
// normal attribute take the new normal one, and the others take the accent. A third colour
// therefore does not survive a change of colours.
TEST_F(TwindowTest, RedrawKeepsHighlightedCellsInTheAccentColour) {
  WINDOW* w = establish_window(5, 5, 5, 20);
  display_window(w);
  twindow::wprintf(w, "normal\nlit\nthird");
  // _sp is the row which acline paints, counted from 1 inside the frame.
  w->_sp = 2;
  acline(w, w->wcolor[ACCENT]);    // row 2 highlighted, 0x70
  displ(w, 1, 3, 't', 0x4C);       // one cell in a third colour
  set_colors(w, NORMAL, 1, 7, 0);  // normal becomes 0x17
  EXPECT_EQ(attr_at(6, 6), 0x17);  // the "normal" row
  EXPECT_EQ(attr_at(6, 7), 0x70);  // the highlighted row keeps the accent
  EXPECT_EQ(attr_at(6, 8), 0x70);  // so does the cell in a third colour
  EXPECT_EQ(char_at(6, 8), 't');
  EXPECT_EQ(attr_at(7, 8), 0x17);
  EXPECT_EQ(attr_at(20, 8), 0x17);  // blanks are normal cells too
  // _pn moves on to the new normal attribute, here from 15 to 0x17.
  EXPECT_EQ(w->_pn, 0x17);
  // Background 2 and foreground 15 make 0x2F. It reaches the highlighted row and also the single
  // cell which the previous change had turned into accent.
  set_colors(w, ACCENT, 2, 15, 0);  // the accent changes; normal text stays
  EXPECT_EQ(attr_at(6, 6), 0x17);
  EXPECT_EQ(attr_at(6, 7), 0x2F);
  EXPECT_EQ(attr_at(6, 8), 0x2F);
  EXPECT_EQ(attr_at(7, 8), 0x17);
}

// Only bit 3 of each attribute changes: 0x1B becomes 0x13 and the accent 0x78 becomes 0x70, and
// intensity 8 brings both back.
TEST_F(TwindowTest, SetIntensitySetsOrClearsTheBrightBitEverywhere) {
  WINDOW* w = establish_window(0, 0, 5, 10);
  set_colors(w, ALL, 1, 3, 8);
  set_colors(w, ACCENT, 7, 0, 8);
  set_intensity(w, 0);
  EXPECT_EQ(w->wcolor[BORDER], 0x13);
  EXPECT_EQ(w->wcolor[ACCENT], 0x70);
  EXPECT_EQ(w->wcolor[NORMAL], 0x13);
  // The cells on display are recoloured as well, not just the table.
  EXPECT_EQ(pc::cell_attribute(dget(w, 2, 2)), 0x13);
  set_intensity(w, 8);
  EXPECT_EQ(w->wcolor[TITLE], 0x1B);
  EXPECT_EQ(w->wcolor[ACCENT], 0x78);
}

TEST_F(TwindowTest, ClearWindowBlanksTheInteriorAndKeepsTheCursor) {
  WINDOW* w = establish_window(0, 0, 5, 10);
  display_window(w);
  twindow::wprintf(w, "abc\ndef");
  clear_window(w);
  EXPECT_EQ(interior_row(w, 1), "        ");
  EXPECT_EQ(interior_row(w, 2), "        ");
  // The cursor stays behind "def", at column 3 of row 1, so output after a clear goes on from
  // there and not from the top left.
  EXPECT_EQ(w->_cr, 3);
  EXPECT_EQ(w->_wsp, 1);
  EXPECT_EQ(char_at(0, 0), 0xDA);
}

// ---------------------------------------------------------------------------------------
// Handles.

TEST_F(TwindowTest, VerifyWndTakesNullForTheTopWindow) {
  // verify_wnd takes the address of the handle because it replaces a null handle with the top
  // window. With an empty list there is nothing to put there, so it returns 0 and the handle stays
  // null.
  WINDOW* w = nullptr;
  EXPECT_EQ(verify_wnd(&w), 0);
  EXPECT_EQ(w, nullptr);
  EXPECT_EQ(verify_wnd(nullptr), 0);
  WINDOW* a = establish_window(0, 0, 5, 10);
  WINDOW* b = establish_window(5, 5, 5, 10);
  EXPECT_EQ(verify_wnd(&w), 1);
  EXPECT_EQ(w, b);
  // A handle below the top is valid too and must not be exchanged for the top one.
  EXPECT_EQ(verify_wnd(&a), 1);
  // This record was never put in the list, so it is refused although it is readable memory.
  WINDOW record{};
  WINDOW* stranger = &record;
  EXPECT_EQ(verify_wnd(&stranger), 0);
}

TEST_F(TwindowTest, NullHandleActsOnTheTopMostWindow) {
  WINDOW* low = establish_window(0, 0, 6, 20);
  WINDOW* top = establish_window(30, 10, 6, 20);
  display_window(nullptr);
  EXPECT_EQ(top->_wv, 1);
  EXPECT_EQ(low->_wv, 0);
  twindow::wprintf(nullptr, "on top");
  wputchar(nullptr, '!');
  EXPECT_EQ(text_at(31, 11, 7), "on top!");
  set_colors(nullptr, ALL, 1, 7, 0);
  set_title(nullptr, "T");
  set_border(nullptr, 1);
  EXPECT_EQ(top->wcolor[NORMAL], 0x17);
  EXPECT_EQ(low->wcolor[NORMAL], 15);
  EXPECT_STREQ(top->_tl, "T");
  EXPECT_EQ(top->btype, 1);
  wcursor(nullptr, 3, 2);
  EXPECT_EQ(top->_cr, 3);
  clear_window(nullptr);
  EXPECT_EQ(text_at(31, 11, 7), "       ");
  hide_window(nullptr);
  EXPECT_EQ(top->_wv, 0);
  delete_window(nullptr);
  EXPECT_EQ(twindow::stack().listtail, low);
  delete_window(nullptr);
  EXPECT_EQ(twindow::stack().listhead, nullptr);
  // With no window listed a null handle does nothing.
  display_window(nullptr);
  twindow::wprintf(nullptr, "x");
  scroll(nullptr, key::UP);
  delete_window(nullptr);
  EXPECT_EQ(get_selection(nullptr, 1, nullptr), 0);
}

TEST_F(TwindowTest, DeletedWindowsHandleDoesNothing) {
  WINDOW* keep = establish_window(0, 0, 6, 20);
  display_window(keep);
  WINDOW* gone = establish_window(30, 10, 6, 20);
  display_window(gone);
  delete_window(gone);
  const auto before = whole_screen();
  display_window(gone);
  hide_window(gone);
  twindow::wprintf(gone, "xyz");
  wputchar(gone, 'q');
  set_colors(gone, ALL, 1, 2, 0);
  set_border(gone, 2);
  set_title(gone, "no");
  set_intensity(gone, 8);
  clear_window(gone);
  wcursor(gone, 1, 1);
  scroll(gone, key::UP);
  acline(gone, 0x70);
  redraw(gone);
  wframe(gone);
  dtitle(gone);
  remove_delist(gone);
  repos_wnd(gone, 1, 1, 1);
  delete_window(gone);
  EXPECT_EQ(get_selection(gone, 1, "abc"), 0);
  EXPECT_EQ(whole_screen(), before);
  EXPECT_EQ(twindow::stack().listhead, keep);
  EXPECT_EQ(twindow::stack().listtail, keep);
  EXPECT_EQ(keep->_nx, nullptr);
}

// ---------------------------------------------------------------------------------------
// Stack and overlap.

class OverlapTest : public TwindowTest {
 protected:
  // The base SetUp has to come first, since it draws the pattern that is then saved as the screen
  // without windows. Window a covers columns 10 to 39 and rows 5 to 12; b covers columns 20 to 39
  // and rows 8 to 13, so it hides part of a and reaches one row below it.
  void SetUp() override {
    TwindowTest::SetUp();
    before = whole_screen();
    a = establish_window(10, 5, 8, 30);
    display_window(a);
    b = establish_window(20, 8, 6, 20);
    display_window(b);
  }
  std::vector<std::uint16_t> before;
  WINDOW* a = nullptr;
  WINDOW* b = nullptr;
};

TEST_F(OverlapTest, WritingUnderACoveringWindowShowsWhenItIsHidden) {
  wcursor(a, 12, 3);  // screen column 23, row 9: under b
  twindow::wprintf(a, "hidden");
  EXPECT_EQ(text_at(23, 9, 6), "      ");  // b's interior
  hide_window(b);
  EXPECT_EQ(text_at(23, 9, 6), "hidden");
  display_window(b);
  EXPECT_EQ(text_at(23, 9, 6), "      ");
}

// Hiding a has to bring back the background where only a was, while b's cells stay. Showing a
// again must put it back under b, because the place in the list decides who covers whom, not the
// order of the display calls.
TEST_F(OverlapTest, HidingTheLowerWindowKeepsTheUpperWhole) {
  const auto with_both = whole_screen();
  twindow::wprintf(b, "upper");
  hide_window(a);
  for (int row = 5; row < 13; ++row)
    for (int column = 10; column < 40; ++column) {
      const bool in_b = column >= 20 && column < 40 && row >= 8 && row < 14;
      if (!in_b) {
        // The index follows the row by row order of whole_screen.
        EXPECT_EQ(pc::cell(column, row), before[static_cast<std::size_t>(row * 80 + column)]);
      }
    }
  EXPECT_EQ(text_at(21, 9, 5), "upper");
  EXPECT_EQ(char_at(20, 8), 0xDA);
  display_window(a);
  EXPECT_EQ(text_at(21, 9, 5), "upper");
  EXPECT_EQ(char_at(20, 8), 0xDA);
  EXPECT_EQ(char_at(10, 5), 0xDA);
  // Five blanks wipe out "upper", which was written after with_both was taken, so that the whole
  // screen can be compared.
  wcursor(b, 0, 0);
  twindow::wprintf(b, "     ");
  EXPECT_EQ(whole_screen(), with_both);
}

// A window which is in the list but not displayed must not count as cover when a lower one writes.
TEST_F(OverlapTest, HiddenWindowBetweenTwoCoversNothing) {
  WINDOW* c = establish_window(22, 6, 5, 10);  // above b in the list, hidden
  // A move by 0, 0 changes the depth alone.
  repos_wnd(b, 0, 0, 1);                       // b back on top, c between a and b
  ASSERT_EQ(a->_nx, c);
  ASSERT_EQ(c->_nx, b);
  hide_window(c);
  wcursor(a, 12, 1);  // column 23, row 7: only c's rectangle
  twindow::wprintf(a, "seen");
  EXPECT_EQ(text_at(23, 7, 4), "seen");
}

// c spans columns 15 to 26 and rows 3 to 14 and so overlaps both others. The deletions run a, c, b
// in the first round and b, c, a in the second, and each has to hand its saved background on to
// the windows that remain.
TEST_F(OverlapTest, DeletingInAnyOrderRestoresTheScreen) {
  for (const bool lower_first : {true, false}) {
    twindow::wprintf(a, "text in a");
    twindow::wprintf(b, "text in b");
    WINDOW* c = establish_window(15, 3, 12, 12);
    display_window(c);
    delete_window(lower_first ? a : b);
    delete_window(c);
    delete_window(lower_first ? b : a);
    EXPECT_EQ(whole_screen(), before) << (lower_first ? "lower first" : "upper first");
    // The next round, and the fixture's members, need a and b in their first places again.
    a = establish_window(10, 5, 8, 30);
    display_window(a);
    b = establish_window(20, 8, 6, 20);
    display_window(b);
  }
}

// A window gives back what it saved from beneath itself, so a cell written directly to the screen
// inside it is lost when the window goes.
TEST_F(OverlapTest, ConsoleTextInsideAWindowIsOverwrittenWhenItGoes) {
  pc::set_cell(22, 10, 0x0758);  // written around the library, inside b
  delete_window(b);
  EXPECT_NE(pc::cell(22, 10), 0x0758);
  delete_window(a);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(OverlapTest, ReposChoosesTheDepth) {
  WINDOW* c = establish_window(25, 9, 4, 10);
  display_window(c);
  struct Case {
    int z;
    const char* order;  // bottom to top after repos_wnd(a, ...)
  } cases[] = {{1, "bca"}, {0, "bca"}, {2, "abc"}, {-1, "abc"}, {1, "bca"}};
  for (const Case& cs : cases) {
    repos_wnd(a, 1, 0, cs.z);
    std::string order;
    for (WINDOW* w = twindow::stack().listhead; w != nullptr; w = w->_nx)
      order.push_back(w == a ? 'a' : w == b ? 'b' : 'c');
    EXPECT_EQ(order, cs.order) << "z " << cs.z;
    EXPECT_EQ(twindow::stack().listhead->_pv, nullptr);
    EXPECT_EQ(twindow::stack().listtail->_nx, nullptr);
    EXPECT_EQ(a->_wv, 1);
  }
  EXPECT_EQ(a->_wx, 15);
}

TEST_F(OverlapTest, ReposMovesTheImageAndKeepsTheCursorAndTitle) {
  set_title(a, " A ");
  set_border(a, 1);
  set_colors(a, ALL, 1, 7, 0);
  twindow::wprintf(a, "first\nsecond");
  // Hidden first so that _ws holds the window's own image. While the window is displayed, the
  // buffer holds the background instead.
  hide_window(a);
  std::vector<int> image(a->_ws, a->_ws + a->_ww * a->_wh);
  repos_wnd(a, -4, 20, 1);  // clamped: 8 rows fit from row 17
  EXPECT_EQ(a->_wx, 6);
  EXPECT_EQ(a->_wy, 17);
  // repos_wnd also displays a window that was hidden before the move.
  EXPECT_EQ(a->_wv, 1);
  EXPECT_EQ(window_cells(a), image);
  EXPECT_EQ(text_at(7, 18, 5), "first");
  EXPECT_STREQ(a->_tl, " A ");
  EXPECT_EQ(a->btype, 1);
  EXPECT_EQ(a->wcolor[NORMAL], 0x17);
  EXPECT_EQ(a->_cr, 6);
  EXPECT_EQ(a->_wsp, 1);
  // The next character follows "second" at column 6 of the second text row, which shows that the
  // saved cursor is in use and not merely copied.
  twindow::wprintf(a, "!");
  EXPECT_EQ(text_at(7, 19, 7), "second!");
  delete_window(a);
  delete_window(b);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(OverlapTest, ReposStopsAtTheScreenEdge) {
  WINDOW* w = establish_window(67, 0, 4, 10);  // right edge 3 columns from the screen's
  display_window(w);
  repos_wnd(w, 5, 0, 1);
  EXPECT_EQ(w->_wx, 70);
  // 70 + 2147483647 does not fit in a 32-bit int, so the offset has to be limited without forming
  // that sum. The window must end up at the edges like after any other large move.
  repos_wnd(w, 2147483647, -2147483647, 1);
  EXPECT_EQ(w->_wx, 70);
  EXPECT_EQ(w->_wy, 0);
}

// calloc leaves the outer links null, so the two fields form a complete list with f1 as head and
// f2 as tail. Once they are hung on a, the window owns them and the test must not free them
// itself.
TEST_F(OverlapTest, ReposCarriesTheFieldsWhichDeleteFrees) {
  auto* f1 = static_cast<FIELD*>(std::calloc(1, sizeof(FIELD)));
  auto* f2 = static_cast<FIELD*>(std::calloc(1, sizeof(FIELD)));
  f1->fnxt = f2;
  f2->fprv = f1;
  a->_fh = f1;
  a->_ft = f2;
  // The window must keep exactly these pointers. Fields freed or dropped during the move would be
  // released twice or never.
  repos_wnd(a, 2, 2, 0);
  EXPECT_EQ(a->_fh, f1);
  EXPECT_EQ(a->_ft, f2);
  delete_window(a);  // the sanitizers' leak check sees the fields freed
}

// ---------------------------------------------------------------------------------------
// Out of memory.

TEST_F(TwindowTest, EstablishWindowGivesNullWhenMemoryRunsOut) {
  const auto before = whole_screen();
  for (const int fail_at : {0, 1}) {  // the record, then the save buffer
    nothrow_allocations_before_failure = fail_at;
    EXPECT_EQ(establish_window(5, 5, 5, 20), nullptr) << "allocation " << fail_at;
    EXPECT_EQ(twindow::stack().listhead, nullptr);
    EXPECT_EQ(twindow::stack().listtail, nullptr);
  }
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(TwindowTest, ReposWithoutMemoryChangesNothing) {
  WINDOW* w = establish_window(5, 5, 5, 20);
  display_window(w);
  twindow::wprintf(w, "stays");
  const auto shown = whole_screen();
  for (const int fail_at : {0, 1}) {
    nothrow_allocations_before_failure = fail_at;
    repos_wnd(w, 10, 3, 1);
    EXPECT_EQ(whole_screen(), shown);
    EXPECT_EQ(w->_wx, 5);
    EXPECT_EQ(twindow::stack().listhead, w);
    EXPECT_EQ(twindow::stack().listtail, w);
  }
  nothrow_allocations_before_failure = -1;
  repos_wnd(w, 10, 3, 1);
  EXPECT_EQ(w->_wx, 15);
  EXPECT_EQ(text_at(16, 9, 5), "stays");
}

TEST_F(TwindowTest, ErrorMessageWithoutMemoryStillRings) {
  nothrow_allocations_before_failure = 0;
  error_message(" End of Buffer ");
  EXPECT_EQ(twindow::stack().ewnd, nullptr);
  EXPECT_EQ(pc::scripted::bells(), 1);
  clear_message();
}

// ---------------------------------------------------------------------------------------
// Output.

TEST_F(TwindowTest, TabsStopEveryFourColumns) {
  // A tab blanks cells up to the next column divisible by 4 and stops there: from 5 it blanks 5, 6
  // and 7 and leaves the cursor at 8. From 17 the next stop would be 20, but 17 is the last
  // interior column, so the cursor ends at 18, just past the text.
  struct Case {
    int from;
    int blanked_to;  // last interior column blanked
    int cr;
  } cases[] = {{0, 3, 4}, {4, 7, 8}, {5, 7, 8}, {3, 3, 4}, {17, 17, 18}};
  for (const Case& c : cases) {
    WINDOW* w = establish_window(0, 0, 4, 20);  // interior columns 0 to 17
    // Filled with '#' so that the cells a tab blanks can be told from those it leaves alone.
    for (int x = 1; x <= 18; ++x) displ(w, x, 1, '#', 15);
    wcursor(w, c.from, 0);
    wputchar(w, '\t');
    EXPECT_EQ(w->_cr, c.cr) << "from " << c.from;
    // From column 5 this gives 5 '#', 3 blanks and 10 '#', together the 18 interior columns.
    const std::string expected = std::string(static_cast<std::size_t>(c.from), '#') +
                                 std::string(static_cast<std::size_t>(c.blanked_to - c.from + 1), ' ') +
                                 std::string(static_cast<std::size_t>(17 - c.blanked_to), '#');
    EXPECT_EQ(interior_row(w, 1), expected) << "from " << c.from;
    delete_window(w);
  }
}

TEST_F(TwindowTest, TabsPastTheRightEdgeWriteNothing) {
  WINDOW* w = establish_window(0, 0, 4, 10);
  // The column comes to rest at 9, beyond the last interior column 7. If it went on growing by
  // four a tab, it would reach 160000 here.
  for (int i = 0; i < 40000; ++i) wputchar(w, '\t');
  EXPECT_EQ(w->_cr, 9);
  wputchar(w, 'x');
  EXPECT_EQ(interior_row(w, 1), "        ");
  EXPECT_EQ(pc::cell_character(dget(w, 9, 1)), 0xB3);
}

TEST_F(TwindowTest, NewlineScrollsOnlyOnTheLastInteriorRow) {
  WINDOW* w = establish_window(0, 0, 7, 12);  // interior rows 0 to 4
  display_window(w);
  // Four newlines bring the cursor from row 0 to row 4, the last one, without a scroll; "one" is
  // still in the first row.
  for (const char* line : {"one\n", "two\n", "three\n", "four\n"}) twindow::wprintf(w, "%s", line);
  EXPECT_EQ(w->_wsp, 4);
  EXPECT_EQ(interior_row(w, 1), "one       ");
  // The text goes into row 4 first, then its newline scrolls. The row number stays 4 while the
  // lines move up by one, which leaves "five" in the last row but one.
  twindow::wprintf(w, "five\n");
  EXPECT_EQ(w->_wsp, 4);
  EXPECT_EQ(w->_cr, 0);
  EXPECT_EQ(interior_row(w, 1), "two       ");
  EXPECT_EQ(interior_row(w, 4), "five      ");
  EXPECT_EQ(interior_row(w, 5), "          ");
}

TEST_F(TwindowTest, TwoLinesFitAWindowOfHeightFour) {
  WINDOW* w = establish_window(0, 0, 4, 30);
  // Height 4 leaves two text rows. The single newline moves from the first to the second and must
  // not scroll, or the question's first line would be lost.
  twindow::wprintf(w, " Erase text window\n Are you sure? (y/n)");
  EXPECT_EQ(interior_row(w, 1), " Erase text window          ");
  EXPECT_EQ(interior_row(w, 2), " Are you sure? (y/n)        ");
  EXPECT_EQ(w->_wsp, 1);
}

TEST_F(TwindowTest, CarriageReturnIsShownAndCharactersPastTheEdgeDropped) {
  WINDOW* w = establish_window(0, 0, 4, 8);  // interior columns 0 to 5
  // The carriage return takes up a cell like a letter, so the six columns hold "ab", the return
  // and "cde". The rest is dropped rather than wrapped, with the cursor left at 6, one past the
  // last column.
  twindow::wprintf(w, "ab\rcdefghij");
  EXPECT_EQ(window_row(w, 1, 1, 6), "ab\rcde");
  EXPECT_EQ(w->_cr, 6);
  EXPECT_EQ(pc::cell_character(dget(w, 7, 1)), 0xB3);
  wputchar(w, 'z');
  EXPECT_EQ(w->_cr, 6);
  EXPECT_EQ(pc::cell_character(dget(w, 7, 1)), 0xB3);
}

// The limit applies to the formatted text as a whole, newlines included. In the second call three
// lines use 75 characters, which leaves 24 for the rest, up to the letter n.
TEST_F(TwindowTest, WprintfFormatsAtMostNinetyNineCharacters) {
  const std::string line = std::string(24, 'x') + "\n";
  WINDOW* w = establish_window(0, 0, 10, 40);
  twindow::wprintf(w, "%s", (line + line + line + line).c_str());  // 100: the last newline is cut
  EXPECT_EQ(w->_wsp, 3);
  EXPECT_EQ(w->_cr, 24);
  WINDOW* v = establish_window(0, 0, 10, 40);
  twindow::wprintf(v, "%s%s", (line + line + line).c_str(), "0123456789abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(interior_row(v, 4), "0123456789abcdefghijklmn              ");
  EXPECT_EQ(v->_cr, 24);
}

// The range goes one past the interior on both axes: the window has text columns 0 to 17 and rows
// 0 to 3, yet 18 and 4 are taken. Those places lie on the frame, so the output calls have to check
// before they write.
TEST_F(TwindowTest, WcursorMovesBothCursorsWithinRange) {
  WINDOW* w = establish_window(10, 5, 6, 20);
  struct Case {
    int x, y;
    bool taken;
  } cases[] = {{0, 0, true},   {17, 3, true},  {18, 4, true}, {19, 4, false},
               {18, 5, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    // Both cursors start from known values, the screen's at (0, 0) and the window's at (7, 1), so
    // that a refused call can be seen to leave each of them alone.
    cursor(0, 0);
    w->_cr = 7;
    w->_wsp = 1;
    wcursor(w, c.x, c.y);
    int cx = 0, cy = 0;
    curr_cursor(&cx, &cy);
    EXPECT_EQ(w->_cr, c.taken ? c.x : 7) << c.x << "," << c.y;
    EXPECT_EQ(w->_wsp, c.taken ? c.y : 1) << c.x << "," << c.y;
    // The added 1 steps over the frame: text column 17 of a window at column 10 is screen column
    // 28.
    EXPECT_EQ(cx, c.taken ? 10 + c.x + 1 : 0) << c.x << "," << c.y;
    EXPECT_EQ(cy, c.taken ? 5 + c.y + 1 : 0) << c.x << "," << c.y;
  }
}

TEST_F(TwindowTest, OutputNeverWritesOnTheFrame) {
  WINDOW* w = establish_window(10, 5, 6, 20);
  display_window(w);
  const auto framed = whole_screen();
  wcursor(w, 0, 4);  // the row of the bottom frame
  twindow::wprintf(w, "abc\tdef");
  EXPECT_EQ(whole_screen(), framed);
  WINDOW* flat = establish_window(40, 5, 2, 2);  // a frame with no interior
  display_window(flat);
  const auto tiny = whole_screen();
  // With no row and no column inside the frame, printing, tabs, newlines, scrolling and
  // highlighting all have to find that there is nothing to write.
  twindow::wprintf(flat, "x\ty\nz");
  scroll(flat, key::UP);
  scroll(flat, key::DOWN);
  clear_window(flat);
  // Row 1 is the bottom frame of a window two rows high, so acline must not colour it.
  flat->_sp = 1;
  acline(flat, 0x70);
  EXPECT_EQ(whole_screen(), tiny);
}

TEST_F(TwindowTest, DisplAndDgetIgnoreCellsOutsideTheWindow) {
  WINDOW* w = establish_window(10, 5, 6, 20);
  display_window(w);
  const auto shown = whole_screen();
  // Columns 0 to 19 and rows 0 to 5 exist, so 20 and 6 are the first values outside. dget answers
  // 0 for them.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {20, 0}, {0, 6}, {1000, 1000}}) {
    displ(w, x, y, 'X', 0x4F);
    EXPECT_EQ(dget(w, x, y), 0);
  }
  // Here null does not stand for the top window, unlike in the calls that print or set colours: w
  // is on top and must stay unchanged.
  displ(nullptr, 1, 1, 'X', 0x4F);
  EXPECT_EQ(whole_screen(), shown);
}

// ---------------------------------------------------------------------------------------
// Scrolling.

// Fills the interior with distinct cells, several attributes among them.
void fill_interior(WINDOW* w) {
  // Characters run from 'A' to 'r' and attributes from 0x10 to 0x14. Neighbours in a row or a
  // column differ, so a shift in the wrong direction or by the wrong amount shows up.
  for (int y = 1; y <= w->_wh - 2; ++y)
    for (int x = 1; x <= w->_ww - 2; ++x) displ(w, x, y, 'A' + (x * 7 + y) % 50, 0x10 + (x + y) % 5);
}

TEST_F(TwindowTest, FastAndCellScrollGiveTheSameWindow) {
  for (const int dir : {key::UP, key::DOWN}) {
    // Height 3 has a single text row, which a scroll only blanks; 25 fills the screen from top to
    // bottom.
    for (const int height : {3, 4, 8, 25}) {
      // The fast form: the top-most displayed window.
      WINDOW* fast = establish_window(3, 0, height, 30);
      // 0x1E does not occur among the attributes of fill_interior, so the comparison also shows
      // that both forms blank the freed row in the window's normal colour.
      set_colors(fast, NORMAL, 1, 14, 0);
      display_window(fast);
      fill_interior(fast);
      scroll(fast, dir);
      const std::vector<int> by_bios = window_cells(fast);
      // The cell form: the same window with another one after it in the list.
      WINDOW* slow = establish_window(3, 0, height, 30);
      set_colors(slow, NORMAL, 1, 14, 0);
      display_window(slow);
      fill_interior(slow);
      WINDOW* above = establish_window(60, 20, 3, 10);
      scroll(slow, dir);
      EXPECT_EQ(window_cells(slow), by_bios) << "dir " << dir << ", height " << height;
      // And a hidden one, where only the save buffer changes.
      hide_window(slow);
      const auto screen = whole_screen();
      // Filled anew because the window has already been scrolled once; the hidden scroll has to
      // start from the same cells as the other two.
      fill_interior(slow);
      scroll(slow, dir);
      EXPECT_EQ(window_cells(slow), by_bios) << "hidden, dir " << dir << ", height " << height;
      EXPECT_EQ(whole_screen(), screen);
      delete_window(above);
      delete_window(slow);
      delete_window(fast);
    }
  }
}

TEST_F(TwindowTest, ScrollMovesTheTextAndBlanksTheFreedRow) {
  WINDOW* w = establish_window(0, 0, 5, 6);
  display_window(w);
  twindow::wprintf(w, "1111\n2222\n3333");
  scroll(w, key::UP);
  EXPECT_EQ(interior_row(w, 1), "2222");
  EXPECT_EQ(interior_row(w, 2), "3333");
  EXPECT_EQ(interior_row(w, 3), "    ");
  scroll(w, key::DOWN);
  // After the first scroll down the rows are blank, "2222", "3333"; this one pushes "3333" out at
  // the bottom, and it does not come back.
  scroll(w, key::DOWN);
  EXPECT_EQ(interior_row(w, 1), "    ");
  EXPECT_EQ(interior_row(w, 2), "    ");
  EXPECT_EQ(interior_row(w, 3), "2222");
  // The cursor stays where printing left it, behind the third line, whatever moves beneath it.
  EXPECT_EQ(w->_wsp, 2);
  EXPECT_EQ(w->_cr, 4);
  EXPECT_EQ(char_at(0, 4), 0xC0);
}

// ---------------------------------------------------------------------------------------
// Selection.

class SelectionTest : public TwindowTest {
 protected:
  void SetUp() override {
    TwindowTest::SetUp();
    menu = establish_window(30, 10, 5, 12);
    set_colors(menu, ALL, 1, 7, 0);
    // Set after ALL, which would otherwise overwrite the accent. Text is then 0x17 and the
    // highlight 0x70, which is what lit_row looks for.
    set_colors(menu, ACCENT, 7, 0, 0);
    display_window(menu);
    twindow::wprintf(menu, " Edit\n Add\n Quit");
  }

  // Runs get_selection over `keys`, noting which interior row was lit at each key read.
  int select(int start, const char* selecting, const std::vector<pc::Keystroke>& keys) {
    std::size_t next = 0;
    lit.clear();
    // The source is called once for each key read, so the highlight is noted before the key takes
    // effect. A selection that ends on the last key leaves one entry in lit for each key.
    pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
      lit.push_back(lit_row());
      if (next == keys.size()) return std::nullopt;
      return keys[next++];
    });
    const int result = get_selection(menu, start, selecting);
    // The source refers to locals of this call, so it must be removed before they go out of scope.
    pc::scripted::set_key_source(nullptr);
    return result;
  }

  // Gives the lowest of the three text rows with a cell in 0x70, or 0 when none is lit. It looks
  // at all ten columns, so a highlight removed only in part is still found.
  int lit_row() const {
    int row = 0;
    for (int y = 1; y <= 3; ++y)
      for (int x = 1; x <= 10; ++x)
        if (attr_at(30 + x, 10 + y) == 0x70) row = y;
    return row;
  }

  static pc::Keystroke up() { return key::keystroke_of(key::UP); }
  static pc::Keystroke down() { return key::keystroke_of(key::DOWN); }
  // The second member is 0 for a typed character; the keys without a character are built by
  // keystroke_of instead.
  static pc::Keystroke ch(char c) { return {static_cast<std::uint8_t>(c), 0}; }

  WINDOW* menu = nullptr;
  std::vector<int> lit;
};

TEST_F(SelectionTest, ArrowsWrapAround) {
  // Enter (13) returns the lit row and Esc (27) returns 0, while Left and Right end the selection
  // with their own key code. The first entry of lit is the starting row, so {up, Enter} from row 1
  // gives {1, 3}.
  struct Case {
    int start;
    std::vector<pc::Keystroke> keys;
    int result;
    std::vector<int> lit;
  } cases[] = {
      {1, {up(), ch(13)}, 3, {1, 3}},
      {3, {down(), ch(13)}, 1, {3, 1}},
      {1, {down(), down(), ch(13)}, 3, {1, 2, 3}},
      {2, {up(), up(), up(), ch(13)}, 2, {2, 1, 3, 2}},
      {1, {ch(27)}, 0, {1}},
      {2, {key::keystroke_of(key::LEFT)}, key::LEFT, {2}},
      {2, {key::keystroke_of(key::RIGHT)}, key::RIGHT, {2}},
      {1, {ch('x'), key::keystroke_of(key::F1), ch(13)}, 1, {1, 1, 1}},  // other keys are ignored
  };
  for (const Case& c : cases) {
    EXPECT_EQ(select(c.start, nullptr, c.keys), c.result);
    EXPECT_EQ(lit, c.lit);
    EXPECT_EQ(lit_row(), 0) << "a highlight was left behind";
  }
}

TEST_F(SelectionTest, SelectingCharactersInEitherCase) {
  // The place of the character in the string is the row returned, counted from 1: 'a' is second in
  // "EAQ", so the result is 2 without Enter and regardless of the lit row. When a letter occurs
  // twice, as in "EAE", the first one counts.
  struct Case {
    const char* selecting;
    char key;
    int result;
  } cases[] = {{"EAQ", 'a', 2}, {"EAQ", 'A', 2}, {"eaq", 'Q', 3}, {"EAQ", 'e', 1}, {"EAE", 'e', 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(select(2, c.selecting, {ch(c.key)}), c.result) << c.selecting << " " << c.key;
    EXPECT_EQ(lit_row(), 0);
  }
  // A character not in the string is ignored, and the arrows and Enter go on working beside the
  // selecting characters.
  EXPECT_EQ(select(1, "EAQ", {ch('z'), down(), ch(13)}), 2);
}

// Typed characters whose codes are those of Up (200 "╚"), Down (208 "╨"), Left (203 "╦"),
// Right (205 "═") and F1 (187 "╗") neither move the bar nor end the selection.
TEST_F(SelectionTest, TypedCharactersAreNoCommands) {
  static int helped = 0;
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = [] { ++helped; };
  std::vector<pc::Keystroke> keys;
  for (const std::uint8_t c : {200, 208, 203, 205, 187, 132, 160}) keys.push_back({c, 0});
  keys.push_back(pc::kForeignCharacter);
  keys.push_back(ch(13));
  EXPECT_EQ(select(2, "EAQ", keys), 2);
  EXPECT_EQ(lit, std::vector<int>(keys.size(), 2));
  EXPECT_EQ(helped, 0);
  ibmpc::state().helpkey = 0;
  ibmpc::state().helpfunc = nullptr;
  // A typed "ä" (132) selects an "ä" among the selecting characters; Ctrl+PgUp (132) does not.
  EXPECT_EQ(select(1, "E\x84Q", {key::keystroke_of(key::CTRL_PGUP), {132, 0}}), 2);
  EXPECT_EQ(lit, (std::vector<int>{1, 1}));
}

TEST_F(SelectionTest, HelpRunsInsideTheKeyRead) {
  static WINDOW* seen = nullptr;
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = [] { seen = twindow::stack().listtail; };
  EXPECT_EQ(select(1, nullptr, {key::keystroke_of(key::F1), down(), ch(13)}), 2);
  EXPECT_EQ(seen, menu);
  ibmpc::state().helpkey = 0;
  ibmpc::state().helpfunc = nullptr;
}

// ---------------------------------------------------------------------------------------
// Error messages.

TEST_F(TwindowTest, ErrorMessageWindowSizeAndPlace) {
  struct Case {
    std::string message;
    int x, width;
  } cases[] = {
      {" End of Buffer ", 50, 17},    {std::string(35, 'm'), 43, 37}, {"ab", 50, 10}, {"", 50, 10},
      {std::string(120, 'l'), 0, 80},
  };
  for (const Case& c : cases) {
    const auto bells = pc::scripted::bells();
    error_message(c.message.c_str());
    ASSERT_NE(twindow::stack().ewnd, nullptr);
    EXPECT_EQ(twindow::stack().ewnd->_wx, c.x) << c.message.size();
    EXPECT_EQ(twindow::stack().ewnd->_wy, 22);
    EXPECT_EQ(twindow::stack().ewnd->_wh, 3);
    EXPECT_EQ(twindow::stack().ewnd->_ww, c.width) << c.message.size();
    EXPECT_EQ(pc::scripted::bells(), bells + 1);
    EXPECT_EQ(attr_at(c.x + 1, 23), 0x4E);
    EXPECT_EQ(attr_at(c.x, 22), 0x4E);
    const std::size_t shown = std::min<std::size_t>(c.message.size(), 78);
    EXPECT_EQ(text_at(c.x + 1, 23, static_cast<int>(shown)), c.message.substr(0, shown));
    clear_message();
    EXPECT_EQ(twindow::stack().ewnd, nullptr);
  }
}

TEST_F(TwindowTest, ErrorMessageTitleIsCentredAndPercentShownAsItStands) {
  const auto before = whole_screen();
  error_message(" End of Buffer ");
  // The window has 15 columns between its corners, from 51 on. The title takes 8 of the 15, so 3
  // line characters come before it and it starts at 54.
  EXPECT_EQ(text_at(54, 22, 8), " ERROR! ");
  EXPECT_EQ(char_at(53, 22), 0xC4);
  EXPECT_EQ(char_at(62, 22), 0xC4);
  EXPECT_EQ(char_at(50, 22), 0xDA);
  clear_message();
  EXPECT_EQ(whole_screen(), before);
  // The message must be printed as text and not used as a format: %s and %n would otherwise look
  // for arguments that were not passed.
  error_message("100% %s %n full");
  EXPECT_EQ(text_at(51, 23, 15), "100% %s %n full");
  clear_message();
}

TEST_F(TwindowTest, SecondMessageBeforeClearLeavesTheFirst) {
  const auto before = whole_screen();
  error_message(" First message here ");
  WINDOW* first = twindow::stack().ewnd;
  error_message(" Two ");
  EXPECT_NE(twindow::stack().ewnd, first);
  clear_message();
  EXPECT_EQ(twindow::stack().ewnd, nullptr);
  EXPECT_EQ(twindow::stack().listtail, first);
  EXPECT_EQ(text_at(first->_wx + 1, 23, 20), " First message here ");
  clear_message();  // nothing left to remove
  EXPECT_EQ(twindow::stack().listtail, first);
  delete_window(first);
  EXPECT_EQ(whole_screen(), before);
}

TEST_F(TwindowTest, DeletingTheMessageWindowForgetsIt) {
  error_message(" gone ");
  close_all();
  EXPECT_EQ(twindow::stack().ewnd, nullptr);
  WINDOW* w = establish_window(50, 22, 3, 10);
  clear_message();
  EXPECT_EQ(twindow::stack().listtail, w);
}

TEST_F(TwindowTest, CloseAllDeletesEveryWindowFromTheTop) {
  const auto before = whole_screen();
  for (int i = 0; i < 4; ++i) {
    WINDOW* w = establish_window(i * 6, i * 3, 8, 20);
    display_window(w);
    twindow::wprintf(w, "window %d", i);
  }
  close_all();
  EXPECT_EQ(twindow::stack().listhead, nullptr);
  EXPECT_EQ(twindow::stack().listtail, nullptr);
  EXPECT_EQ(whole_screen(), before);
}

}  // namespace
