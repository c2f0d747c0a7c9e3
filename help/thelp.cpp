// SPDX-License-Identifier: MIT
// Pop-up help windows. The help file is indexed once: for every topic the index notes where
// its text begins and how large its window must be. help() shows the current topic over the
// screen until the help key comes again.

#include "help/thelp.h"

#include <fcntl.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "window/twindow.h"

namespace {

using thelp::helps;

constexpr int kLineSize = 80;  // a line of at most 79 characters and its NUL
constexpr int kNameSize = 8;
constexpr int kHelpKey = key::F1;
constexpr const char* kReturnLine = " [Help] to return";

bool is_topic_line(const char* line) { return line[0] == '<'; }
bool is_end_line(const char* line) { return std::strncmp(line, "<end>", 5) == 0; }

// A topic's name: up to 8 characters after the '<', the line end included when it comes
// that early.
void copy_topic_name(helps& topic, const char* line) {
  const std::size_t length = strnlen(line + 1, kNameSize);
  std::memcpy(topic.hname, line + 1, length);
  topic.hname[length] = '\0';
}

// Grows a topic's window for one more text line of `length` characters (line end included).
// Both sizes saturate: the window library limits the window to the screen anyway.
void add_text_line(helps& topic, int length) {
  if (topic.h < INT_MAX) ++topic.h;
  if (length + 2 > topic.w) topic.w = length + 2;
}

// Opens the help file for reading as text. Only a regular file is read, and nothing waits
// on any other: a pipe could keep the program from its first screen for good, and a device
// could hand out lines without end, so that the index would never be done.
std::FILE* open_help_file(const char* hn) { return files::fopen_regular(hn, O_RDONLY, "r"); }

// Indexes the topics of the open help file: reads lines up to "<end>" or the 26th topic.
void index_topics(thelp::Index& ix) {
  char line[kLineSize];
  thelp::getline(line);
  while (ix.hp < thelp::kMaxTopics && !is_end_line(line)) {
    if (!is_topic_line(line)) {
      thelp::getline(line);
      continue;
    }
    helps& topic = ix.hps[ix.hp];
    topic.h = 3;
    topic.w = 19;
    copy_topic_name(topic, line);
    topic.hptr = std::ftell(ix.helpfp.get());
    for (thelp::getline(line); !is_topic_line(line); thelp::getline(line)) {
      add_text_line(topic, static_cast<int>(std::strlen(line)));
    }
    ++ix.hp;
  }
}

// Writes the current topic's text lines into its window. A line starting with '<' cannot be
// part of the topic, so it means the file changed under the index: the rest of the topic
// shows as empty lines, and the return line still comes last.
void write_topic(WINDOW* wnd, const helps& topic) {
  char line[kLineSize] = "<";
  if (std::fseek(thelp::index().helpfp.get(), topic.hptr, SEEK_SET) == 0) thelp::getline(line);
  for (int i = 0; i < topic.h - 3; ++i) {
    if (is_topic_line(line)) {
      wputchar(wnd, '\n');
      continue;
    }
    twindow::wprintf(wnd, "%s", line);
    thelp::getline(line);
  }
}

// Waits for the help key; every other key rings the bell and is dropped.
void wait_for_help_key() {
  while (get_char() != ibmpc::state().helpkey) ring_bell();
}

}  // namespace

thelp::Index& thelp::index() {
  static Index the_index;
  return the_index;
}

void load_help(const char* hn) {
  thelp::Index& ix = thelp::index();
  if (hn == nullptr || ix.helpname == hn) return;
  ibmpc::state().helpfunc = help;
  ibmpc::state().helpkey = kHelpKey;
  ix.hp = 0;
  ix.helpname = hn;
  ix.helpfp.reset(open_help_file(hn));
  if (ix.helpfp == nullptr) return;
  index_topics(ix);
}

void set_help(const char* s, int x, int y) {
  thelp::Index& ix = thelp::index();
  ix.ch = ix.hp;
  if (s != nullptr) {
    for (int i = 0; i < ix.hp; ++i) {
      if (std::strncmp(ix.hps[i].hname, s, kNameSize) == 0) {
        ix.ch = i;
        break;
      }
    }
  }
  ix.hx = x;
  ix.hy = y;
}

void help() {
  const thelp::Index& ix = thelp::index();
  if (ix.hp == 0 || ix.ch >= ix.hp) return;
  const helps& topic = ix.hps[ix.ch];
  int x = 0;
  int y = 0;
  curr_cursor(&x, &y);
  cursor(0, 25);
  WINDOW* wnd = establish_window(ix.hx, ix.hy, topic.h, topic.w);
  if (wnd != nullptr) {
    set_colors(wnd, ALL, 7, 0, 0);
    display_window(wnd);
    write_topic(wnd, topic);
    twindow::wprintf(wnd, "%s", kReturnLine);
    // The help key must reach the wait below even when help() was not called by get_char.
    ibmpc::State& pc_state = ibmpc::state();
    const int was_helping = pc_state.helping;
    pc_state.helping = 1;
    wait_for_help_key();
    pc_state.helping = was_helping;
    delete_window(wnd);
  }
  cursor(x, y);
}

namespace thelp {

// Reads like a text stream on the PC: a line end of CR LF reads as LF.
void getline(char* lineh) {
  std::FILE* helpfp = index().helpfp.get();
  if (helpfp == nullptr || std::fgets(lineh, kLineSize, helpfp) == nullptr) {
    std::strcpy(lineh, "<end>");
    return;
  }
  const std::size_t length = std::strlen(lineh);
  if (length >= 2 && lineh[length - 2] == '\r' && lineh[length - 1] == '\n') {
    lineh[length - 2] = '\n';
    lineh[length - 1] = '\0';
  }
}

}  // namespace thelp
