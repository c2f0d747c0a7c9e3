// The window library on a real terminal: windemo in an 80 x 25 tmux pane. The verse window
// of the quiz and a second window overlapping it are opened over a coloured console
// screen, hidden, shown and deleted; the pane is read back with its colours after each step.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/tmux_session.h"

namespace {

// One cell of the pane: its glyph (UTF-8) and the PC attribute its colours stand for.
struct Cell {
  std::string glyph;
  int attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
using Grid = std::vector<std::vector<Cell>>;

// Terminal colour order to PC order; the table is its own inverse.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Colours {
  int fg = 7, bg = 0;  // PC colours; the pane's defaults are grey on black
  bool bold = false, reverse = false;
  int attribute() const {
    const int f = fg < 8 && bold ? fg + 8 : fg;
    return reverse ? f * 16 + bg : bg * 16 + f;
  }
};

int pc_colour(int ansi) { return kAnsiToPc[ansi & 7] | (ansi & 8); }

void apply_sgr(const std::string& parameters, Colours& c) {
  std::vector<int> codes;
  std::istringstream in(parameters);
  for (std::string part; std::getline(in, part, ';');) codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int n = codes[i];
    if (n == 0) c = Colours{};
    else if (n == 1) c.bold = true;
    else if (n == 22) c.bold = false;
    else if (n == 7) c.reverse = true;
    else if (n == 27) c.reverse = false;
    else if (n >= 30 && n <= 37) c.fg = pc_colour(n - 30);
    else if (n >= 90 && n <= 97) c.fg = pc_colour(n - 90 + 8);
    else if (n == 39) c.fg = 7;
    else if (n >= 40 && n <= 47) c.bg = pc_colour(n - 40);
    else if (n >= 100 && n <= 107) c.bg = pc_colour(n - 100 + 8);
    else if (n == 49) c.bg = 0;
    else if ((n == 38 || n == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      const int colour = codes[i + 2] < 16 ? pc_colour(codes[i + 2]) : codes[i + 2];
      (n == 38 ? c.fg : c.bg) = colour;
      i += 2;
    }
  }
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// capture-pane -e rows as cells; the colours carry from one row to the next.
Grid parse(const std::vector<std::string>& rows) {
  Grid grid;
  Colours colours;
  for (const std::string& line : rows) {
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = line.find_first_of("@ABCDEFGHJKSTfhlmsu", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), colours);
        i = end + 1;
        continue;
      }
      const std::size_t n = utf8_length(static_cast<unsigned char>(line[i]));
      cells.push_back({line.substr(i, n), colours.attribute()});
      i += n;
    }
    while (cells.size() < 80) cells.push_back({" ", colours.attribute()});
    grid.push_back(cells);
  }
  return grid;
}

std::string glyphs(const Grid& g, int column, int row, int count) {
  std::string s;
  for (int x = column; x < column + count; ++x) s += g[static_cast<std::size_t>(row)][static_cast<std::size_t>(x)].glyph;
  return s;
}

int attribute(const Grid& g, int column, int row) {
  return g[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].attribute;
}

std::string repeat(const std::string& glyph, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// Where two captures differ first, or "" when they are the same.
std::string first_difference(const Grid& seen, const Grid& expected) {
  if (seen.size() != expected.size()) return "the captures have different heights";
  for (std::size_t y = 0; y < seen.size(); ++y)
    for (std::size_t x = 0; x < seen[y].size() && x < expected[y].size(); ++x) {
      const Cell& a = seen[y][x];
      const Cell& b = expected[y][x];
      if (a == b) continue;
      std::ostringstream out;
      out << "column " << x << ", row " << y << ": \"" << a.glyph << "\" in " << std::hex << a.attribute
          << ", expected \"" << b.glyph << "\" in " << b.attribute;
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
  WindemoTest() : session_(WINDEMO_PATH, tmuxtest::make_temp_dir("windemo")) {}

  Grid grid() { return parse(session_.screen_with_escapes()); }

  // Polls until the pane shows `expected` (the terminal may still be drawing); the last
  // capture either way.
  Grid settle_on(const Grid& expected) {
    Grid g = grid();
    for (int i = 0; i < 250 && g != expected; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      g = grid();
    }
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
        if (!inside && !(seen == under)) {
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
  ASSERT_EQ(glyphs(console, 0, 24, 14), "console row 25");

  // The verse window: border type 3, its title centred, 0x78 everywhere.
  step("View Talvorine", true);
  const Grid verse = settle_on(grid());
  EXPECT_EQ(glyphs(verse, 9, 4, 62), "╒" + repeat("═", 21) + "  View Talvorine  " + repeat("═", 21) + "╕");
  for (int y = 5; y <= 9; ++y) {
    EXPECT_EQ(glyphs(verse, 9, y, 1), "│") << "row " << y;
    EXPECT_EQ(glyphs(verse, 70, y, 1), "│") << "row " << y;
  }
  EXPECT_EQ(glyphs(verse, 9, 10, 62), "╘" + repeat("═", 60) + "╛");
  EXPECT_EQ(glyphs(verse, 10, 5, 29), "The verse window of the quiz,");
  for (int y = kVerse.top; y < kVerse.top + kVerse.height; ++y)
    for (int x = kVerse.left; x < kVerse.left + kVerse.width; ++x)
      ASSERT_EQ(attribute(verse, x, y), 0x78) << "column " << x << ", row " << y;
  expect_console_outside(verse, console, {kVerse});

  // The second window, double-framed, over the verse window's right end.
  step(" Second ", true);
  const Grid both = settle_on(grid());
  EXPECT_EQ(glyphs(both, 50, 8, 24), "╔" + repeat("═", 7) + " Second " + repeat("═", 7) + "╗");
  EXPECT_EQ(glyphs(both, 50, 9, 1), "║");
  EXPECT_EQ(glyphs(both, 73, 12, 1), "║");
  EXPECT_EQ(glyphs(both, 50, 15, 24), "╚" + repeat("═", 22) + "╝");
  EXPECT_EQ(glyphs(both, 51, 10, 18), "window's right end");
  for (int y = kSecond.top; y < kSecond.top + kSecond.height; ++y)
    for (int x = kSecond.left; x < kSecond.left + kSecond.width; ++x)
      ASSERT_EQ(attribute(both, x, y), 0x1E) << "column " << x << ", row " << y;
  EXPECT_EQ(glyphs(both, 9, 10, 41), "╘" + repeat("═", 40));  // the verse window's uncovered part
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
    EXPECT_EQ(glyphs(second_only, 50, y, 24), glyphs(both, 50, y, 24)) << "row " << y;
  expect_console_outside(second_only, console, {kSecond});

  // And deleting the second one leaves the console screen exactly as it was.
  step("Second", false);
  EXPECT_EQ(first_difference(settle_on(console), console), "");

  session_.send_text("q");
  EXPECT_EQ(session_.wait_exit(), 0);
}

}  // namespace
