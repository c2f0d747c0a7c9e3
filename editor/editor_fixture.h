// SPDX-License-Identifier: MIT
#pragma once
// What the editor's tests share: a displayed window, a buffer made of lines, key codes turned
// into keystrokes, and a run of text_editor that can look at the state before every key.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_internal.h"
#include "pc/pc.h"
#include "pc/scripted.h"
#include "window/twindow.h"

namespace editortest {

using Keys = std::vector<int>;

inline Keys repeat(int code, int n) { return Keys(static_cast<std::size_t>(n), code); }

inline Keys seq(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The keys that type `s` (code page 437 bytes): bytes 128..255 as typed text.
inline Keys text(const std::string& s) {
  Keys k;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    k.push_back(b >= 128 ? key::TEXT + b : b);
  }
  return k;
}

// From the top left of the window to column x of row y.
inline Keys to(int x, int y) { return seq({repeat(key::DOWN, y), repeat(key::RIGHT, x)}); }

inline std::string pad(const std::string& s, int width) {
  std::string p = s.substr(0, static_cast<std::size_t>(width));
  p.resize(static_cast<std::size_t>(width), ' ');
  return p;
}

class EditorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::scripted::install();
    editor::buffer() = editor::Buffer{};
  }

  void TearDown() override {
    clear_message();
    close_all();
    pc::scripted::set_key_source(nullptr);
    ibmpc::state() = ibmpc::State{};
  }

  // A displayed window at the record program's place with an interior of cols x rows,
  // coloured as the programs colour their text windows.
  WINDOW* open_window(int cols, int rows) {
    win = establish_window(9, 4, rows + 2, cols + 2);
    set_colors(win, ALL, 1, 3, 8);
    set_colors(win, ACCENT, 7, 0, 0);
    display_window(win);
    width = cols;
    return win;
  }

  // The buffer: the given lines padded to the window's width, then `tail` bytes of 't'.
  void load(const std::vector<std::string>& ls, int line_count, int tail = 0) {
    buf.clear();
    for (int n = 0; n < line_count; ++n)
      buf += pad(n < static_cast<int>(ls.size()) ? ls[static_cast<std::size_t>(n)] : "", width);
    buf.append(static_cast<std::size_t>(tail), 't');
  }

  std::string line(int n) const {
    return buf.substr(static_cast<std::size_t>((n - 1) * width), static_cast<std::size_t>(width));
  }

  // Runs the editor on the keys, then Esc. `before_key(i)` runs before key i is read, that
  // is after key i - 1 was handled, and once more before the closing Esc.
  void edit(const Keys& keys, const std::function<void(std::size_t)>& before_key = {}) {
    std::size_t i = 0;
    pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
      if (i > keys.size()) return std::nullopt;
      if (before_key) before_key(i);
      const int c = i < keys.size() ? keys[i] : key::ESC;
      ++i;
      return key::keystroke_of(c);
    });
    text_editor(win, buf.data(), static_cast<unsigned>(buf.size()));
  }

  int cursor_x() const { return editor::buffer().last_x - win->_wx - 1; }
  int cursor_y() const { return editor::buffer().last_y - win->_wy - 1; }

  // The characters shown in row y of the window's interior.
  std::string shown(int y) const { return pc::scripted::text_at(win->_wx + 1, win->_wy + 1 + y, width); }
  int shown_attribute(int y) const { return pc::scripted::attr_at(win->_wx + 1, win->_wy + 1 + y); }

  WINDOW* win = nullptr;
  int width = 0;
  std::string buf;
};

}  // namespace editortest
