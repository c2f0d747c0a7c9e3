// SPDX-License-Identifier: MIT
#include "pc/screen_writer.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/cp437.h"

namespace pc {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kShowCursorMode = "\x1b[?25h";
constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black
constexpr int kPendingWrap = kColumns;          // the column after writing the last cell of a row
// Blanks shorter than this go out as spaces: an erase and the move past it cost more.
constexpr int kShortestErase = 8;
// A changed span narrower than this is not worth an insert and a delete (six bytes and two
// cursor moves); a shift of more places than this is not looked for.
constexpr int kShortestShift = 4;
constexpr int kLongestShift = 8;

// ANSI colour numbers of the PC colours (PC: black, blue, green, cyan, red, magenta, brown, grey).
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// How a PC attribute is drawn on a terminal of a given depth.
struct Look {
  int foreground = -1;  // ANSI 0..15, or -1 for the terminal's own
  int background = -1;  // ANSI 0..7, or -1
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  bool invisible = false;  // black on black on a monochrome screen: the character is not drawn
};

// The monochrome adapter's reading of an attribute: a light background (or a black
// foreground on a coloured one) is reverse video, foreground 1 is underlined, intensity is bold.
Look monochrome_look(std::uint8_t attribute) {
  const int fg = attribute & 7;
  const int bg = (attribute >> 4) & 7;
  Look look;
  look.reverse = bg == 7 || (bg != 0 && fg == 0);
  look.underline = !look.reverse && fg == 1;
  look.bold = (attribute & 0x08) != 0;
  look.blink = (attribute & 0x80) != 0;
  look.invisible = fg == 0 && bg == 0;
  return look;
}

Look look_of(std::uint8_t attribute, ColourDepth depth) {
  if (depth == ColourDepth::none) return monochrome_look(attribute);
  Look look;
  const bool bright = (attribute & 0x08) != 0;
  look.foreground = kAnsiOfPc[attribute & 7];
  if (depth == ColourDepth::sixteen) {
    if (bright) look.foreground += 8;
  } else {
    look.bold = bright;
  }
  look.background = kAnsiOfPc[(attribute >> 4) & 7];
  look.blink = (attribute & 0x80) != 0;
  return look;
}

void add_parameter(std::string& params, int value) {
  if (!params.empty()) params.push_back(';');
  params += std::to_string(value);
}

int foreground_parameter(int ansi) { return ansi < 8 ? 30 + ansi : 90 + ansi - 8; }

// The SGR parameters that turn on everything `look` has, after a reset.
std::string full_parameters(const Look& look) {
  std::string p = "0";
  if (look.bold) add_parameter(p, 1);
  if (look.underline) add_parameter(p, 4);
  if (look.blink) add_parameter(p, 5);
  if (look.reverse) add_parameter(p, 7);
  if (look.foreground >= 0) add_parameter(p, foreground_parameter(look.foreground));
  if (look.background >= 0) add_parameter(p, 40 + look.background);
  return p;
}

void add_switch(std::string& p, bool was, bool is, int on, int off) {
  if (was != is) add_parameter(p, is ? on : off);
}

// The SGR parameters that change `from` into `to`; empty also when the change would end an
// attribute the terminal cannot end alone (bold and blink never can; underline and reverse
// where `ends_underline_and_reverse`), and only a reset does it.
std::optional<std::string> changed_parameters(const Look& from, const Look& to, bool ends_underline_and_reverse) {
  const bool ends_one = (from.bold && !to.bold) || (from.blink && !to.blink);
  const bool ends_other = (from.underline && !to.underline) || (from.reverse && !to.reverse);
  if (ends_one || (ends_other && !ends_underline_and_reverse)) return std::nullopt;
  std::string p;
  if (!from.bold && to.bold) add_parameter(p, 1);
  add_switch(p, from.underline, to.underline, 4, 24);
  if (!from.blink && to.blink) add_parameter(p, 5);
  add_switch(p, from.reverse, to.reverse, 7, 27);
  if (from.foreground != to.foreground) add_parameter(p, foreground_parameter(to.foreground));
  if (from.background != to.background) add_parameter(p, 40 + to.background);
  return p;
}

std::string csi(const std::string& params, char final) { return std::string{kEsc, '['} + params + final; }

// CSI with a count that may be left out when it is 1.
std::string csi_count(int n, char final) { return csi(n == 1 ? "" : std::to_string(n), final); }

// The terminal's cup, or its home for the top left corner.
std::string cursor_address(int column, int row) {
  if (column == 0 && row == 0) return csi("", 'H');
  return csi(std::to_string(row + 1) + ";" + std::to_string(column + 1), 'H');
}

const std::string& shortest(const std::string& a, const std::string& b) { return b.size() < a.size() ? b : a; }

enum ShapeClass { kUnderline = 0, kBlock = 1 };

// A PC cursor of three scan lines or more (or split, start below end) looks like a block.
ShapeClass shape_class(std::uint16_t shape) {
  const int start = (shape >> 8) & 0x1F;
  const int end = shape & 0x1F;
  return start > end || end - start >= 3 ? kBlock : kUnderline;
}

// Bit 5 of the start line switches the PC's cursor off.
constexpr std::uint16_t kCursorOffBit = 0x2000;

std::string shape_sequence(CursorShapes shapes, ShapeClass c) {
  switch (shapes) {
    case CursorShapes::decscusr: return c == kBlock ? "\x1b[1 q" : "\x1b[3 q";  // blinking, as the PC's cursor
    case CursorShapes::linux_console: return c == kBlock ? "\x1b[?6c" : "\x1b[?2c";
    case CursorShapes::none: break;
  }
  return {};
}

// The character of the terminal that draws each line-drawing letter, from terminfo's acsc
// pairs; only printable ASCII is taken, so no byte above 127 or control byte goes out.
std::array<char, 128> terminal_line_drawing(std::string_view acsc) {
  std::array<char, 128> drawn{};
  for (std::size_t i = 0; i + 1 < acsc.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(acsc[i]);
    const auto shown = static_cast<unsigned char>(acsc[i + 1]);
    if (letter < 128 && shown > ' ' && shown < 127) drawn[letter] = static_cast<char>(shown);
  }
  return drawn;
}

}  // namespace

