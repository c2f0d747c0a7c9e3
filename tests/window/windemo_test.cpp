// SPDX-License-Identifier: MIT
// The window library on a real terminal: windemo in an 80 x 25 tmux pane. The verse window
// of the quiz and a second window overlapping it are opened over a coloured console
// screen, hidden, shown and deleted; the pane is read back with its colours after each step.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"

namespace {

using tmuxtest::Cell;
using tmuxtest::Grid;
using tmuxtest::pc_attribute;
using tmuxtest::repeated;
using tmuxtest::text_at;

// What the PC shows in a cell: the glyph in its PC colours, however the terminal came to
// write them (a default colour or its number).
// The same glyph in the same colours; for a blank, on the same background (its foreground
// does not show).
bool same_look(const Cell& a, const Cell& b) {
  if (a.glyph != b.glyph) return false;
  if (a.glyph == " ") return tmuxtest::pc_background(a) == tmuxtest::pc_background(b);
  return pc_attribute(a) == pc_attribute(b);
}

int attribute(const Grid& g, int column, int row) { return pc_attribute(tmuxtest::cell_at(g, column, row)); }

// Where two captures differ first, or "" when they are the same.
std::string first_difference(const Grid& seen, const Grid& expected) {
  if (seen.size() != expected.size()) return "the captures have different heights";
  for (std::size_t y = 0; y < seen.size(); ++y)
    for (std::size_t x = 0; x < seen[y].size() && x < expected[y].size(); ++x) {
      const Cell& a = seen[y][x];
      const Cell& b = expected[y][x];
      if (same_look(a, b)) continue;
      std::ostringstream out;
      out << "column " << x << ", row " << y << ": \"" << a.glyph << "\" in " << std::hex << pc_attribute(a)
          << ", expected \"" << b.glyph << "\" in " << pc_attribute(b);
      return out.str();
    }
  return "";
}

struct Rect {
  int left, top, width, height;
  bool contains(int x, int y) const { return x >= left && x < left + width && y >= top && y < top + height; }
};
constexpr Rect kVerse{9, 4, 62, 7};
constexpr Rect kSecond{50, 8, 24, 8};

class WindemoTest : public ::testing::Test {
 protected:
  WindemoTest() : session_(WINDEMO_PATH, scratchtest::make_dir("windemo")) {}

  Grid grid() { return tmuxtest::parse_capture(session_.screen_with_escapes(), 80); }

  // Polls until the pane shows `expected` (the terminal may still be drawing); the last
  // capture either way.
  Grid settle_on(const Grid& expected) {
    Grid g;
    tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
      g = grid();
      return first_difference(g, expected).empty();
    });
    return g;
  }

  void step(const std::string& shows, bool appears) {
    session_.send_keys({"Space"});
    ASSERT_TRUE(appears ? session_.wait_for(shows) : session_.wait_gone(shows)) << shows;
  }

  // Every cell outside the rectangles is as on the console screen.
  static void expect_console_outside(const Grid& g, const Grid& console, const std::vector<Rect>& covered) {
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        bool inside = false;
        for (const Rect& r : covered) inside = inside || r.contains(x, y);
        const Cell& seen = g[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        const Cell& under = console[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
        if (!inside && !same_look(seen, under)) {
          ADD_FAILURE() << "column " << x << ", row " << y << ": \"" << seen.glyph << "\", expected \"" << under.glyph
                        << "\" in the console's colours";
          return;
        }
      }
  }

  tmuxtest::Session session_;
};

TEST_F(WindemoTest, WindowsShowFramedTitledInColourAndLeaveTheScreenAsItWas) {
  ASSERT_TRUE(session_.wait_for("console row 25"));
  const Grid console = settle_on(grid());
  ASSERT_EQ(console.size(), 25u);
  ASSERT_EQ(text_at(console, 0, 24, 14), "console row 25");

  // The verse window: border type 3, its title centred, 0x78 everywhere.
  step("View Talvorine", true);
  const Grid verse = settle_on(grid());
  EXPECT_EQ(text_at(verse, 9, 4, 62), "╒" + repeated("═", 21) + "  View Talvorine  " + repeated("═", 21) + "╕");
  for (int y = 5; y <= 9; ++y) {
    EXPECT_EQ(text_at(verse, 9, y, 1), "│") << "row " << y;
    EXPECT_EQ(text_at(verse, 70, y, 1), "│") << "row " << y;
  }
  EXPECT_EQ(text_at(verse, 9, 10, 62), "╘" + repeated("═", 60) + "╛");
  EXPECT_EQ(text_at(verse, 10, 5, 29), "The verse window of the quiz,");
  for (int y = kVerse.top; y < kVerse.top + kVerse.height; ++y)
    for (int x = kVerse.left; x < kVerse.left + kVerse.width; ++x)
      ASSERT_EQ(attribute(verse, x, y), 0x78) << "column " << x << ", row " << y;
  expect_console_outside(verse, console, {kVerse});

  // The second window, double-framed, over the verse window's right end.
  step(" Second ", true);
  const Grid both = settle_on(grid());
  EXPECT_EQ(text_at(both, 50, 8, 24), "╔" + repeated("═", 7) + " Second " + repeated("═", 7) + "╗");
  EXPECT_EQ(text_at(both, 50, 9, 1), "║");
  EXPECT_EQ(text_at(both, 73, 12, 1), "║");
  EXPECT_EQ(text_at(both, 50, 15, 24), "╚" + repeated("═", 22) + "╝");
  EXPECT_EQ(text_at(both, 51, 10, 18), "window's right end");
  for (int y = kSecond.top; y < kSecond.top + kSecond.height; ++y)
    for (int x = kSecond.left; x < kSecond.left + kSecond.width; ++x)
      ASSERT_EQ(attribute(both, x, y), 0x1E) << "column " << x << ", row " << y;
  EXPECT_EQ(text_at(both, 9, 10, 41), "╘" + repeated("═", 40));  // the verse window's uncovered part
  expect_console_outside(both, console, {kVerse, kSecond});

  // Hiding the second window gives back the verse window whole; showing it again covers it.
  session_.send_keys({"Space"});
  EXPECT_EQ(first_difference(settle_on(verse), verse), "");
  session_.send_keys({"Space"});
  EXPECT_EQ(first_difference(settle_on(both), both), "");

  // Deleting the verse window under the second one restores the console around it.
  step("View Talvorine", false);
  const Grid second_only = settle_on(grid());
  for (int y = kSecond.top; y < kSecond.top + kSecond.height; ++y)
    EXPECT_EQ(text_at(second_only, 50, y, 24), text_at(both, 50, y, 24)) << "row " << y;
  expect_console_outside(second_only, console, {kSecond});

  // And deleting the second one leaves the console screen exactly as it was.
  step("Second", false);
  EXPECT_EQ(first_difference(settle_on(console), console), "");

  session_.send_text("q");
  EXPECT_EQ(session_.wait_exit(), 0);
}

}  // namespace
