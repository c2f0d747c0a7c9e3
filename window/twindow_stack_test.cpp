// SPDX-License-Identifier: MIT
// The stacking invariant under random sequences of window operations.
//
// The test keeps its own image of every window and applies each operation to it, then
// compares the screen with a painter's model (the base screen, then each displayed
// window's image, bottom to top), each hidden window's save buffer with its image, and
// each displayed window's save buffer with what lies beneath it in the model.
// TWINDOW_SEED=<n> replays one sequence; a failure names the seed and the step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace {

using Cells = std::vector<std::uint16_t>;

// Both values are narrowed to a byte, so a plain int or a negative char can be passed and still
// fills just its own half of the cell.
std::uint16_t word(int ch, int at) {
  return pc::make_cell(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(at));
}

// Indexed by border type like wcs, but written out again here, so that a wrong entry in the
// library's table shows up as a screen difference. In code page 437 type 0 is single lines, 1
// double, 2 double sides, 3 double top and bottom, and 4 single with tees as upper corners.
struct Border {
  int nw, ne, se, sw, side, line;
};
constexpr Border kBorders[5] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4}, {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD}, {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD}, {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},
};

// Null and empty must both leave a bare top line. The last title has 41 characters and the widest
// window an interior of 38, so it is cut in every window.
const char* const kTitles[] = {"", nullptr, " A ", "  View Talvorine  ", "a title far longer than most windows here"};

// What the test knows of one window, kept apart from the library's record.
struct Model {
  WINDOW* handle = nullptr;
  int x = 0, y = 0, w = 0, h = 0;
  // w * h cells, row by row with the frame included, the same layout as _ws, which lets matches
  // compare the two directly.
  Cells image;
  bool shown = false;
  // Output cursor, counted from 0 inside the frame. It may stand one past the last column or row
  // (wcursor allows that), and a tab can push cr to iw() + 1.
  int cr = 0, row = 0;
  int colour[4] = {15, 15, 0x70, 15};
  // The normal attribute that recolour last applied; it tells normal cells from accented ones.
  int pn = 15;
  int btype = 0;
  const char* title = "";

  std::uint16_t& at(int cx, int cy) { return image[static_cast<std::size_t>(cy * w + cx)]; }
  int iw() const { return w - 2; }
  int ih() const { return h - 2; }

  // The order matters: sides overwrite the ends of the lines, the title overwrites the top line,
  // and the corners go last. A window of 2 x 2 is nothing but corners.
  void frame() {
    const Border& b = kBorders[btype];
    const int bc = colour[0];
    for (int cx = 0; cx < w; ++cx) at(cx, 0) = at(cx, h - 1) = word(b.line, bc);
    for (int cy = 0; cy < h; ++cy) at(0, cy) = at(w - 1, cy) = word(b.side, bc);
    if (title != nullptr) {
      const int n = static_cast<int>(std::strlen(title));
      // Centred with the odd cell on the right: an interior of 10 and a title of 3 give 1 + 7 / 2
      // = 4, columns 4 to 6. A title that is too long starts at column 1 and is cut at the last
      // interior column.
      const int start = 1 + (n > iw() ? 0 : (iw() - n) / 2);
      for (int i = 0; i < n && start + i <= iw(); ++i) at(start + i, 0) = word(title[i], colour[1]);
    }
    at(0, 0) = word(b.nw, bc);
    at(w - 1, 0) = word(b.ne, bc);
    at(w - 1, h - 1) = word(b.se, bc);
    at(0, h - 1) = word(b.sw, bc);
  }

  // Cells keep their character, but just two attributes survive: what matched pn becomes the new
  // normal, everything else the accent. With pn 15 and a new normal of 31, a cell of 15 turns 31,
  // and one written by displ with 0x4E turns 0x70 under the default accent. pn changes after the
  // loop because the loop still compares with the old value.
  void recolour() {
    for (int cy = 1; cy <= ih(); ++cy)
      for (int cx = 1; cx <= iw(); ++cx) {
        std::uint16_t& c = at(cx, cy);
        c = word(pc::cell_character(c), pc::cell_attribute(c) == (pn & 0xFF) ? colour[3] : colour[2]);
      }
    frame();
    pn = colour[3];
  }

  void blank_row(int cy) {
    for (int cx = 1; cx <= iw(); ++cx) at(cx, cy) = word(' ', colour[3]);
  }

  void scroll(bool up) {
    // Without this test a window of height 2 would have a frame row blanked, as blank_row(ih()) is
    // then row 0 and blank_row(1) the bottom row.
    if (iw() <= 0 || ih() <= 0) return;
    if (up) {
      // Copies run towards the source row, here downwards and below upwards, so that no row is
      // overwritten before it has been read.
      for (int cy = 1; cy < ih(); ++cy)
        for (int cx = 1; cx <= iw(); ++cx) at(cx, cy) = at(cx, cy + 1);
      blank_row(ih());
    } else {
      for (int cy = ih(); cy > 1; --cy)
        for (int cx = 1; cx <= iw(); ++cx) at(cx, cy) = at(cx, cy - 1);
      blank_row(1);
    }
  }

