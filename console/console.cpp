// SPDX-License-Identifier: MIT
// The text console on the software PC: a text window, the hardware cursor and a current
// attribute, writing straight into video memory, and the run-time services around it.

#include "console/console.h"
#include "console/reset.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/pc.h"

namespace console {
namespace {

constexpr int kCharBackspace = 8;
constexpr int kCharBell = 7;
constexpr int kCharLineFeed = 10;
constexpr int kCharReturn = 13;
constexpr int kCharEscape = 27;
constexpr int kCharDelete = 127;

// The text window in 0-based screen cells, both edges included.
struct Rect {
  int left = 0;
  int top = 0;
  int right = pc::kColumns - 1;
  int bottom = pc::kRows - 1;
};

constexpr std::uint8_t kStartAttribute = 0x07;  // light grey on black
constexpr int kNoScanOwed = -1;

// Everything the console keeps between calls, as a program just started has it.
struct State {
  Rect text_window;
  std::uint8_t attribute = kStartAttribute;
  int pending_scan = kNoScanOwed;  // the scan code that getch owes after a 0
};

State& state() {
  static State the_state;
  return the_state;
}

// The hardware cursor as a position inside the text window: the window library moves it
// too, and a cursor left outside the window is taken to the nearest window cell.
void cursor_in_window(int& column, int& row) {
  State& st = state();
  pc::cursor_position(column, row);
  column = std::clamp(column, st.text_window.left, st.text_window.right);
  row = std::clamp(row, st.text_window.top, st.text_window.bottom);
}

void scroll_window_up() {
  State& st = state();
  pc::scroll_rectangle_up(st.text_window.top, st.text_window.left, st.text_window.bottom, st.text_window.right,
                          st.attribute);
}

// Moves one row down from `row`, scrolling the window when the row is its last.
int next_row(int row) {
  if (row < state().text_window.bottom) return row + 1;
  scroll_window_up();
  return row;
}

// Writes one character as the console does: control characters move the cursor, every
// other byte is a glyph put at the cursor in the current attribute.
void put_char(unsigned char c) {
  State& st = state();
  int column = 0;
  int row = 0;
  cursor_in_window(column, row);
  switch (c) {
    case kCharReturn: column = st.text_window.left; break;
    case kCharLineFeed: row = next_row(row); break;
    case kCharBackspace:
      if (column > st.text_window.left) --column;
      break;
    case kCharBell: pc::bell(); break;
    default:
      pc::set_cell(column, row, pc::make_cell(c, st.attribute));
      if (++column > st.text_window.right) {
        column = st.text_window.left;
        row = next_row(row);
      }
  }
  pc::set_cursor_position(column, row);
}

void put_text(const std::string& text) {
  for (const char c : text) put_char(static_cast<unsigned char>(c));
}

// printf's formatting into a string of whatever length the result has.
std::string format(const char* fmt, std::va_list args) {
  std::va_list retry;
  va_copy(retry, args);
  char small[256];
  const int length = std::vsnprintf(small, sizeof small, fmt, args);
  std::string text;
  if (length < 0) {
    va_end(retry);
    return text;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(length));
  } else {
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, retry);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(retry);
  return text;
}

// Steps the cursor back over the last character of a line being typed: to the left, or to
// the end of the row above when the line had wrapped.
void erase_last_typed() {
  State& st = state();
  int column = 0;
  int row = 0;
  cursor_in_window(column, row);
  if (column > st.text_window.left) {
    --column;
  } else if (row > st.text_window.top) {
    --row;
    column = st.text_window.right;
  }
  pc::set_cell(column, row, pc::make_cell(' ', st.attribute));
  pc::set_cursor_position(column, row);
}

bool is_typed_character(int c) { return c >= ' ' && c != kCharDelete; }

}  // namespace

void window(int left, int top, int right, int bottom) {
  State& st = state();
  if (left < 1 || top < 1 || right > pc::kColumns || bottom > pc::kRows) return;
  if (left > right || top > bottom) return;
  st.text_window = Rect{left - 1, top - 1, right - 1, bottom - 1};
  pc::set_cursor_position(st.text_window.left, st.text_window.top);
}

