// SPDX-License-Identifier: MIT
#pragma once
// The editor's own state and operations, shared by its two source files and its tests.
// Nothing outside editor/ includes this header; other modules use editor/editor.h.
//
// The buffer is `lines` lines of `wwd` bytes laid end to end from `topptr`. The view is the
// lines of the window's interior from `bfptr`. A cursor is a column x (0 .. wwd - 1) and a
// window row y; the byte under it is bfptr + y * wwd + x. Column wwd - 1 of every line is
// the margin: typing into it wraps the row's last word, reforms keep text out of it.

#include "window/twindow.h"

namespace editor {

// Everything the editor knows between two keys: the buffer, its view, the block marks and
// the mode. text_editor and text_display set it up on the caller's buffer each time.
struct Buffer {
  WINDOW* wnd = nullptr;    // the window the buffer is shown in
  int wht = 0;              // rows in the view: the window's interior height
  int wwd = 0;              // characters per line: the window's interior width
  int wsz = 0;              // bytes of a full view: wwd * wht
  char* topptr = nullptr;   // first byte of the buffer
  char* bfptr = nullptr;    // first byte of the line in the window's top row
  char* endptr = nullptr;   // one past the last byte of the last whole line
  char* lstptr = nullptr;   // end of text: one past the last non-blank byte (kept roughly)
  int lines = 0;            // whole lines in the buffer
  int blkbeg = 0;           // line number (from 1) of the block's first line; 0 = unset
  int blkend = 0;           // line number of the block's last line; 0 = unset
  int inserting = 0;        // 1 in insert mode, 0 in overwrite mode
  int do_display_text = 1;  // while 0, display_text draws nothing (a block move)
  int last_x = 0;           // screen column and row where the editing loop last put
  int last_y = 0;           // the cursor

  // The state both entry points start from.
  void set_up(WINDOW* wnd1, char* bf, unsigned bsize);

  // Buffer and display.
  void display_text();
  void disp_line(int y);
  void findlast();
  int downward(int* y);
  void upward(int* y);

  // Positions.
  int line_index(int y) const;   // buffer line index (from 0) of window row y
  char* row_start(int y) const;  // first byte of window row y
  char* cursor_byte(int x, int y) const { return row_start(y) + x; }
  char* line_start(int line) const;  // first byte of line `line` (counted from 1)
  bool in_block(int index) const;    // line index (from 0) lies within blkbeg .. blkend

  // Cursor movement.
  void backspace(int* x, int* y);
  void forward(int* x, int* y);
  void last_char(int* x, int* y);
  int spaceup(int* x, int* y, char** bf);
  int spacedn(int* x, int* y, char** bf);
  void back_word(int* x, int* y, char* bf);
  void fore_word(int* x, int* y, char* bf);
  void find_end(int* x, int* y);

  // Line ends, deletions and the whole buffer.
  void split_line(int x, int y);
  bool split_refused(int y) const;  // a split of row y would push text off the buffer's last line
  void carrtn(int* x, int* y, int insert);
  void break_line(int* x, int* y, int insert, bool refused);  // carrtn, the refusal decided
  void delete_word(int x, int y);
  void delete_line(int y);
  void erase_buffer(int* x, int* y);

  // Word wrap, paragraph reform and line blocks.
  bool wrap_refused(int y) const;  // a wrap of row y would lose text: the typed character is refused
  void word_wrap(int* x, int* y);  // the row's margin column holds a non-blank, the wrap not refused
  void test_para(int x, int y);
  void paraform(int x, int y);
  int blankline(int line) const;
  void delete_block();
  void copy_block(int y);
  void move_block(int y);

 private:
  char* shift_end(char* from) const;
  void open_blank_at(char* from);
  bool shift_reaches_last_line(char* from) const;
  bool shift_drops_text(char* from) const;
  bool reflows_in_place(const char* s, const char* e) const;
  void reflow(char* s, char* e, int column);
  int lastword(int x, int y) const;
  int trailing_spaces(int y) const;
  int first_wordlen(int y) const;
  void mvblock(int y, int moving);
};

// The editor's state: the one text_editor and text_display work on, kept after they return.
Buffer& buffer();

}  // namespace editor
