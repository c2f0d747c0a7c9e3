// SPDX-License-Identifier: MIT
#pragma once
// Pop-up help windows whose text comes from an indexed help file. load_help hooks help()
// into get_char on F1.

#include <cstdio>
#include <memory>
#include <string>

void load_help(const char* hn);              // indexes the file once per name
void set_help(const char* s, int x, int y);  // current topic (8 characters) and window corner
void help();                                 // shows the current topic until F1 comes again

namespace thelp {

// One topic of the help file.
struct helps {
  char hname[9];  // the 8 characters after the '<' of the topic line
  int h;          // window height, frame included: 3 + the number of text lines
  int w;          // window width, frame included: at least 19
  long hptr;      // file position of the topic's first text line
};

inline constexpr int kMaxTopics = 25;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The help file's index and the topic on call. A test starts from a fresh one:
// thelp::index() = thelp::Index{} (which closes the file).
struct Index {
  helps hps[kMaxTopics + 1] = {};
  int hp = 0;  // number of topics indexed
  int ch = 0;  // current topic; hp when set_help found no such topic
  int hx = 0;  // top-left frame corner of the help window
  int hy = 0;
  std::unique_ptr<std::FILE, CloseFile> helpfp;
  std::string helpname;  // the name last given to load_help, whatever its length; "" at first
};
Index& index();

// Reads the next help-file line (at most 79 characters, line end included) into an
// 80-character buffer; "<end>" at the end of the file or on a read error.
void getline(char* lineh);
}  // namespace thelp
