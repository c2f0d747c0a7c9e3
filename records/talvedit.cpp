// SPDX-License-Identifier: MIT
// talvedit: adds verse records to the verse file (TALVO.TXT or the FILE named on the command
// line), rewrites them in place and deletes them. Each menu cycle shows the menu, then the
// record browser (E) and/or the entry screen (A, or E in the browser), then asks whether to
// go back to the menu.

#include <string>

#include "cmdline/cmdline.h"
#include "datadir/datadir.h"
#include "help/thelp.h"
#include "pc/program.h"
#include "records/records.h"
#include "verses/verses.h"

namespace {

// What --help shows after the options: the files, the keys, the manual.
std::string more_help() {
  return "Files: FILE, the verses (without it TALVO.TXT here, the name in any case);\n"
         "talvhelp.hlp, the text of the F1 help, from the current directory or else\n"
         "from " +
         datadir::installed() +
         ".\n"
         "\n"
         "Menu: E edit, A add, Q quit. Browser: P, PgUp, Up, Left previous; N, PgDn,\n"
         "Down, Right next; Home first; End last; G go to a number; F find a text (Enter\n"
         "alone: again); D delete (asks Y/N); E edit it; Q back.\n"
         "Editor: arrows, Home, End, PgUp, PgDn, Ctrl-Left and Ctrl-Right (words),\n"
         "Ctrl-Home, Ctrl-End, Ctrl-T and Ctrl-B (top and bottom row) move; Ins inserts\n"
         "or overwrites; Del, Backspace, Ctrl-D and Alt-D delete a character, the one\n"
         "before, a word, a line; Tab, Shift-Tab, Enter; F3 erases all; F4 reforms;\n"
         "F5 and F6 mark a block, F7 moves, F8 copies, F9 deletes, F10 unmarks it;\n"
         "F1 help; Esc or F2 finishes. Scroll Lock (F12 where the terminal has none)\n"
         "stops words being pulled up after a deletion.\n"
         "\n"
         "The manual: man 6 talvedit\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string help = more_help();
  const cmdline::Given given =
      cmdline::parse(argc, argv,
                     {.name = "talvedit",
                      .summary = "Adds and edits the verses of the quiz in FILE (TALVO.TXT without one).",
                      .more_help = help,
                      .takes_directory = true,
                      .max_operands = 1,
                      .operands = "[FILE]"});
  if (!given.operands.empty()) verses::use_file(given.operands.front());
  pc::start_program("talvedit");
  load_help(datadir::find("talvhelp.hlp").c_str());
  while (records::menu_cycle()) {}
  records::quit();
}
