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

extern WINDOW* wnd;          // the window the buffer is shown in
extern int wwd;              // characters per line: the window's interior width
extern int wsz;              // bytes of a full view: wwd * the window's interior height
extern char* topptr;         // first byte of the buffer
extern char* bfptr;          // first byte of the line in the window's top row
extern char* endptr;         // one past the last byte of the last whole line
extern char* lstptr;         // end of text: one past the last non-blank byte (kept roughly)
extern int lines;            // whole lines in the buffer
extern int blkbeg;           // line number (from 1) of the block's first line; 0 = unset
extern int blkend;           // line number of the block's last line; 0 = unset
extern int inserting;        // 1 in insert mode, 0 in overwrite mode
extern int do_display_text;  // while 0, display_text draws nothing (a block move)
extern int last_x;           // screen column and row where the editing loop last put
extern int last_y;           // the cursor

// Buffer and display.
void display_text();
void findlast();
int downward(int* y);
void upward(int* y);

// Line ends and words, used by the editing loop and the word wrap.
bool split_refused(int y);  // a split of row y would push text off the buffer's last line
void carrtn(int* x, int* y, int insert);
void break_line(int* x, int* y, int insert, bool refused);  // carrtn, the refusal decided
void back_word(int* x, int* y, char* bf);

// Word wrap, paragraph reform and line blocks.
bool wrap_refused(int y);        // a wrap of row y would lose text: the typed character is refused
void word_wrap(int* x, int* y);  // the row's margin column holds a non-blank, the wrap not refused
void test_para(int x, int y);
void paraform(int x, int y);
int blankline(int line);
void delete_block();
void copy_block(int y);
void move_block(int y);

// Shared by the two source files.
int line_index(int y);     // buffer line index (from 0) of window row y
char* row_start(int y);    // first byte of window row y
bool in_block(int index);  // line index (from 0) lies within blkbeg .. blkend

}  // namespace editor
