// SPDX-License-Identifier: MIT
// Long random key streams into the editor on buffers of several shapes. After every key:
// the bytes around the buffer and its partial last line are untouched, the cursor is in the
// window, the view pointers keep their order, the window shows the view, a typed character
// (32..126 or 128..255) that starts no word wrap lands as typed, a typed character whose wrap
// is refused changes no byte and leaves the cursor, one answered otherwise with
// " End of Buffer " changes no byte besides its own, a typed character or a Tab loses no
// byte of text anywhere in the buffer, and the words of the text are what the key's own edit
// leaves (a reform only moves words, and a line split of Enter or of a word wrap never loses
// one).
//
// TALV_EDITOR_SEED=<number> repeats a run; the seed is printed with every failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor_fixture.h"

namespace {

using editortest::EditorFixture;

constexpr int kGuard = 32;
constexpr char kGuardByte = '\x5A';
constexpr int kKeysPerShape = 8000;

bool is_command(int c) {
  const auto table = editor::commands();
  return std::any_of(table.begin(), table.end(), [c](const editor::Command& command) { return command.key == c; });
}

// The editor's commands but those that end the editing (Esc, F2) or ask a question (F3),
// in the table's order.
const std::vector<int> kTableKeys = [] {
  std::vector<int> keys;
  for (const editor::Command& command : editor::commands())
    if (command.key != key::ESC && command.key != key::F2 && command.key != key::F3) keys.push_back(command.key);
  return keys;
}();

bool in_table(int c) { return key::typed_character(c) != 0 || is_command(c); }

// Keys that leave every byte of the buffer as it was.
bool keeps_buffer(int c, bool inserting) {
  switch (c) {
    case key::CTRL_B:
    case key::CTRL_T:
    case key::F5:
    case key::F6:
    case key::F10:
    case key::HOME:
    case key::UP:
    case key::PGUP:
    case key::LEFT:
    case key::RIGHT:
    case key::END:
    case key::DOWN:
    case key::PGDN:
    case key::INS:
    case key::CTRL_LEFT:
    case key::CTRL_RIGHT:
    case key::CTRL_END:
    case key::CTRL_HOME: return true;
    case key::ENTER:
    case key::TAB: return !inserting;
    default: return !in_table(c);
  }
}

struct Shape {
  const char* name;
  int cols;
  int rows;
  int line_count;
  int tail;  // bytes after the last whole line
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// The buffer with the NULs of its trailing blank run turned into spaces, as the end-of-text
// scan makes them.
std::string blank_trailing_nuls(std::string b) {
  for (std::size_t n = b.size(); n > 1 && (b[n - 1] == ' ' || b[n - 1] == '\0'); --n) b[n - 1] = ' ';
  return b;
}

// The buffer's words line by line (a word never runs on into the next line here).
std::vector<std::string> words(const std::string& buffer, int cols) {
  const std::string b = blank_trailing_nuls(buffer);
  std::vector<std::string> all;
  std::string w;
  for (std::size_t i = 0; i <= b.size(); ++i) {
    if (i == b.size() || b[i] == ' ' || i % static_cast<std::size_t>(cols) == 0) {
      if (!w.empty()) all.push_back(w);
      w.clear();
    }
    if (i < b.size() && b[i] != ' ') w.push_back(b[i]);
  }
  std::sort(all.begin(), all.end());
  return all;
}

// Every byte of text in the buffer, wherever it stands: the bytes that are not blanks, sorted.
std::string text_bytes(const std::string& buffer) {
  std::string b = blank_trailing_nuls(buffer);
  b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
  std::sort(b.begin(), b.end());
  return b;
}

std::string blank_nuls(std::string s) {
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

// The state before a key, and the key.
struct Before {
  std::string bytes;
  long cursor = 0;  // offset of the cursor byte
  int x = 0;
  int y = 0;
  bool inserting = false;
  int key = 0;
  bool in_prompt = false;  // read by the erase question, not by the loop
};

// The buffer after deleting the byte at `at` from its row, as Del does before its reform.
std::string delete_char_at(std::string b, long at, int cols) {
  const long row_end = (at / cols + 1) * cols;
  b.erase(static_cast<std::size_t>(at), 1);
  b.insert(static_cast<std::size_t>(row_end - 1), 1, ' ');
  return b;
}

std::string delete_word_at(std::string b, long at, int cols) {
  const long row_end = (at / cols + 1) * cols;
  long q = at;
  if (b[static_cast<std::size_t>(q)] != ' ')
    while (q < row_end && b[static_cast<std::size_t>(q)] != ' ') ++q;
  while (q < row_end && b[static_cast<std::size_t>(q)] == ' ') ++q;
  b.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(q - at));
  b.insert(static_cast<std::size_t>(row_end - (q - at)), static_cast<std::size_t>(q - at), ' ');
  return b;
}

bool last_line_blank(const std::string& b, int cols) {
  return b.find_first_not_of(' ', b.size() - static_cast<std::size_t>(cols)) == std::string::npos;
}

// The line split of Enter in insert mode, when two lines follow the cursor's line and the
// buffer's last line, which the split pushes out, is blank.
std::string split_at(std::string b, long at, int cols) {
  const long lines = static_cast<long>(b.size()) / cols;
  if (at / cols + 2 >= lines || !last_line_blank(b, cols)) return b;
  const long x = at % cols;
  std::string moved = b.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(cols - x));
  moved.append(static_cast<std::size_t>(x), ' ');
  b.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(cols - x), static_cast<std::size_t>(cols - x), ' ');
  b.insert(static_cast<std::size_t>((at / cols + 1) * cols), moved);
  b.resize(static_cast<std::size_t>(lines * cols));
  return b;
}