Glyphs Glyphs::utf8() {
  Glyphs g;
  for (int code = 0; code < 256; ++code)
    cp437::append_utf8(g.text[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code));
  return g;
}

Glyphs glyphs_for_codeset(Codeset& codeset, std::string_view acsc, const std::string& smacs, const std::string& rmacs,
                          const std::string& enacs) {
  const std::array<char, 128> drawn = terminal_line_drawing(acsc);
  const bool switches = !smacs.empty() && !rmacs.empty();
  const bool one_byte = codeset.single_byte();
  Glyphs g;
  bool any_line_drawing = false;
  for (int i = 0; i < 256; ++i) {
    const auto code = static_cast<std::uint8_t>(i);
    const auto at = static_cast<std::size_t>(i);
    const char32_t glyph = cp437::glyph(code);
    if (glyph < 128) {
      g.text[at] = std::string(1, static_cast<char>(glyph));
      continue;
    }
    if (one_byte) {
      const std::string own = codeset.encode(glyph);
      if (own.size() == 1 && static_cast<unsigned char>(own[0]) >= 0xA0) {
        g.text[at] = own;
        continue;
      }
    }
    g.text[at] = std::string(1, cp437::ascii_stand_in(code));
    const char letter = cp437::line_drawing(code);
    if (switches && letter != 0 && drawn[static_cast<std::size_t>(letter)] != 0) {
      g.line_drawing[at] = drawn[static_cast<std::size_t>(letter)];
      any_line_drawing = true;
    }
  }
  if (any_line_drawing) {
    g.line_drawing_on = smacs;
    g.line_drawing_off = rmacs;
    g.line_drawing_setup = enacs;
  }
  return g;
}

ScreenWriter::ScreenWriter(TerminalProfile profile) : profile_(std::move(profile)) {}

void ScreenWriter::forget() {
  screen_known_ = false;
  at_.known = false;
  attribute_known_ = false;
  cursor_visible_.reset();
  shape_shown_.reset();
}

void ScreenWriter::show_rows(int rows) { rows_ = std::clamp(rows, 1, kRows); }

std::string ScreenWriter::reset_sequence() const {
  std::string s = "\x1b[0m";
  if (profile_.cursor_shapes == CursorShapes::decscusr) s += "\x1b[0 q";
  if (profile_.cursor_shapes == CursorShapes::linux_console) s += "\x1b[?0c";
  s += profile_.show_cursor;
  // A render cut short (a signal) may have left the line-drawing set on.
  s += profile_.glyphs.line_drawing_off;
  return s;
}

