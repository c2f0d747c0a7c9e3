// SPDX-License-Identifier: MIT
#pragma once
// The record program's state between keys, shared by its screens and its tests. Nothing
// outside records/ includes this header; other modules use records/records.h.

#include <cstdio>
#include <string>

#include "verses/verses.h"
#include "window/twindow.h"

namespace records {

// What the screens keep from one key to the next, and the browser's F from one cycle to the
// next. A test starts from a fresh one: records::session() = records::Session{}.
struct Session {
  int n = 0;                   // the current record, 0-based
  WINDOW* wnd = nullptr;       // the record window or the entry window of the current screen
  std::FILE* fptr = nullptr;   // the open verse file, when one is open
  bool read_only = false;      // fptr is open for reading alone: the user may not write the file
  verses::TALVO talvorine;     // the record on show, being edited or being added
  verses::TALVO started_from;  // in edit mode: the record as the browser read it
  std::string last_find;       // the text the browser's F looked for last
  bool note_shown = false;     // a note stands on the browser's line
  int note_rows = 1;           // the rows the last note took, from the browser's line on
};

Session& session();

}  // namespace records
