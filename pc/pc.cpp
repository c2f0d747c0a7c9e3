// SPDX-License-Identifier: MIT
#include "pc/pc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "pc/backend.h"
#include "pc/scan_codes.h"

namespace pc {
namespace {

// Keeps one in-memory PC state, a screen, cursor, keyboard queue and paste flags, and passes it to
// whichever backend is installed. Screen calls change only the cell array; present() hands the
// result to the device as a frame, and the waiting calls go through it first. Keys travel the
// other way: the device fills the queue, and read_key takes from it while it handles Scroll Lock,
// paste marks and Ctrl+C. Without a device the screen calls still work and the waits return at
// once.
constexpr std::uint16_t kBlankCell = make_cell(' ', 0x07);  // a blank in light grey on black
// Row 25, the first below the screen; current_frame() reports any larger row as this one.
constexpr int kCursorHiddenRow = kRows;
constexpr std::uint8_t kCtrlCCharacter = 3;

constexpr std::array<std::uint16_t, kCells> blank_screen() {
  std::array<std::uint16_t, kCells> cells{};
  cells.fill(kBlankCell);
  return cells;
}

// Everything the PC keeps between calls, as a PC just switched on has it, and the device
// that shows it.
struct State {
  // Row by row, so byte offset 3 * 160 + 4 * 2 = 488 is index 244, which is column 4 of row 3.
  std::array<std::uint16_t, kCells> video = blank_screen();
  int cursor_col = 0;
  int cursor_row = 0;
  std::uint16_t shape = kUnderlineCursor;
  std::deque<Keystroke> keyboard;
  bool in_paste = false;        // the paste's start has been read, its end not yet
  bool dropping_paste = false;  // the rest of the paste is dropped up to its end
  Backend* device = nullptr;
};

// Made at first use and never destroyed: the handler that gives the terminal back at exit
// reaches the PC, and it runs after the destructors of the statics made after it was
// registered.
State& state() {
  static State* const the_state = new State;
  return *the_state;
}

bool on_screen(int column, int row) { return column >= 0 && column < kColumns && row >= 0 && row < kRows; }

// The cell index that a segment and byte offset reach, or -1 when they reach none.
int cell_index(std::uint16_t segment, std::uint32_t offset) {
  if (segment != kMonoSegment && segment != kColourSegment) return -1;
  // A cell takes two bytes, so the last offset accepted is 3998, for cell 1999.
  if (offset % 2 != 0 || offset >= 2u * kCells) return -1;
  return static_cast<int>(offset / 2);
}

struct Rect {
  int top, left, bottom, right;
};

// Clips a BIOS scroll rectangle to the screen; false when nothing of it is left.
bool clip(Rect& r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, kRows - 1);
  r.right = std::min(r.right, kColumns - 1);
  // A rectangle wholly outside ends up inverted: top 30 and bottom 40 become 30 and 24, which
  // fails here.
  return r.top <= r.bottom && r.left <= r.right;
}

void copy_row_span(int from_row, int to_row, int left, int right) {
  std::array<std::uint16_t, kCells>& video = state().video;
  // `right` is inclusive, hence the + 1 for the end iterator.
  std::copy(video.begin() + from_row * kColumns + left, video.begin() + from_row * kColumns + right + 1,
            video.begin() + to_row * kColumns + left);
}

void fill_row_span(int row, int left, int right, std::uint8_t attribute) {
  std::array<std::uint16_t, kCells>& video = state().video;
  std::fill(video.begin() + row * kColumns + left, video.begin() + row * kColumns + right + 1,
            make_cell(' ', attribute));
}

}  // namespace

std::uint16_t peek(std::uint16_t segment, std::uint32_t offset) {
  const int i = cell_index(segment, offset);
  return i < 0 ? 0 : state().video[static_cast<std::size_t>(i)];
}

void poke(std::uint16_t segment, std::uint32_t offset, std::uint16_t word) {
  const int i = cell_index(segment, offset);
  if (i >= 0) state().video[static_cast<std::size_t>(i)] = word;
}

std::uint16_t cell(int column, int row) {
  return on_screen(column, row) ? state().video[static_cast<std::size_t>(row * kColumns + column)] : 0;
}

void set_cell(int column, int row, std::uint16_t word) {
  if (on_screen(column, row)) state().video[static_cast<std::size_t>(row * kColumns + column)] = word;
}

void set_cursor_position(int column, int row) {
  // The BIOS keeps the column and row in one byte each.
  state().cursor_col = column & 0xFF;
  // Masking can bring a position back on screen: 256 becomes 0, while -1 becomes 255 and stays off
  // it.
  state().cursor_row = row & 0xFF;
}

void cursor_position(int& column, int& row) {
  column = state().cursor_col;
  row = state().cursor_row;
}

void set_cursor_shape(std::uint16_t new_shape) { state().shape = new_shape; }

std::uint16_t cursor_shape() { return state().shape; }

void write_cells(std::uint8_t character, std::uint8_t attribute, int count) {
  State& st = state();
  if (!on_screen(st.cursor_col, st.cursor_row) || count <= 0) return;
  const int start = st.cursor_row * kColumns + st.cursor_col;
  // From column 78 of row 24, start is 1998; a count of 10 is cut at 2000, so two cells are
  // written.
  const int end = std::min(start + count, kCells);
  std::fill(st.video.begin() + start, st.video.begin() + end, make_cell(character, attribute));
}