std::string ScreenWriter::render(const Frame& frame) {
  std::string out;
  if (!screen_known_) clear_terminal(frame, out);
  draw_cells(frame, out);
  switch_line_drawing(false, out);  // whatever writes next to the terminal writes text
  place_cursor(frame, out);
  screen_known_ = true;
  return out;
}

// One colour setting and the terminal's clear. Where erased cells take the background colour
// (or there is no colour), the cleared screen shows blanks in the attribute set, which is
// that of the frame's most common blank, so those need not be drawn; elsewhere every cell is.
void ScreenWriter::clear_terminal(const Frame& frame, std::string& out) {
  std::array<int, 256> blanks{};
  for (int i = 0; i < rows_ * kColumns; ++i) {
    const std::uint16_t word = frame.cells[static_cast<std::size_t>(i)];
    if (cp437::glyph(cell_character(word)) == U' ') ++blanks[cell_attribute(word)];
  }
  const auto most = static_cast<std::uint8_t>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  const bool in_colour = profile_.colours != ColourDepth::none;
  const Look look = look_of(most, profile_.colours);
  const bool erased_as_most = in_colour ? profile_.erases_in_colour : !look.reverse && !look.underline;
  const std::uint8_t attribute = erased_as_most ? most : kPlainAttribute;
  attribute_known_ = false;
  set_attribute(attribute, out);
  out += profile_.clear;
  at_ = Position{0, 0, true};
  if (erased_as_most || !in_colour) {
    shown_.fill(make_cell(' ', attribute));
    screen_known_ = true;
  }
}

// Two cells look the same on the terminal: the same word, or blanks whose background is the
// same (without colour: whose reverse video and underline are the same).
bool ScreenWriter::looks_same(std::uint16_t shown, std::uint16_t word) const {
  if (shown == word) return true;
  const Look a = look_of(cell_attribute(shown), profile_.colours);
  const Look b = look_of(cell_attribute(word), profile_.colours);
  const bool a_blank = cp437::glyph(cell_character(shown)) == U' ' || a.invisible;
  const bool b_blank = cp437::glyph(cell_character(word)) == U' ' || b.invisible;
  return a_blank && b_blank && a.background == b.background && a.reverse == b.reverse && a.underline == b.underline;
}

bool ScreenWriter::cursor_shown(const Frame& frame) const {
  return frame.cursor_row >= 0 && frame.cursor_row < rows_ && frame.cursor_column >= 0 &&
         frame.cursor_column < kColumns && (frame.cursor_shape & kCursorOffBit) == 0;
}

void ScreenWriter::draw_cells(const Frame& frame, std::string& out) {
  for (int row = 0; row < rows_; ++row) {
    if (screen_known_ && profile_.shifts_cells) {
      draw_row_shifting(frame, row, out);
    } else {
      draw_row(frame, row, out);
    }
  }
}

void ScreenWriter::draw_row(const Frame& frame, int row, std::string& out) {
  for (int column = 0; column < kColumns; ++column) {
    const auto i = static_cast<std::size_t>(row * kColumns + column);
    const std::uint16_t word = frame.cells[i];
    if (screen_known_ && looks_same(shown_[i], word)) continue;
    move_to(column, row, out);
    if (const int run = blank_run(frame, column, row); run >= kShortestErase) {
      set_attribute(cell_attribute(word), out);
      out += csi_count(run, 'X');  // the cursor stays
      const auto blanks = frame.cells.subspan(i, static_cast<std::size_t>(run));
      std::copy(blanks.begin(), blanks.end(), shown_.begin() + static_cast<std::ptrdiff_t>(i));
      column += run - 1;
      continue;
    }
    put_cell(word, out);
    shown_[i] = word;
  }
}

namespace {

// The cells of one row.
using Cells = std::span<const std::uint16_t, kColumns>;

// How many cells of the changed span `first`..`last` of a row show what the terminal has
// `shift` places to their left (a negative shift: to their right).
int cells_shifted_by(Cells cells, Cells known, int first, int last, int shift) {
  int same = 0;
  for (int c = std::max(first, first + shift); c <= std::min(last, last + shift); ++c) {
    if (cells[c] == known[c - shift]) ++same;
  }
  return same;
}

// The shift of at most kLongestShift places, either way, that most of the span shows; 0 when
// none holds for at least half of it, as a shift could not pay then.
int likely_shift(Cells cells, Cells known, int first, int last) {
  int best = 0;
  int best_same = (last - first + 1) / 2;
  for (int k = 1; k <= std::min(kLongestShift, last - first); ++k) {
    for (const int shift : {k, -k}) {
      if (const int same = cells_shifted_by(cells, known, first, last, shift); same > best_same) {
        best = shift;
        best_same = same;
      }
    }
  }
  return best;
}

}  // namespace