  void put_cell(int ch) {
    if (cr < iw() && row < ih()) at(cr + 1, row + 1) = word(ch, colour[3]);
  }

  // Text does not wrap: characters past the right edge are dropped until a newline. Codes other
  // than tab and newline are drawn as cells, control codes included.
  void put(int c) {
    if (c == '\t') {
      // At least one blank, then on to the next multiple of 4 or the edge: from column 5 it fills
      // 5, 6 and 7 and stops at 8. At the edge cr still grows by one, which the clamp below limits
      // to iw() + 1.
      do {
        put_cell(' ');
        ++cr;
      } while (cr % 4 != 0 && cr < iw());
      cr = std::min(cr, iw() + 1);
    } else if (c == '\n') {
      // On the last row the text scrolls and the cursor row stays, also when wcursor has put it
      // one row below the interior.
      if (row >= ih() - 1)
        scroll(true);
      else
        ++row;
      cr = 0;
    } else if (cr < iw()) {
      put_cell(c);
      ++cr;
    }
  }
};

class StackRun {
 public:
  // The base screen pairs 90 characters with 7 attributes, so its pattern repeats after 630 cells
  // and a cell restored to a wrong nearby place is noticed.
  explicit StackRun(unsigned seed) : seed_(seed), rng_(seed) {
    pc::scripted::install();
    base_.resize(pc::kCells);
    for (int i = 0; i < pc::kCells; ++i) {
      base_[static_cast<std::size_t>(i)] = word('!' + i % 90, 1 + i % 7 * 17);
      pc::set_cell(i % pc::kColumns, i / pc::kColumns, base_[static_cast<std::size_t>(i)]);
    }
  }

  // The window list is global, so windows left by a run that stopped early would otherwise upset
  // the next run, whose model starts empty.
  ~StackRun() { close_all(); }

  // Runs `steps` random operations; false at the first difference from the model.
  bool run(int steps) {
    for (step_ = 0; step_ < steps; ++step_) {
      const std::string op = random_operation();
      if (!matches(op)) return false;
    }
    // Deleting in random order takes windows from the middle of the stack too, so the cells they
    // covered must come back right.
    while (!windows_.empty()) {
      const std::size_t i = pick(windows_.size());
      delete_window(windows_[i].handle);
      windows_.erase(windows_.begin() + static_cast<long>(i));
      if (!matches("final delete")) return false;
    }
    return screen() == base_ || fail("final screen", "the screen is not the one before the first window");
  }