// A printable character entered at `at`, and whether the row's margin then holds text, so
// that the word wrap takes over.
struct Typed {
  std::string bytes;
  bool wraps = false;
};

// Refused at the buffer's last byte, on a full last line and (inserting) on a row whose
// margin holds text; stored otherwise.
Typed typed_at(std::string b, long at, int cols, char c, bool inserting) {
  const auto row = static_cast<std::size_t>(at / cols * cols);
  const auto x = static_cast<std::size_t>(at % cols);
  const auto margin = row + static_cast<std::size_t>(cols) - 1;
  const bool last_line = static_cast<long>(row) + cols == static_cast<long>(b.size());
  if (at == static_cast<long>(b.size()) - 1) return {b};
  if (inserting && ((last_line && cols >= 2 && b[margin - 1] != ' ') || b[margin] != ' ')) return {b};
  if (inserting) {
    b.erase(margin, 1);
    b.insert(row + x, 1, c);
  } else {
    b[row + x] = c;
  }
  const bool wraps = b[margin] != ' ';
  return {b, wraps};
}

// The word wrap's shift below a row that is not the buffer's last line: a blank opens at the
// start of the next row, the text from there up to the first pair of blanks moving one place
// right; without such a pair the buffer's last byte goes.
// The byte the shift overwrites or, without a pair of blanks, drops: b.size() - 1.
std::size_t shift_end(const std::string& b, std::size_t from) {
  std::size_t end = from;
  while (end + 1 < b.size() && !(b[end] == ' ' && b[end + 1] == ' ')) ++end;
  return end + 1 < b.size() ? end : b.size() - 1;
}

std::string shift_below(std::string b, long at, int cols) {
  const auto from = static_cast<std::size_t>((at / cols + 1) * cols);
  if (from >= b.size()) return b;
  b.erase(shift_end(b, from), 1);
  b.insert(from, 1, ' ');
  return b;
}

// Whether the shift below the row at `at` would drop the buffer's last byte while it holds
// text.
bool shift_drops_text(const std::string& b, long at, int cols) {
  const auto from = static_cast<std::size_t>((at / cols + 1) * cols);
  return from < b.size() && shift_end(b, from) == b.size() - 1 && b.back() != ' ';
}