// A row whose changed cells span a few columns and mostly moved sideways (typing in insert
// mode, Del, Backspace, a paste) is drawn both as it is and after shifting the span on the
// terminal; the shorter goes out.
void ScreenWriter::draw_row_shifting(const Frame& frame, int row, std::string& out) {
  const Cells cells{frame.cells.begin() + row * kColumns, kColumns};
  const Cells known{shown_.begin() + row * kColumns, kColumns};
  int first = 0;
  while (first < kColumns && cells[first] == known[first]) ++first;
  int last = kColumns - 1;
  while (last > first && cells[last] == known[last]) --last;
  const int shift = first == kColumns || last - first < kShortestShift ? 0 : likely_shift(cells, known, first, last);
  if (shift == 0) return draw_row(frame, row, out);
  const RowState before = save_row(row);
  std::string plain;
  draw_row(frame, row, plain);
  const RowState after_plain = save_row(row);
  restore_row(row, before);
  std::string shifted;
  shift_cells(frame, row, first, last, shift, shifted);
  draw_row(frame, row, shifted);
  if (shifted.size() < plain.size()) {
    out += shifted;
  } else {
    restore_row(row, after_plain);
    out += plain;
  }
}

// Moves the terminal's cells of the span `first`..`last` of the row `shift` places right
// (negative: left), and nothing else: a delete of that many cells at one end of the span
// and an insert at the other, so the cells past the span, up to the terminal's right edge,
// come back where they were. The cells that come free hold blanks that are drawn again.
void ScreenWriter::shift_cells(const Frame& frame, int row, int first, int last, int shift, std::string& out) {
  const auto at = [row](int column) { return static_cast<std::size_t>(row * kColumns + column); };
  const int k = std::abs(shift);
  const int deleted = shift > 0 ? last - k + 1 : first;
  const int inserted = shift > 0 ? first : last - k + 1;
  move_to(deleted, row, out);
  out += csi_count(k, 'P');
  move_to(inserted, row, out);
  out += csi_count(k, '@');
  if (shift > 0) {
    for (int c = last; c >= first + k; --c) shown_[at(c)] = shown_[at(c - k)];
  } else {
    for (int c = first; c <= last - k; ++c) shown_[at(c)] = shown_[at(c + k)];
  }
  for (int c = inserted; c < inserted + k; ++c) shown_[at(c)] = static_cast<std::uint16_t>(~frame.cells[at(c)]);
}

ScreenWriter::RowState ScreenWriter::save_row(int row) const {
  RowState state{{}, at_, attribute_, attribute_known_, line_drawing_};
  std::copy_n(shown_.begin() + row * kColumns, kColumns, state.cells.begin());
  return state;
}

void ScreenWriter::restore_row(int row, const RowState& state) {
  std::copy(state.cells.begin(), state.cells.end(), shown_.begin() + row * kColumns);
  at_ = state.at;
  attribute_ = state.attribute;
  attribute_known_ = state.attribute_known;
  line_drawing_ = state.line_drawing;
}

// The number of cells from (column, row) on that are to be drawn and show a blank in the
// same attribute, where erasing draws them right: erased cells get the background colour
// (on terminals that erase in colour) and lose reverse video and underline.
int ScreenWriter::blank_run(const Frame& frame, int column, int row) const {
  const auto first = static_cast<std::size_t>(row * kColumns + column);
  const std::uint8_t attribute = cell_attribute(frame.cells[first]);
  const Look look = look_of(attribute, profile_.colours);
  const bool erasable =
      profile_.colours == ColourDepth::none ? !look.reverse && !look.underline : profile_.erases_in_colour;
  if (!erasable || !profile_.erases_characters) return 0;
  int run = 0;
  for (std::size_t i = first; i < first + static_cast<std::size_t>(kColumns - column); ++i) {
    const std::uint16_t word = frame.cells[i];
    const std::uint8_t code = cell_character(word);
    const bool blank = cp437::glyph(code) == U' ' || look.invisible;
    if (cell_attribute(word) != attribute || !blank || (screen_known_ && looks_same(shown_[i], word))) break;
    ++run;
  }
  return run;
}

