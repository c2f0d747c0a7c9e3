// SPDX-License-Identifier: MIT
// Word wrap, the paragraph test and reform, and the commands on blocks of whole lines.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "editor/editor_internal.h"

namespace editor {

char* Buffer::line_start(int line) const { return topptr + static_cast<long>(line - 1) * wwd; }

// The word wrap's shift opens a blank at `from`, the first byte of the line after a full
// row: the text from there up to the first pair of blanks moves one place right. Without
// such a pair the buffer's last byte is pushed out. The end of the bytes that move:
char* Buffer::shift_end(char* from) const {
  char* b = from;
  while (b + 1 < endptr && !(b[0] == ' ' && b[1] == ' ')) ++b;
  return b + 1 < endptr ? b : endptr - 1;
}

void Buffer::open_blank_at(char* from) {
  std::memmove(from + 1, from, static_cast<std::size_t>(shift_end(from) - from));
  *from = ' ';
}

// Whether the shift would move text onto the buffer's last line, which the split that
// follows it would then push out of the buffer.
bool Buffer::shift_reaches_last_line(char* from) const {
  char* const end = shift_end(from);
  for (const char* p = std::max<const char*>(from, endptr - wwd - 1); p < end; ++p)
    if (*p != ' ') return true;
  return false;
}

// Whether the shift would push out the buffer's last byte while it holds text: no pair of
// blanks lies between `from` and the end of the buffer to take the moved bytes.
bool Buffer::shift_drops_text(char* from) const { return shift_end(from) == endptr - 1 && endptr[-1] != ' '; }

// The reflow below works in place only when every word of [s, e) lies inside one line and
// left of the margin column; then the write position never passes the read position. A
// word in a margin column (a run of letters longer than a line, or a full row that could
// not be split) could need more lines than the range has.
bool Buffer::reflows_in_place(const char* s, const char* e) const {
  const long end = e - topptr;
  for (long m = (s - topptr) / wwd * wwd + wwd - 1; m < end; m += wwd)
    if (topptr[m] != ' ') return false;
  return true;
}

// Fills the words of [s, e) greedily into lines, one blank between words, text ending at
// column wwd - 2 at the latest; `column` is the column of s. Each line the text goes on to
// moves blkbeg one line on. The rest of the range becomes blank.
void Buffer::reflow(char* s, char* e, int column) {
  char* r = s;
  char* w = s;
  while (r < e) {
    while (r < e && *r == ' ') ++r;
    if (r == e) break;
    int written = 0;  // bytes of the current word already on the current output line
    while (r < e && *r != ' ') {
      if (column >= wwd - 1) {
        w -= written;
        r -= written;
        column -= written;
        std::memset(w, ' ', static_cast<std::size_t>(written));
        w += wwd - column;
        column = 0;
        written = 0;
        ++blkbeg;
      }
      *w++ = *r++;
      ++column;
      ++written;
    }
    if (r < e) {
      *w++ = ' ';
      ++column;
    }
  }
  std::memset(w, ' ', static_cast<std::size_t>(e - w));
}

int Buffer::lastword(int x, int y) const {
  const char* row = row_start(y);
  for (int c = x; c <= wwd - 2; ++c)
    if (row[c] == ' ') return 0;
  return 1;
}

// The wrap is refused when the split would push text off the buffer's last line (text there
// before or after the shift), and on any row but the last when the shift would push out a
// last byte that holds text. It depends only on the rows below, so it is decided before
// the typed character is stored.
bool Buffer::wrap_refused(int y) const {
  char* const next_line = row_start(y) + wwd;
  const int line = line_index(y);
  return split_refused(y) || (line + 2 < lines && shift_reaches_last_line(next_line)) ||
         (line < lines - 1 && shift_drops_text(next_line));
}

void Buffer::word_wrap(int* x, int* y) {
  char* row = row_start(*y);
  char* margin = row + wwd - 1;
  const int line = line_index(*y);
  if (line < lines - 1) open_blank_at(margin + 1);
  const int svx = *x;
  const int svlw = lastword(*x, *y);
  *x = wwd - 1;
  if (wwd >= 2 && row[wwd - 2] != ' ') back_word(x, y, margin);
  const int tx = *x;
  break_line(x, y, 1, false);
  if (svlw == 1) {
    *x = svx - tx;
  } else {
    *x = svx;
    // Back to the row being typed in, if the cursor went on to the next one.
    if (line_index(*y) > line) upward(y);
  }
}

int Buffer::trailing_spaces(int y) const {
  const char* row = row_start(y);
  int n = 0;
  while (n < wwd && row[wwd - 1 - n] == ' ') ++n;
  return n;
}

int Buffer::first_wordlen(int y) const {
  const char* row = row_start(y);
  int c = 0;
  while (c < wwd - 1 && row[c] == ' ') ++c;
  int n = 0;
  for (; c <= wwd - 2 && row[c] != ' '; ++c) ++n;
  return n;
}

void Buffer::test_para(int x, int y) {
  if (scroll_lock() != 0) return;
  if (line_index(y) >= lines - 1) return;
  const int ts = trailing_spaces(y);
  const int fw = first_wordlen(y + 1);
  if (fw != 0 && ts > fw) paraform(x, y);
}

int Buffer::blankline(int line) const {
  const char* p = line_start(line);
  for (int c = 0; c < wwd; ++c)
    if (p[c] != ' ') return 0;
  return 1;
}

void Buffer::paraform(int x, int y) {
  const int n = line_index(y) + 1;
  if (blankline(n) != 0) return;
  if (blkbeg == 0) {
    blkbeg = n;
    blkend = n + 1;
    while (blkend < lines && blankline(blkend) == 0) ++blkend;
    --blkend;
  }
  if (n != blkbeg) x = 0;
  char* s = line_start(blkbeg) + x;
  char* e = line_start(blkend + 1);
  // Text left of the start column stays; when it ends in a word, the blank after it stays
  // too, so that the first word pulled up does not join it.
  if (x > 0 && x < wwd && s[-1] != ' ' && s[0] == ' ') {
    ++s;
    ++x;
  }
  if (reflows_in_place(s, e)) {
    reflow(s, e, x);
    ++blkbeg;
    if (blkbeg <= blkend) delete_block();
  }
  blkbeg = blkend = 0;
  display_text();
  findlast();
}

void Buffer::delete_block() {
  if (blkbeg == 0 || blkend == 0) {
    ring_bell();
    return;
  }
  char* a = line_start(blkbeg);
  char* b = line_start(blkend + 1);
  const long gone = b - a;
  std::memmove(a, b, static_cast<std::size_t>(endptr - b));
  std::memset(endptr - gone, ' ', static_cast<std::size_t>(gone));
  blkbeg = blkend = 0;
  if (lstptr >= b)
    lstptr -= gone;
  else if (lstptr > a)
    lstptr = a;
  display_text();
}

// The block lands directly before the cursor's line; moving takes it away from its old
// place first. A copy that does not fit below the cursor's line is not inserted.
void Buffer::mvblock(int y, int moving) {
  if (blkbeg == 0 || blkend == 0) {
    ring_bell();
    return;
  }
  const int cursor_line = line_index(y);
  if (in_block(cursor_line)) {
    error_message("Can't move/copy a block into itself");
    return;
  }
  const long len = static_cast<long>(blkend - blkbeg + 1) * wwd;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<std::size_t>(len)]);
  if (!copy) return;
  std::memcpy(copy.get(), line_start(blkbeg), static_cast<std::size_t>(len));
  long target = static_cast<long>(cursor_line) * wwd;
  if (moving != 0) {
    if (cursor_line > blkend - 1) target -= len;
    do_display_text = 0;
    delete_block();
    do_display_text = 1;
  }
  const long size = endptr - topptr;
  if (target + len <= size) {
    std::memmove(topptr + target + len, topptr + target, static_cast<std::size_t>(size - len - target));
    std::memcpy(topptr + target, copy.get(), static_cast<std::size_t>(len));
  }
  blkbeg = blkend = 0;
  display_text();
}

void Buffer::copy_block(int y) {
  mvblock(y, 0);
  findlast();
}

void Buffer::move_block(int y) {
  mvblock(y, 1);
  findlast();
}

}  // namespace editor
