// SPDX-License-Identifier: MIT
// A small program for the whole-program test of the window library: a coloured console
// screen, the quiz's verse window over it, then a second window overlapping the first;
// each key press takes one step: hide the second window, show it again, delete the verse
// window under it, delete the second. After that the console screen is back as it was;
// q ends the program.

#include <string>

#include "cmdline/cmdline.h"
#include "console/console.h"
#include "pc/program.h"
#include "window/twindow.h"

namespace {

// Every row in its own colours, with text that tells rows and columns apart.
void draw_console_screen() {
  console::clrscr();
  for (int row = 1; row <= 25; ++row) {
    console::textbackground(row % 8);
    console::textcolor(row % 8 == 7 ? 1 : 15 - row % 8);
    console::gotoxy(1, row);
    std::string line = "console row " + std::to_string(row) + " ";
    while (line.size() < 79) line += static_cast<char>('a' + (line.size() + static_cast<std::size_t>(row)) % 26);
    console::cprintf("%s", line.c_str());
  }
}

WINDOW* open_verse_window() {
  WINDOW* w = establish_record_window();
  set_border(w, 3);
  set_title(w, "  View Talvorine  ");
  set_colors(w, ALL, 7, 0, 8);
  set_colors(w, ACCENT, 7, 0, 0);
  display_window(w);
  twindow::wprintf(w, "The verse window of the quiz,\nover the console screen.");
  return w;
}

WINDOW* open_second_window() {
  WINDOW* w = establish_window(50, 8, 8, 24);
  set_border(w, 1);
  set_title(w, " Second ");
  set_colors(w, ALL, 1, 14, 0);
  display_window(w);
  twindow::wprintf(w, "over the verse\nwindow's right end");
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  cmdline::parse(argc, argv,
                 {.name = "windemo", .summary = "Opens, overlaps, hides and deletes two windows, a key per step."});
  pc::start_program("windemo");
  draw_console_screen();
  cursor(0, 25);
  get_char();
  WINDOW* verse = open_verse_window();
  get_char();
  WINDOW* second = open_second_window();
  get_char();
  hide_window(second);
  get_char();
  display_window(second);
  get_char();
  delete_window(verse);
  get_char();
  delete_window(second);
  while (get_char() != 'q') {}
  pc::end_program(0);
}
