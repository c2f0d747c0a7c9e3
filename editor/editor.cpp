// SPDX-License-Identifier: MIT
// The editor's buffer, view and cursor, and the editing loop with its key commands. Word
// wrap, paragraph reform and the block commands are in flow.cpp.

#include "editor/editor.h"

#include <cstring>

#include "editor/commands.h"
#include "editor/editor_internal.h"

namespace editor {

Buffer& buffer() {
  static Buffer the_buffer;
  return the_buffer;
}

namespace {

// Inserting shows the tall block, overwriting the underline.
constexpr int kInsertCursor = pc::kBlockCursor;
constexpr int kOverwriteCursor = pc::kUnderlineCursor;

}  // namespace

void Buffer::set_up(WINDOW* wnd1, char* bf, unsigned bsize) {
  wnd = wnd1;
  wht = wnd1->_wh - 2;
  wwd = wnd1->_ww - 2;
  wsz = wwd * wht;
  bfptr = topptr = bf;
  lines = static_cast<int>(bsize / static_cast<unsigned>(wwd));
  endptr = bf + static_cast<long>(wwd) * lines;
  blkbeg = blkend = 0;
  inserting = 0;
}

namespace {

// The spaces of a Tab are entered without a key read, so nothing has cleared the message of
// a space or a split refused just before; it is replaced rather than left on the screen for
// good. A paste stops at the first thing the buffer refuses: the rest of it is dropped.
void refuse_input() {
  clear_message();
  error_message(" End of Buffer ");
  pc::drop_paste();
}

}  // namespace

int Buffer::line_index(int y) const { return static_cast<int>((bfptr - topptr) / wwd) + y; }

char* Buffer::row_start(int y) const { return bfptr + static_cast<long>(y) * wwd; }

bool Buffer::in_block(int index) const { return index >= blkbeg - 1 && index <= blkend - 1; }

// ---------------------------------------------------------------------------------------
// Display and view.

void Buffer::disp_line(int y) {
  const bool marked = (blkbeg != 0 || blkend != 0) && in_block(line_index(y));
  const int attribute = marked ? wnd->wcolor[ACCENT] : wnd->wcolor[NORMAL];
  const char* row = row_start(y);
  for (int x = 0; x < wwd; ++x) displ(wnd, x + 1, y + 1, static_cast<unsigned char>(row[x]), attribute);
}

void Buffer::display_text() {
  if (do_display_text == 0) return;
  for (int y = 0; y < wht; ++y) disp_line(y);
}

// The trailing run of blanks may hold NULs (a buffer never filled); they become spaces.
void Buffer::findlast() {
  char* p = endptr - 1;
  while (p > topptr && (*p == ' ' || *p == '\0')) {
    if (*p == '\0') *p = ' ';
    --p;
  }
  lstptr = *p != ' ' ? p + 1 : p;
}

int Buffer::downward(int* y) {
  if (*y < wht - 1) {
    ++*y;
    return 1;
  }
  if (bfptr + wsz < endptr) {
    bfptr += wwd;
    scroll(wnd, key::UP);
    disp_line(wht - 1);
    return 1;
  }
  return 0;
}

void Buffer::upward(int* y) {
  if (*y != 0) {
    --*y;
  } else if (bfptr - topptr >= wwd) {
    bfptr -= wwd;
    scroll(wnd, key::DOWN);
    disp_line(0);
  }
}

namespace {

void insert_line(int inserting) { set_cursor_type(inserting != 0 ? kInsertCursor : kOverwriteCursor); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Cursor movement.

void Buffer::backspace(int* x, int* y) {
  if (*x == 0) {
    *x = wwd - 1;
    upward(y);
  } else {
    --*x;
  }
}

void Buffer::forward(int* x, int* y) {
  if (++*x == wwd) {
    downward(y);
    *x = 0;
  }
}

void Buffer::last_char(int* x, int* y) {
  const char* row = row_start(*y);
  *x = wwd - 1;
  while (*x != 0 && row[*x] == ' ') --*x;
  if (*x != 0 && *x < wwd - 1) ++*x;
}

int Buffer::spaceup(int* x, int* y, char** bf) {
  if (*bf == lstptr || *bf == endptr - 1) return 0;
  ++*bf;
  forward(x, y);
  return 1;
}

int Buffer::spacedn(int* x, int* y, char** bf) {
  if (*bf == topptr) return 0;
  --*bf;
  backspace(x, y);
  return 1;
}

// Ends on the first character of the word before the cursor (or of the word it is in), in
// column 0 when that word begins the row, and at the first byte when only blanks lie before.
void Buffer::back_word(int* x, int* y, char* bf) {
  spacedn(x, y, &bf);
  while (*bf == ' ')
    if (spacedn(x, y, &bf) == 0) return;
  while (*bf != ' ') {
    if (*x == 0) return;
    if (spacedn(x, y, &bf) == 0) break;
  }
  spaceup(x, y, &bf);
}

void Buffer::fore_word(int* x, int* y, char* bf) {
  while (*bf != ' ') {
    if (spaceup(x, y, &bf) == 0) break;
    if (*x == 0) break;
  }
  while (*bf == ' ')
    if (spaceup(x, y, &bf) == 0) break;
}

// The page of wsz bytes holding the end of text, kept inside the buffer; the cursor goes to
// column 0 of the row below the end of text.
void Buffer::find_end(int* x, int* y) {
  const long end_of_text = lstptr - topptr;
  const long size = endptr - topptr;
  long page = end_of_text - end_of_text % wsz;
  if (page + wsz > size) page = size - wsz;
  bfptr = topptr + page;
  const long row = (end_of_text - page) / wwd;
  *y = row < wht ? static_cast<int>(row) : wht - 1;
  *x = 0;
  downward(y);
}

// ---------------------------------------------------------------------------------------
// Line splitting and deletion.

// The rest of the cursor row goes to the start of a new line below it, followed by x
// blanks; every later line moves down one line, and the buffer's last line falls off.
void Buffer::split_line(int x, int y) {
  char* p = cursor_byte(x, y);
  const int k = wwd - x;
  std::memmove(p + k, p, static_cast<std::size_t>(endptr - k - p));
  std::memset(p, ' ', static_cast<std::size_t>(k));
  char* old_next = p + 2 * k;
  std::memmove(old_next + x, old_next, static_cast<std::size_t>(endptr - x - old_next));
  std::memset(old_next, ' ', static_cast<std::size_t>(x));
}

// A row with two lines below it is split only while the buffer's last line is blank: the
// split pushes that line out of the buffer, and text on it would be lost without a word.
bool Buffer::split_refused(int y) const { return line_index(y) + 2 < lines && blankline(lines) == 0; }

// Enter, a Tab past the last stop, and the word wrap's move of a word to the next row.
void Buffer::carrtn(int* x, int* y, int insert) { break_line(x, y, insert, insert == 1 && split_refused(*y)); }

// In insert mode a row with two lines below it is split, unless `refused`. A refused split
// changes no byte: it is reported, the paragraph test does not run (nothing was split), and
// the cursor moves to the start of the next row, as on the buffer's last two lines.
void Buffer::break_line(int* x, int* y, int insert, bool refused) {
  const bool split = insert == 1 && !refused && line_index(*y) + 2 < lines;
  if (split) split_line(*x, *y);
  *x = 0;
  downward(y);
  if (insert != 1) return;
  if (!refused) test_para(0, *y);
  display_text();
  if (split && line_index(*y) + 2 < lines && endptr - lstptr >= wwd && cursor_byte(*x, *y) < lstptr) lstptr += wwd;
  if (refused) refuse_input();
}

void Buffer::delete_word(int x, int y) {
  char* p = cursor_byte(x, y);
  char* const row_end = row_start(y) + wwd;
  char* q = p;
  if (*q == ' ') {
    while (q < row_end && *q == ' ') ++q;
  } else {
    while (q < row_end && *q != ' ') ++q;
    while (q < row_end && *q == ' ') ++q;
  }
  const long n = q - p;
  std::memmove(p, q, static_cast<std::size_t>(row_end - q));
  std::memset(row_end - n, ' ', static_cast<std::size_t>(n));
  display_text();
  findlast();
}

// A line at or after the end of text is left alone. The end is found afresh: typing and
// word wrap keep it only roughly, and a stale end would refuse a line that holds text.
void Buffer::delete_line(int y) {
  char* row = row_start(y);
  findlast();
  if (row >= lstptr) return;
  std::memmove(row, row + wwd, static_cast<std::size_t>(endptr - row - wwd));
  std::memset(endptr - wwd, ' ', static_cast<std::size_t>(wwd));
  lstptr = lstptr - topptr > wwd ? lstptr - wwd : topptr;
  display_text();
}

void Buffer::erase_buffer(int* x, int* y) {
  WINDOW* ask = establish_window(28, 11, 4, 24);
  if (ask == nullptr) return;  // a null handle would stand for the editor's own window
  set_colors(ask, ALL, 4, 6, 8);
  display_window(ask);
  twindow::wprintf(ask, " Erase text window\n Are you sure? (y/n)");
  int c = 0;
  do {
    c = get_char();
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  } while (c != 'y' && c != 'n');
  if (c == 'y') {
    bfptr = lstptr = topptr;
    *x = *y = 0;
    std::memset(topptr, ' ', static_cast<std::size_t>(endptr - topptr));
    blkbeg = blkend = 0;
    display_text();
  }
  delete_window(ask);
}

// ---------------------------------------------------------------------------------------
// The editing loop.

struct Loop {
  Buffer& b;
  int x = 0;
  int y = 0;
  int tabctr = 0;
  bool depart = false;
  bool pasted = false;  // the key (or the Tab whose spaces are being entered) came from a paste
};

namespace {

// A row whose margin holds text cannot take an inserted character: the shift would
// overwrite that text.
bool insert_would_overwrite(const Buffer& b, const char* row) { return row[b.wwd - 1] != ' '; }

// The byte the row's margin holds once `c` is entered at column x.
char margin_after(const Buffer& b, const char* row, int x, int c) {
  if (x == b.wwd - 1) return static_cast<char>(c);
  return b.inserting != 0 ? row[b.wwd - 2] : row[b.wwd - 1];
}

// A character that would start a word wrap the buffer cannot take is refused like every
// other: nothing is stored and the cursor stays.
void enter_character(Loop& s, int c) {
  Buffer& b = s.b;
  char* row = b.row_start(s.y);
  char* p = row + s.x;
  if (p == b.endptr - 1) return refuse_input();
  if (b.inserting != 0) {
    const bool last_line = b.line_index(s.y) == b.lines - 1;
    if (last_line && b.wwd >= 2 && row[b.wwd - 2] != ' ') return refuse_input();
    if (insert_would_overwrite(b, row)) return refuse_input();
  }
  if (margin_after(b, row, s.x, c) != ' ' && b.wrap_refused(s.y)) return refuse_input();
  if (b.inserting != 0 && s.x < b.wwd - 1) std::memmove(p + 1, p, static_cast<std::size_t>(b.wwd - 1 - s.x));
  *p = static_cast<char>(c);
  if (p >= b.lstptr) b.lstptr = p + 1;
  b.disp_line(s.y);
  if (row[b.wwd - 1] != ' ') b.word_wrap(&s.x, &s.y);
  b.forward(&s.x, &s.y);
}

void delete_character(Loop& s) {
  Buffer& b = s.b;
  char* row = b.row_start(s.y);
  std::memmove(row + s.x, row + s.x + 1, static_cast<std::size_t>(b.wwd - 1 - s.x));
  row[b.wwd - 1] = ' ';
  b.disp_line(s.y);
  b.test_para(s.x + 1, s.y);
}

// Backspace and Left: back one position, behind the row's text when crossing a row start.
// False at the buffer's first byte, where nothing moves.
bool step_left(Loop& s) {
  if (s.b.cursor_byte(s.x, s.y) == s.b.topptr) return false;
  s.b.backspace(&s.x, &s.y);
  if (s.x == s.b.wwd - 1) s.b.last_char(&s.x, &s.y);
  return true;
}

// Enter, and a Tab past the row's last stop. From a paste it is refused on the buffer's
// last line, where it could only take the cursor back to that line's start, and the paste's
// next line would be typed into it.
void line_end(Loop& s) {
  if (s.pasted && s.b.line_index(s.y) == s.b.lines - 1) return refuse_input();
  s.b.carrtn(&s.x, &s.y, s.b.inserting);
}

void tab(Loop& s) {
  const int n = 4 - s.x % 4;
  if (s.x + n < s.b.wwd) {
    if (s.b.inserting != 0)
      s.tabctr = n;
    else
      s.x += n;
  } else {
    line_end(s);
  }
}

void back_tab(Loop& s) {
  if (s.x >= 4) {
    s.x -= (s.x - 1) % 4 + 1;
  } else {
    s.b.upward(&s.y);
    s.x = ((s.b.wwd - 1) / 4) * 4;
  }
}

void page_up(Loop& s) {
  s.y = 0;
  for (int i = 0; i < s.b.wht; ++i) s.b.upward(&s.y);
}

void page_down(Loop& s) {
  s.y = s.b.wht;
  for (int i = 0; i < s.b.wht; ++i) s.b.downward(&s.y);
  s.y = 0;
}

void mark_begin(Buffer& b, int n) {
  b.blkbeg = n;
  if (b.blkbeg > b.blkend) b.blkend = b.lines;
  b.display_text();
}

void mark_end(Buffer& b, int n) {
  b.blkend = n;
  if (b.blkend < b.blkbeg) b.blkbeg = 1;
  b.display_text();
}

// The byte a typed character is stored as. The no-break space (255) shows as a blank but
// would join two words into one for the word wrap and the reform, which split at spaces
// only; it is stored as the space it looks like.
int stored_character(int typed) { return typed == 255 ? ' ' : typed; }

void depart(Loop& s) { s.depart = true; }

void end_block_marks(Loop& s) {
  s.b.blkbeg = s.b.blkend = 0;
  s.b.display_text();
}

void toggle_insert(Loop& s) {
  s.b.inserting ^= 1;
  insert_line(s.b.inserting);
}

void text_end(Loop& s) {
  s.b.find_end(&s.x, &s.y);
  s.b.display_text();
}

void text_start(Loop& s) {
  s.x = s.y = 0;
  s.b.bfptr = s.b.topptr;
  s.b.display_text();
}

// clang-format off
const Command kCommands[] = {
    {key::CTRL_B,     "Ctrl-B",     [](Loop& s) { s.y = s.b.wht - 1; }},
    {key::CTRL_D,     "Ctrl-D",     [](Loop& s) { s.b.delete_word(s.x, s.y); s.b.test_para(s.x, s.y); }},
    {key::BS,         "Backspace",  [](Loop& s) { if (step_left(s)) delete_character(s); }},
    {key::TAB,        "Tab",        tab},
    {key::ENTER,      "Enter",      line_end},
    {key::CTRL_T,     "Ctrl-T",     [](Loop& s) { s.y = 0; }},
    {key::ESC,        "Esc",        depart},
    {key::F2,         "F2",         depart},
    {key::SHIFT_TAB,  "Shift-Tab",  back_tab},
    {key::ALT_D,      "Alt-D",      [](Loop& s) { s.b.delete_line(s.y); }},
    {key::F3,         "F3",         [](Loop& s) { s.b.erase_buffer(&s.x, &s.y); }},
    {key::F4,         "F4",         [](Loop& s) { s.b.paraform(0, s.y); }},
    {key::F5,         "F5",         [](Loop& s) { mark_begin(s.b, s.b.line_index(s.y) + 1); }},
    {key::F6,         "F6",         [](Loop& s) { mark_end(s.b, s.b.line_index(s.y) + 1); }},
    {key::F7,         "F7",         [](Loop& s) { s.b.move_block(s.y); }},
    {key::F8,         "F8",         [](Loop& s) { s.b.copy_block(s.y); }},
    {key::F9,         "F9",         [](Loop& s) { s.b.delete_block(); }},
    {key::F10,        "F10",        end_block_marks},
    {key::HOME,       "Home",       [](Loop& s) { s.x = 0; }},
    {key::UP,         "Up",         [](Loop& s) { s.b.upward(&s.y); }},
    {key::PGUP,       "PgUp",       page_up},
    {key::LEFT,       "Left",       [](Loop& s) { step_left(s); }},
    {key::RIGHT,      "Right",      [](Loop& s) { s.b.forward(&s.x, &s.y); }},
    {key::END,        "End",        [](Loop& s) { s.b.last_char(&s.x, &s.y); }},
    {key::DOWN,       "Down",       [](Loop& s) { s.b.downward(&s.y); }},
    {key::PGDN,       "PgDn",       page_down},
    {key::INS,        "Ins",        toggle_insert},
    {key::DEL,        "Del",        delete_character},
    {key::CTRL_LEFT,  "Ctrl-Left",  [](Loop& s) { s.b.back_word(&s.x, &s.y, s.b.cursor_byte(s.x, s.y)); }},
    {key::CTRL_RIGHT, "Ctrl-Right", [](Loop& s) { s.b.fore_word(&s.x, &s.y, s.b.cursor_byte(s.x, s.y)); }},
    {key::CTRL_END,   "Ctrl-End",   text_end},
    {key::CTRL_HOME,  "Ctrl-Home",  text_start},
};
// clang-format on

// A key of the table runs its command; any other is typed when it is a character, and rings
// the bell when it is one the code page cannot show.
void run_command(Loop& s, int c) {
  for (const Command& command : kCommands) {
    if (command.key == c) return command.run(s);
  }
  if (const int typed = key::typed_character(c)) {
    enter_character(s, stored_character(typed));
  } else if (c == key::FOREIGN_CHAR) {
    ring_bell();
  }
}

// A paste is typed as inserted text whatever the mode, so that it overwrites nothing.
void run_pasted_or_typed(Loop& s, int c) {
  if (!s.pasted) return run_command(s, c);
  const int mode = s.b.inserting;
  s.b.inserting = 1;
  run_command(s, c);
  s.b.inserting = mode;
}

// The key the loop acts on next: the rest of a Tab's spaces (while the paste it came from
// goes on), else a key read, which clears the message shown.
int next_key(Loop& s) {
  if (s.tabctr > 0 && (!s.pasted || pc::pasting())) {
    --s.tabctr;
    return ' ';
  }
  s.tabctr = 0;
  const int c = get_char(pc::Paste::taken);
  s.pasted = pc::pasting();
  clear_message();
  return c;
}

}  // namespace

std::span<const Command> commands() { return kCommands; }

}  // namespace editor

void text_display(WINDOW* wnd1, char* bf, unsigned bsize) {
  editor::Buffer& b = editor::buffer();
  b.set_up(wnd1, bf, bsize);
  b.display_text();
}

void text_editor(WINDOW* wnd1, char* bf, unsigned bsize) {
  editor::Buffer& b = editor::buffer();
  b.set_up(wnd1, bf, bsize);
  editor::Loop s{b};
  b.display_text();
  b.findlast();
  while (!s.depart) {
    b.last_x = b.wnd->_wx + s.x + 1;
    b.last_y = b.wnd->_wy + s.y + 1;
    cursor(b.last_x, b.last_y);
    editor::run_pasted_or_typed(s, editor::next_key(s));
  }
  b.inserting = 0;
  editor::insert_line(b.inserting);
}