void clrscr() {
  State& st = state();
  const std::uint16_t blank = pc::make_cell(' ', st.attribute);
  for (int row = st.text_window.top; row <= st.text_window.bottom; ++row)
    for (int column = st.text_window.left; column <= st.text_window.right; ++column) pc::set_cell(column, row, blank);
  pc::set_cursor_position(st.text_window.left, st.text_window.top);
}

void exit(int status) { pc::end_program(status); }

void textcolor(int c) { state().attribute = static_cast<std::uint8_t>((state().attribute & 0x70) | (c & 0x8F)); }

void textbackground(int c) {
  state().attribute = static_cast<std::uint8_t>((state().attribute & 0x8F) | ((c & 0x07) << 4));
}

// The intensity bit: a colour that is bright already stays as it is.
void highvideo() { state().attribute = static_cast<std::uint8_t>(state().attribute | 0x08); }

void gotoxy(int x, int y) {
  State& st = state();
  const int column = st.text_window.left + x - 1;
  const int row = st.text_window.top + y - 1;
  if (column < st.text_window.left || column > st.text_window.right) return;
  if (row < st.text_window.top || row > st.text_window.bottom) return;
  pc::set_cursor_position(column, row);
}

int cprintf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  put_text(text);
  return static_cast<int>(text.size());
}

void reset() { state() = State{}; }

int getch() {
  State& st = state();
  if (st.pending_scan != kNoScanOwed) {
    const int scan = st.pending_scan;
    st.pending_scan = kNoScanOwed;
    return scan;
  }
  const pc::Keystroke k = pc::read_key();
  if (k.character != 0) return k.character;
  st.pending_scan = k.scan;
  return 0;
}

int getkey() {
  const int c = getch();
  return c == 0 ? kScanKey + getch() : c;
}

// Only a character is echoed: the 0 of a key without one and the scan code that follows
// it are not characters the user typed.
int getche() {
  const bool scan_code_owed = state().pending_scan != kNoScanOwed;
  const int c = getch();
  if (c != 0 && !scan_code_owed) put_char(static_cast<unsigned char>(c));
  return c;
}

namespace {

// gets, ending at Esc too when `escape_ends`, after the first `length` characters the
// buffer holds already (shown at the cursor first); false when Esc ended it.
bool read_line(char* buffer, int size, bool escape_ends, int length = 0) {
  for (int i = 0; i < length; ++i) put_char(static_cast<unsigned char>(buffer[i]));
  bool escaped = false;
  for (;;) {
    const pc::Keystroke k = pc::read_key(pc::CtrlC::interrupts, pc::Paste::taken);
    const int c = k.character;
    if (c == kCharReturn && pc::pasting()) {
      if (pc::drop_paste()) pc::bell();
    } else if (c == kCharReturn) {
      break;
    } else if (c == kCharEscape && escape_ends && !pc::pasting()) {
      escaped = true;
      break;
    } else if (c == kCharBackspace) {
      if (length > 0) {
        --length;
        erase_last_typed();
      }
    } else if (is_typed_character(c)) {
      if (length < size - 1) {
        buffer[length++] = static_cast<char>(c);
        put_char(static_cast<unsigned char>(c));
      } else {
        pc::bell();
        pc::drop_paste();
      }
    }
  }
  buffer[length] = '\0';
  return !escaped;
}

}  // namespace

char* gets(char* buffer, int size) {
  if (size >= 1) read_line(buffer, size, false);
  return buffer;
}

bool gets_or_escape(char* buffer, int size) { return size < 1 || read_line(buffer, size, true); }

char* edit_line(char* buffer, int size) {
  if (size >= 1)
    read_line(buffer, size, false, static_cast<int>(::strnlen(buffer, static_cast<std::size_t>(size - 1))));
  return buffer;
}

int printf(const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const std::string text = format(fmt, args);
  va_end(args);
  pc::write_standard_output(text);
  return static_cast<int>(text.size());
}

void sleep_or_key(int seconds) { pc::pause_seconds_or_key(seconds); }

int toupper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::time_t time(std::time_t* t) { return std::time(t); }

}  // namespace console