// The wrap is refused when its shift would drop a byte of text, and on a row with two lines
// below it when the wrap would leave text on the buffer's last line, text that the split
// would push out.
bool wrap_refused(const std::string& b, long at, int cols) {
  const long lines = static_cast<long>(b.size()) / cols;
  if (shift_drops_text(b, at, cols)) return true;
  return at / cols + 2 < lines && !last_line_blank(shift_below(b, at, cols), cols);
}

// The buffer's words after a wrap: the shift, then a split that moves the row's last word
// down whole and loses no line, and a reform that only moves words. A refused split comes
// without the shift.
std::string wrap_shifted(const std::string& b, long at, int cols) {
  return wrap_refused(b, at, cols) ? b : shift_below(b, at, cols);
}

class RandomKeys : public EditorFixture, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    const char* env = std::getenv("TALV_EDITOR_SEED");
    seed = env != nullptr ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : std::random_device{}();
    rng.seed(seed);
  }

  int pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  // Text of words of varying length, a few NULs and code page 437 letters and signs (128..254)
  // among the letters, some blank lines.
  std::string random_text(std::size_t size) {
    std::string t;
    while (t.size() < size) {
      const int roll = pick(10);
      if (roll == 0) {
        t.append(static_cast<std::size_t>(shape().cols), ' ');
      } else {
        const int len = 1 + pick(shape().cols + 2);
        for (int i = 0; i < len; ++i) t.push_back(random_letter());
        t.append(static_cast<std::size_t>(1 + pick(3)), ' ');
      }
    }
    t.resize(size);
    if (pick(3) == 0) std::fill(t.begin() + static_cast<long>(size / 2), t.end(), pick(2) == 0 ? ' ' : '\0');
    return t;
  }

  char random_letter() {
    const int roll = pick(40);
    if (roll == 0) return '\0';
    if (roll < 5) return static_cast<char>(128 + pick(127));
    return static_cast<char>('a' + pick(26));
  }

  // Typed characters 128..255 share their codes with commands (Alt-D, F1 to F10, the cursor
  // keys) and must act as text all the same.
  int random_key() {
    const int roll = pick(100);
    if (roll < 30) return 'a' + pick(26);
    if (roll < 40) return ' ';
    if (roll < 45) return 32 + pick(95);
    if (roll < 52) return key::TEXT + 128 + pick(128);
    if (roll < 90) return kTableKeys[static_cast<std::size_t>(pick(static_cast<int>(kTableKeys.size())))];
    if (roll < 91) return key::F3;
    if (roll < 92) return key::FOREIGN_CHAR;
    int c = 0;
    do c = 1 + pick(255);
    while (in_table(c));
    return c;
  }

  const Shape& shape() const { return GetParam(); }
  static bool end_of_buffer_shown() { return pc::scripted::text_at(50, 23, 17) == "\xB3 End of Buffer \xB3"; }
  std::string buffer_bytes() const { return std::string(editor::buffer().topptr, editor::buffer().endptr); }

  std::string where() const {
    std::ostringstream s;
    s << "seed " << seed << " (TALV_EDITOR_SEED), shape " << shape().name << ", key #" << step << " code "
      << before.key;
    return s.str();
  }

  void check_after_key() {
    const Shape& sh = shape();
    const editor::Buffer& ed = editor::buffer();
    for (int i = 0; i < kGuard; ++i) {
      ASSERT_EQ(store[static_cast<std::size_t>(i)], kGuardByte) << where();
      ASSERT_EQ(store[store.size() - 1 - static_cast<std::size_t>(i)], kGuardByte) << where();
    }
    const auto tail = static_cast<std::size_t>(sh.tail);
    ASSERT_EQ(std::string(ed.endptr, tail), std::string(tail, 't')) << where();
    ASSERT_LE(ed.topptr, ed.bfptr) << where();
    ASSERT_LE(ed.bfptr + ed.wsz, ed.endptr) << where();
    ASSERT_EQ((ed.bfptr - ed.topptr) % sh.cols, 0) << where();
    ASSERT_LE(ed.topptr, ed.lstptr) << where();
    ASSERT_LE(ed.lstptr, ed.endptr) << where();
    ASSERT_EQ(ed.do_display_text, 1) << where();
    const int x = cursor_x();
    const int y = cursor_y();
    ASSERT_TRUE(x >= 0 && x < sh.cols && y >= 0 && y < sh.rows) << where() << ": cursor " << x << "," << y;
    if (!before.in_prompt) {
      int cx = 0;
      int cy = 0;
      pc::cursor_position(cx, cy);
      ASSERT_EQ(cx, ed.last_x) << where();
      ASSERT_EQ(cy, ed.last_y) << where();
    }
    for (int r = 0; r < sh.rows; ++r) {
      // The entry draws the view before the trailing NULs become spaces; both show as blanks.
      const std::string view(ed.bfptr + r * sh.cols, static_cast<std::size_t>(sh.cols));
      ASSERT_EQ(blank_nuls(shown(r)), blank_nuls(view)) << where() << ": row " << r;
      const int n = ed.line_index(r) + 1;
      const bool marked = (ed.blkbeg != 0 || ed.blkend != 0) && n >= ed.blkbeg && n <= ed.blkend;
      ASSERT_EQ(shown_attribute(r), marked ? win->wcolor[ACCENT] : win->wcolor[NORMAL]) << where() << ": row " << r;
    }
    check_words();
  }

  // What the key did to the text, as far as its own edit can be told from outside.
  void check_words() {
    if (before.in_prompt || before.key == key::F3) return;
    const std::string now = buffer_bytes();
    const int cols = shape().cols;
    const int c = before.key;
    if (keeps_buffer(c, before.inserting)) {
      ASSERT_EQ(now, before.bytes) << where();
      return;
    }
    if (const int t = key::typed_character(c)) {
      const char stored = t == 255 ? ' ' : static_cast<char>(t);  // a no-break space goes in as a space
      const Typed typed = typed_at(before.bytes, before.cursor, cols, stored, before.inserting);
      // A character whose wrap is refused is refused itself: nothing is stored, the cursor stays.
      if (typed.wraps && wrap_refused(typed.bytes, before.cursor, cols)) {
        ASSERT_TRUE(end_of_buffer_shown()) << where() << ": a refused wrap";
        ASSERT_EQ(now, before.bytes) << where() << ": a refused wrap stored something";
        ASSERT_EQ(cursor_x(), before.x) << where() << ": a refused wrap moved the cursor";
        ASSERT_EQ(cursor_y(), before.y) << where() << ": a refused wrap moved the cursor";
        return;
      }
      // Whatever the wrap and the reform move, the text keeps every byte, and gains only the
      // typed one (in overwrite mode, in place of the byte it overwrote).
      ASSERT_EQ(text_bytes(now), text_bytes(typed.bytes)) << where() << ": a byte of text lost or made";
      // Whatever else refused the character, no other byte has changed.
      if (end_of_buffer_shown()) {
        ASSERT_EQ(now, typed.bytes) << where() << ": End of Buffer shown";
        return;
      }
      if (typed.wraps) {
        ASSERT_EQ(words(now, cols), words(wrap_shifted(typed.bytes, before.cursor, cols), cols)) << where();
      } else {
        ASSERT_EQ(now, typed.bytes) << where();
      }
      return;
    }
    // The spaces of a Tab in insert mode, and their wraps, lose no byte of text either.
    if (c == key::TAB && before.inserting) {
      ASSERT_EQ(text_bytes(now), text_bytes(before.bytes)) << where() << ": a Tab lost a byte of text";
    }
    std::optional<std::string> expected;
    if (c == key::F4) expected = before.bytes;
    if (c == key::DEL) expected = delete_char_at(before.bytes, before.cursor, cols);
    if (c == key::CTRL_D) expected = delete_word_at(before.bytes, before.cursor, cols);
    if (c == key::BS) {
      const long at =
          (editor::buffer().bfptr - editor::buffer().topptr) + static_cast<long>(cursor_y()) * cols + cursor_x();
      expected = before.cursor == 0 ? before.bytes : delete_char_at(before.bytes, at, cols);
    }
    const bool tab_as_enter = c == key::TAB && before.x + (4 - before.x % 4) >= cols;
    if ((c == key::ENTER || tab_as_enter) && before.inserting) expected = split_at(before.bytes, before.cursor, cols);
    if (expected) {
      ASSERT_EQ(words(now, cols), words(*expected, cols)) << where();
    }
  }

  void remember(int c) {
    before.bytes = buffer_bytes();
    before.x = cursor_x();
    before.y = cursor_y();
    before.cursor =
        (editor::buffer().bfptr - editor::buffer().topptr) + static_cast<long>(before.y) * shape().cols + before.x;
    before.inserting = editor::buffer().inserting != 0;
    before.key = c;
  }

  unsigned seed = 0;
  std::mt19937 rng;
  std::vector<char> store;
  Before before;
  int step = 0;
};