 private:
  // Both bounds are included. The standard leaves the distribution's algorithm to the library, so
  // a seed replays the same sequence only with the same standard library.
  int roll(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  // n must not be 0; callers make sure there is a window to pick.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(roll(0, static_cast<int>(n) - 1)); }

  // The window an operation works on, and the handle passed: sometimes null for the top.
  Model& target(WINDOW*& handle) {
    // One time in ten. The top is the last in the list whether displayed or hidden, hence back()
    // without a look at shown.
    if (roll(0, 9) == 0) {
      handle = nullptr;
      return windows_.back();
    }
    Model& m = windows_[pick(windows_.size())];
    handle = m.handle;
    return m;
  }

  std::string random_operation() {
    // Creates when there is nothing to work on, which target and pick rely on, and otherwise now
    // and then up to five windows.
    if (windows_.empty() || (windows_.size() < 5 && roll(0, 9) == 0)) return create();
    WINDOW* handle = nullptr;
    Model& m = target(handle);
    switch (roll(0, 16)) {
      case 0:
      case 1:
        display_window(handle);
        // Depth is unchanged by showing or hiding; a window displayed again must reappear at its
        // old place in the stack.
        m.shown = true;
        return "display";
      case 2:
        hide_window(handle);
        m.shown = false;
        return "hide";
      case 3: return write_cell(m, handle);
      case 4:
      case 5: return write_text(m, handle);
      case 6: return put_characters(m, handle);
      case 7: {
        const bool up = roll(0, 1) == 0;
        scroll(handle, up ? key::UP : key::DOWN);
        m.scroll(up);
        return up ? "scroll up" : "scroll down";
      }
      case 8: return colours(m, handle);
      case 9: {
        const char* title = kTitles[pick(std::size(kTitles))];
        set_title(handle, title);
        m.title = title;
        // A new title recolours the interior as well, so attributes set by displ are reduced to
        // normal or accent here too.
        m.recolour();
        return "set_title";
      }
      case 10: {
        // Types -1 and 5 must change nothing at all, not even recolour.
        const int type = roll(-1, 5);
        set_border(handle, type);
        if (type >= 0 && type <= 4) {
          m.btype = type;
          m.recolour();
        }
        return "set_border " + std::to_string(type);
      }
      case 11:
      case 12: return move(m, handle);
      case 13: {
        const int inten = roll(0, 1) * 8;
        set_intensity(handle, inten);
        // Bit 3 is the foreground intensity and is replaced in all four areas: 15 becomes 7 with
        // inten 0, 0x70 becomes 0x78 with 8.
        for (int& c : m.colour) c = (c & ~8) | inten;
        m.recolour();
        return "set_intensity";
      }
      case 14: {
        const int cx = roll(-1, m.w), cy = roll(-1, m.h);
        wcursor(handle, cx, cy);
        // The bounds are those of the interior plus one, so column iw() and row ih() are accepted;
        // any other position leaves the cursor where it was.
        if (cx >= 0 && cy >= 0 && cx < m.w - 1 && cy < m.h - 1) {
          m.cr = cx;
          m.row = cy;
        }
        return "wcursor";
      }
      case 15:
        clear_window(handle);
        // The frame and the output cursor stay as they are; matches checks the cursor afterwards.
        for (int cy = 1; cy <= m.ih(); ++cy) m.blank_row(cy);
        return "clear_window";
      // m refers to an element that remove erases, so it must not be used after this call.
      default: return remove(handle);
    }
  }

  // A new window is hidden and on top of the list. Positions partly off the screen are drawn on
  // purpose and must be pulled in: x 78 with width 40 becomes 40.
  std::string create() {
    const int h = roll(2, 12), w = roll(2, 40);
    const int x = roll(-5, 80), y = roll(-3, 25);
    Model m;
    m.handle = establish_window(x, y, h, w);
    m.h = h;
    m.w = w;
    m.x = std::clamp(x, 0, 80 - w);
    m.y = std::clamp(y, 0, 25 - h);
    m.image.assign(static_cast<std::size_t>(w * h), word(' ', 15));
    m.frame();
    windows_.push_back(m);
    return "create";
  }

  std::string write_cell(Model& m, WINDOW* handle) {
    const int cx = roll(-1, m.w), cy = roll(-1, m.h);
    const int ch = roll(0, 255), at = roll(0, 255);
    displ(handle == nullptr ? twindow::stack().listtail : handle, cx, cy, ch, at);
    if (cx >= 0 && cy >= 0 && cx < m.w && cy < m.h) m.at(cx, cy) = word(ch, at);
    return "displ";
  }

  std::string write_text(Model& m, WINDOW* handle) {
    std::string text;
    // One text in ten is long enough to fall on either side of wprintf's limit of 99 characters.
    const int n = roll(0, 9) == 0 ? roll(90, 150) : roll(0, 20);
    for (int i = 0; i < n; ++i) {
      const int r = roll(0, 19);
      text.push_back(r == 0 ? '\n' : r == 1 ? '\t' : static_cast<char>(roll('A', 'z')));
    }
    twindow::wprintf(handle, "%s", text.c_str());
    for (const char c : text.substr(0, 99)) m.put(static_cast<unsigned char>(c));
    return "wprintf";
  }

  std::string put_characters(Model& m, WINDOW* handle) {
    for (int i = roll(1, 5); i > 0; --i) {
      const int c = roll(0, 255);
      wputchar(handle, c);
      m.put(c);
    }
    return "wputchar";
  }

  std::string colours(Model& m, WINDOW* handle) {
    const int area = roll(-1, 5), bg = roll(0, 7), fg = roll(0, 15), inten = roll(0, 1) * 8;
    set_colors(handle, area, bg, fg, inten);
    if (area < 0 || area > 4) return "set_colors outside the areas";
    // Area 4 sets all four. fg may already contain the intensity bit, so inten 0 does not clear
    // it: bg 1, fg 15, inten 0 gives 31.
    for (int a = 0; a < 4; ++a)
      if (area == 4 || area == a) m.colour[a] = bg * 16 | fg | inten;
    m.recolour();
    return "set_colors";
  }

  std::string move(Model& m, WINDOW* handle) {
    const int dx = roll(-20, 20), dy = roll(-8, 8), z = roll(-1, 2);
    // Kept as a value because handle may be null and m stops naming this window once the vector is
    // rearranged.
    WINDOW* const named = m.handle;
    repos_wnd(handle, dx, dy, z);
    // The offsets are relative and the result is held on the screen: width 40 at column 30 moved
    // by 20 ends at 40, not 50. A hidden window is shown by the move.
    m.x = std::clamp(m.x + dx, 0, 80 - m.w);
    m.y = std::clamp(m.y + dy, 0, 25 - m.h);
    m.shown = true;
    // z 0 keeps the depth; 1 brings the window to the top, anything else to the bottom.
    if (z != 0) {
      const auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Model& w) { return w.handle == named; });
      // A copy, since erase invalidates the iterator.
      const Model moved = *it;
      windows_.erase(it);
      windows_.insert(z == 1 ? windows_.end() : windows_.begin(), moved);
    }
    return "repos_wnd z " + std::to_string(z);
  }

  std::string remove(WINDOW* handle) {
    // Null is resolved before the deletion, while back() is still the window that will go.
    WINDOW* const named = handle == nullptr ? windows_.back().handle : handle;
    delete_window(handle);
    std::erase_if(windows_, [&](const Model& w) { return w.handle == named; });
    return "delete";
  }

  static Cells screen() {
    Cells s(pc::kCells);
    for (int i = 0; i < pc::kCells; ++i) s[static_cast<std::size_t>(i)] = pc::cell(i % pc::kColumns, i / pc::kColumns);
    return s;
  }

  // The base screen with the displayed windows below position `below` painted on it.
  Cells painted(std::size_t below) {
    Cells s = base_;
    for (std::size_t i = 0; i < below; ++i) {
      Model& m = windows_[i];
      if (!m.shown) continue;
      for (int cy = 0; cy < m.h; ++cy)
        for (int cx = 0; cx < m.w; ++cx) s[static_cast<std::size_t>((m.y + cy) * 80 + m.x + cx)] = m.at(cx, cy);
    }
    return s;
  }

  bool fail(const std::string& op, const std::string& what) {
    ADD_FAILURE() << "seed " << seed_ << " (TWINDOW_SEED=" << seed_ << "), step " << step_ << ", " << op << ": "
                  << what;
    return false;
  }

  bool matches(const std::string& op) {
    WINDOW* listed = twindow::stack().listhead;
    for (std::size_t i = 0; i < windows_.size(); ++i, listed = listed->_nx) {
      const Model& m = windows_[i];
      if (listed != m.handle) return fail(op, "list order differs at place " + std::to_string(i));
      if (listed->_pv != (i == 0 ? nullptr : windows_[i - 1].handle)) return fail(op, "a back link is wrong");
      if (listed->_wx != m.x || listed->_wy != m.y || listed->_ww != m.w || listed->_wh != m.h)
        return fail(op, "window " + std::to_string(i) + " has the wrong rectangle");
      if ((listed->_wv != 0) != m.shown) return fail(op, "window " + std::to_string(i) + " has the wrong state");
      if (listed->_cr != m.cr || listed->_wsp != m.row) return fail(op, "window " + std::to_string(i) + " cursor");
    }
    if (listed != nullptr || twindow::stack().listtail != (windows_.empty() ? nullptr : windows_.back().handle))
      return fail(op, "the list ends in the wrong place");
    if (screen() != painted(windows_.size())) return fail(op, "the screen differs from the painter's model");
    for (std::size_t i = 0; i < windows_.size(); ++i) {
      Model& m = windows_[i];
      const Cells saved(m.handle->_ws, m.handle->_ws + m.w * m.h);
      if (!m.shown) {
        if (saved != m.image) return fail(op, "hidden window " + std::to_string(i) + "'s save buffer");
        continue;
      }
      const Cells under = painted(i);
      for (int cy = 0; cy < m.h; ++cy)
        for (int cx = 0; cx < m.w; ++cx)
          if (saved[static_cast<std::size_t>(cy * m.w + cx)] !=
              under[static_cast<std::size_t>((m.y + cy) * 80 + m.x + cx)])
            return fail(op, "displayed window " + std::to_string(i) + " does not save what lies beneath it");
    }
    return true;
  }

  unsigned seed_;
  std::mt19937 rng_;
  int step_ = 0;
  Cells base_;
  std::vector<Model> windows_;  // bottom to top
};

TEST(WindowStack, RandomSequencesKeepScreenAndSaveBuffersRight) {
  const char* replay = std::getenv("TWINDOW_SEED");
  // An empty variable counts as unset; text that is not a number is read as seed 0.
  if (replay != nullptr && *replay != '\0') {
    const auto seed = static_cast<unsigned>(std::strtoul(replay, nullptr, 10));
    StackRun run(seed);
    // Longer than the 600 steps below, but the first 600 operations are the same, so a failure
    // among them is reached again.
    EXPECT_TRUE(run.run(2000)) << "replayed seed " << seed;
    return;
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    StackRun run(seed);
    // fail has already recorded the failure, so leaving the loop is enough to fail the test and
    // report just the first bad seed.
    if (!run.run(600)) break;
  }
}

}  // namespace
