// SPDX-License-Identifier: MIT
#pragma once
// The editor's commands: the key each is given by, its name as the manual writes it and
// what it does. The editing loop dispatches from this table; a key that is in no entry is
// typed text, the bell for a character the code page cannot show, or nothing.

#include <span>

namespace editor {

struct Loop;  // the editing loop's cursor and mode, editor.cpp's own

struct Command {
  int key;             // the key code get_char gives for it (key::F7)
  const char* name;    // as talvedit's manual page writes the key: "Ctrl-Left", "PgDn"
  void (*run)(Loop&);  // the command, at the loop's cursor
};

std::span<const Command> commands();

}  // namespace editor