void ScreenWriter::place_cursor(const Frame& frame, std::string& out) {
  if (!cursor_shown(frame)) {
    if (cursor_visible_ != false) out += profile_.hide_cursor;
    cursor_visible_ = false;
    return;
  }
  move_to(frame.cursor_column, frame.cursor_row, out);
  // A cursor show other than the plain DEC mode may set the terminal's cursor shape as well,
  // so it goes first and the PC's shape after it.
  if (cursor_visible_ != true) {
    out += profile_.show_cursor;
    if (profile_.show_cursor != kShowCursorMode) shape_shown_.reset();
  }
  cursor_visible_ = true;
  const ShapeClass c = shape_class(frame.cursor_shape);
  if (shape_shown_ != c) out += shape_sequence(profile_.cursor_shapes, c);
  shape_shown_ = c;
}

// Moves the terminal's cursor by the shortest of the sequences that surely get there. After
// the last cell of a row the terminal waits to wrap; from there only absolute column moves
// (CR, CHA, CUP) are used.
void ScreenWriter::move_to(int column, int row, std::string& out) {
  if (at_.known && at_.row == row && at_.column == column) return;
  std::string best = cursor_address(column, row);
  if (at_.known) {
    std::vector<std::string> vertical;
    const int dv = row - at_.row;
    if (dv == 0) vertical.emplace_back();
    if (dv == 1) vertical.emplace_back("\n");
    if (dv > 0) vertical.push_back(csi_count(dv, 'B'));
    if (dv < 0) vertical.push_back(csi_count(-dv, 'A'));
    if (dv != 0 && profile_.moves_to_row) vertical.push_back(csi_count(row + 1, 'd'));

    std::vector<std::string> horizontal;
    std::string from_left = "\r";
    if (column != 0) from_left += csi_count(column, 'C');
    horizontal.push_back(std::move(from_left));
    if (profile_.moves_to_column) horizontal.push_back(csi_count(column + 1, 'G'));
    if (at_.column != kPendingWrap) {
      const int dh = column - at_.column;
      if (dh == 0) horizontal.emplace_back();
      if (dh > 0) horizontal.push_back(csi_count(dh, 'C'));
      if (dh < 0) horizontal.push_back(csi_count(-dh, 'D'));
      if (dh < 0 && dh >= -3) horizontal.emplace_back(static_cast<std::size_t>(-dh), '\b');
    }
    for (const std::string& v : vertical) {
      for (const std::string& h : horizontal) {
        if (v.size() + h.size() < best.size()) best = v + h;
      }
    }
  }
  out += best;
  at_ = Position{column, row, true};
}

std::string ScreenWriter::sgr_for(std::uint8_t attribute) const {
  const Look to = look_of(attribute, profile_.colours);
  const std::string full = csi(full_parameters(to), 'm');
  if (!attribute_known_) return full;
  const std::optional<std::string> changed =
      changed_parameters(look_of(attribute_, profile_.colours), to, profile_.ends_underline_and_reverse);
  if (!changed) return full;
  if (changed->empty()) return {};
  return shortest(full, csi(*changed, 'm'));
}

void ScreenWriter::set_attribute(std::uint8_t attribute, std::string& out) {
  if (attribute_known_ && attribute == attribute_) return;
  out += sgr_for(attribute);
  attribute_ = attribute;
  attribute_known_ = true;
}

void ScreenWriter::put_cell(std::uint16_t word, std::string& out) {
  const std::uint8_t attribute = cell_attribute(word);
  set_attribute(attribute, out);
  const bool invisible = look_of(attribute, profile_.colours).invisible;
  const auto code = static_cast<std::size_t>(invisible ? ' ' : cell_character(word));
  const char drawn = profile_.glyphs.line_drawing[code];
  switch_line_drawing(drawn != 0, out);
  if (drawn != 0) {
    out.push_back(drawn);
  } else {
    out += profile_.glyphs.text[code];
  }
  at_.column = std::min(at_.column + 1, kPendingWrap);
}

void ScreenWriter::switch_line_drawing(bool on, std::string& out) {
  if (on == line_drawing_) return;
  out += on ? profile_.glyphs.line_drawing_on : profile_.glyphs.line_drawing_off;
  line_drawing_ = on;
}

}  // namespace pc
