// SPDX-License-Identifier: MIT
// A small program for the whole-program test of the editor: the record program's entry
// window with an empty 300-byte verse in it, edited until Esc or F2; then the buffer goes to
// standard output as five lines of 60 characters.

#include <cstring>
#include <string>

#include "cmdline/cmdline.h"
#include "editor/editor.h"
#include "pc/pc.h"
#include "pc/program.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

WINDOW* open_entry_window() {
  WINDOW* w = establish_record_window();
  set_border(w, 3);
  set_title(w, "  TALVORINE ADD  ");
  set_colors(w, ALL, 1, 3, 8);
  set_colors(w, ACCENT, 7, 0, 0);
  display_window(w);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  cmdline::parse(argc, argv,
                 {.name = "editdemo", .summary = "Edits an empty verse in the entry window; prints it after Esc."});
  pc::start_program("editdemo");
  char text[sizeof(verses::TALVO::text)];
  std::memset(text, ' ', sizeof text);
  WINDOW* w = open_entry_window();
  text_editor(w, text, sizeof text);
  delete_window(w);
  std::string out;
  for (int n = 0; n < verses::kVerseLines; ++n)
    out.append(text + n * verses::kLineLength, verses::kLineLength).append("\n");
  pc::write_standard_output(out);
  pc::end_program(0);
}