void scroll_rectangle_up(int top, int left, int bottom, int right, std::uint8_t fill_attribute) {
  Rect r{top, left, bottom, right};
  if (!clip(r)) return;
  // Going downwards reads each row before it is overwritten. A rectangle of one row skips the loop
  // and is only blanked.
  for (int row = r.top; row < r.bottom; ++row) copy_row_span(row + 1, row, r.left, r.right);
  fill_row_span(r.bottom, r.left, r.right, fill_attribute);
}

void scroll_rectangle_down(int top, int left, int bottom, int right, std::uint8_t fill_attribute) {
  Rect r{top, left, bottom, right};
  if (!clip(r)) return;
  // Runs from the bottom up, since the other direction would copy the top row into all the rows
  // below.
  for (int row = r.bottom; row > r.top; --row) copy_row_span(row - 1, row, r.left, r.right);
  fill_row_span(r.top, r.left, r.right, fill_attribute);
}

int video_mode() {
  Backend* device = state().device;
  return device != nullptr && !device->has_colour() ? kMonoMode : kColourMode;
}

bool key_waiting() {
  State& st = state();
  if (st.keyboard.empty() && st.device != nullptr) st.device->collect_keys(st.keyboard, 0);
  return !st.keyboard.empty();
}

void idle() {
  present();
  State& st = state();
  if (st.device != nullptr && st.keyboard.empty()) st.device->collect_keys(st.keyboard, -1);
}

Keystroke read_key(CtrlC ctrl_c, Paste paste) {
  State& st = state();
  for (;;) {
    // Tested again after idle(), so a wait that brought no key simply starts over.
    while (st.keyboard.empty()) {
      if (st.device == nullptr) return kEscKey;  // no keyboard at all: Esc ends every loop
      idle();
    }
    // Copied, because pop_front() destroys the queued element.
    const Keystroke k = st.keyboard.front();
    st.keyboard.pop_front();
    if (k == kScrollLockKey) {
      st.device->toggle_scroll_lock();
      continue;
    }
    if (k == kPasteStart || k == kPasteEnd) {
      st.in_paste = k == kPasteStart;
      // Either mark ends the dropping, so a new paste is judged afresh and a refused one rings its
      // own bell.
      st.dropping_paste = false;
      continue;
    }
    // Also catches the remainder of a paste whose start an earlier read accepted.
    if (st.in_paste && !st.dropping_paste && paste == Paste::refused) {
      st.dropping_paste = true;
      st.device->bell();
    }
    // Comes before the Ctrl+C test, so a character 3 inside a dropped paste does not interrupt.
    if (st.dropping_paste) continue;
    if (k.character != kCtrlCCharacter || ctrl_c == CtrlC::is_a_key) return k;
    st.device->interrupt();
  }
}

bool pasting() { return state().in_paste && !state().dropping_paste; }

bool drop_paste() {
  State& st = state();
  if (!st.in_paste || st.dropping_paste) return false;
  st.dropping_paste = true;
  // The end mark stays queued for read_key, which clears both flags on meeting it. An empty queue
  // counts as more to come.
  return st.keyboard.empty() || st.keyboard.front() != kPasteEnd;
}

std::uint8_t shift_state() {
  Backend* device = state().device;
  return device != nullptr && device->scroll_lock() ? kScrollLockBit : 0;
}

void bell() {
  if (Backend* device = state().device) device->bell();
}

InterruptibleWork::InterruptibleWork() {
  if (Backend* device = state().device) device->interrupt_key_acts_at_once(true);
}

InterruptibleWork::~InterruptibleWork() {
  if (Backend* device = state().device) device->interrupt_key_acts_at_once(false);
}

void pause_seconds(int seconds) {
  present();
  Backend* device = state().device;
  if (device != nullptr && seconds > 0) device->pause(seconds * 1000);
}

void pause_seconds_or_key(int seconds) {
  present();
  State& st = state();
  if (st.device != nullptr && seconds > 0 && st.keyboard.empty())
    st.device->pause_until_key(st.keyboard, seconds * 1000);
  st.keyboard.clear();
  // The end mark may have gone with the queue; a flag left set would make later typed keys pass
  // for pasted text.
  st.in_paste = false;
  st.dropping_paste = false;
}

void present() {
  if (Backend* device = state().device) device->show(current_frame());
}

void end_program(int status) {
  // The last frame must go out before finish() gives the device back.
  present();
  if (Backend* device = state().device) device->finish();
  std::exit(status);
}

void write_standard_output(std::string_view text) {
  if (Backend* device = state().device) {
    device->standard_output(text);
  } else {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
}

// Only the pointer is kept and it is never deleted here, so the backend must outlive its use.
void install_backend(Backend* backend) { state().device = backend; }

void reset() {
  // Saved first, because the fresh State assigned next has a null device.
  Backend* const device = state().device;
  state() = State{};
  state().device = device;
}

Frame current_frame() {
  const State& st = state();
  return Frame{st.video, st.cursor_col, st.cursor_row >= kCursorHiddenRow ? kCursorHiddenRow : st.cursor_row, st.shape};
}

}  // namespace pc