TEST_P(RandomKeys, KeepBufferViewAndWordsSound) {
  const Shape& sh = GetParam();
  open_window(sh.cols, sh.rows);
  const std::size_t bsize = static_cast<std::size_t>(sh.cols * sh.line_count + sh.tail);
  store.assign(bsize + 2 * kGuard, kGuardByte);
  const std::string start = random_text(static_cast<std::size_t>(sh.cols * sh.line_count));
  std::copy(start.begin(), start.end(), store.begin() + kGuard);
  std::fill(store.begin() + kGuard + static_cast<long>(start.size()), store.end() - kGuard, 't');

  bool ended = false;
  bool prompt = false;
  pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
    if (ended) return std::nullopt;
    if (step > 0) check_after_key();
    if (step >= kKeysPerShape || HasFatalFailure()) {
      before.in_prompt = true;
      if (prompt) {
        prompt = false;
        return key::keystroke_of('n');
      }
      ended = true;
      return key::keystroke_of(key::ESC);
    }
    if (pick(50) == 0) pc::scripted::set_scroll_lock(pick(2) == 0);
    int c = 0;
    if (prompt) {
      c = pick(4) == 0 ? random_key() : (pick(5) == 0 ? 'y' : 'n');
      prompt = !(c == 'y' || c == 'Y' || c == 'n' || c == 'N');
      before.in_prompt = true;
      before.key = c;
    } else {
      remember(c = random_key());
      before.in_prompt = false;
      prompt = c == key::F3;
    }
    ++step;
    return key::keystroke_of(c);
  });
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TALV_EDITOR_SEED)");
  try {
    text_editor(win, store.data() + kGuard, static_cast<unsigned>(bsize));
  } catch (const pc::scripted::OutOfKeys&) {
    ADD_FAILURE() << where() << ": the editor read a key after the closing Esc";
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(pc::cursor_shape(), pc::kUnderlineCursor);
}

INSTANTIATE_TEST_SUITE_P(Editor, RandomKeys,
                         ::testing::Values(Shape{"Record60x5", 60, 5, 5, 0}, Shape{"Narrow10x4", 10, 4, 4, 0},
                                           Shape{"PartialLastLine", 60, 5, 5, 10}, Shape{"ScrollingView", 10, 4, 13, 7},
                                           Shape{"OneRow", 10, 1, 6, 3}, Shape{"OneColumn", 1, 3, 8, 0},
                                           Shape{"TwoColumns", 2, 4, 9, 1}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
