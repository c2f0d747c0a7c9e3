// SPDX-License-Identifier: MIT
#pragma once
// Turns frames of the software PC into the bytes a terminal needs to show them. The terminal
// backend sends exactly these bytes, one write per frame; tests and benchmarks feed frames in
// and look at (or count) what comes out.
//
// The output uses only sequences the terminal's description has (the profile says which):
// cursor moves (CUP, CUF/CUB/CUU/CUD, and CHA and VPA where it has them, CR, LF, BS), SGR
// with the parameters it has (never 22 or 25, which no description names; 24 and 27 only
// where its underline-off and standout-off are those), its clear, erasing runs of blanks
// (ECH) and inserting and deleting a character (ICH, DCH) where it has them, its own cursor
// hide and show, and the cursor-shape sequence of the terminal where it has one. A count of
// 1 may be left out, as ECMA-48 allows. Cell contents go out as the profile's Glyphs say: the UTF-8
// glyphs of code page 437 on a UTF-8 terminal; elsewhere the characters of the locale's own
// character set, the terminal's line-drawing set and ASCII stand-ins. Either way no byte of
// a cell can drive the terminal. The cells beyond the PC's 80 x 25 on a larger terminal are
// never written.
//
// To count the bytes a change costs: render the frame before it once, change the cells, and
// take the size of the next render().

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/codeset.h"
#include "pc/frame.h"
#include "pc/pc.h"

namespace pc {

enum class ColourDepth {
  sixteen,  // 8 colours and their bright forms: bright foregrounds as SGR 90..97
  eight,    // 8 x 8 colour pairs: bright foregrounds as bold
  none,     // no colour: the monochrome adapter's reverse, bold and underline
};

enum class CursorShapes {
  none,           // the terminal cannot change its cursor
  decscusr,       // CSI n SP q (xterm, tmux)
  linux_console,  // CSI ? n c
};

// How each of the 256 screen characters goes out: as printable text, or as a character of
// the terminal's line-drawing set, which the two switching sequences (terminfo's smacs and
// rmacs) turn on and off once the set has been made ready (enacs, sent with the rest of
// the terminal's set-up).
struct Glyphs {
  std::array<std::string, 256> text;
  std::array<char, 256> line_drawing{};  // 0: the character goes out as its text
  std::string line_drawing_on;
  std::string line_drawing_off;
  std::string line_drawing_setup;

  // Every character as its UTF-8 glyph.
  static Glyphs utf8();
};

// The glyphs for a terminal whose locale uses `codeset` (not UTF-8), with the line-drawing
// set that terminfo describes (acsc, smacs, rmacs, enacs; empty strings where the terminal
// has none). A screen character goes out as ASCII where it is ASCII; else as the codeset's own
// character where a one-byte codeset has it (a byte 160..255, never one of the C1 controls
// 128..159); else through the line-drawing set where the terminal draws it with a printable
// ASCII byte; else as its ASCII stand-in.
Glyphs glyphs_for_codeset(Codeset& codeset, std::string_view acsc, const std::string& smacs, const std::string& rmacs,
                          const std::string& enacs);

struct TerminalProfile {
  ColourDepth colours = ColourDepth::sixteen;
  CursorShapes cursor_shapes = CursorShapes::decscusr;
  // Erased cells take the current background colour (terminfo "bce"): runs of blanks can
  // then go out as one erase (ECH) instead of one space each.
  bool erases_in_colour = true;
  // The terminal inserts and deletes characters in a row (terminfo ich or ich1, and dch or
  // dch1): cells of a row that moved one place (a character typed in insert mode, one
  // deleted) can then go out as one delete and one insert instead of being drawn again.
  bool shifts_cells = true;
  // It erases characters (ech, CSI n X); else blanks go out as spaces.
  bool erases_characters = true;
  // It moves to a column and to a row (hpa, CSI n G; vpa, CSI n d); else CUP and the
  // relative moves get there.
  bool moves_to_column = true;
  bool moves_to_row = true;
  // Its underline and standout end alone (rmul CSI 24 m, rmso CSI 27 m); else a change that
  // ends them sets every attribute anew after a reset.
  bool ends_underline_and_reverse = true;
  // Its clear (terminfo clear) and its cursor hide and show (civis, cnorm; empty: the cursor
  // is left as it is).
  std::string clear = "\x1b[H\x1b[2J";
  std::string hide_cursor = "\x1b[?25l";
  std::string show_cursor = "\x1b[?25h";
  Glyphs glyphs = Glyphs::utf8();
};

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalProfile profile);

  // The bytes that take the terminal from the last frame rendered to `frame`: only the
  // changed cells, cursor moves and SGR only where they change. Blanks whose background
  // (and, without colour, reverse and underline) are the same look the same and count as
  // unchanged. The first call, and the first after forget(), clears the terminal in the
  // attribute of the frame's most common blank (where the terminal erases in colour, or
  // has no colour) and draws every cell that differs from that.
  std::string render(const Frame& frame);

  // Says the terminal's contents are no longer known (a resize, something else wrote to it).
  void forget();

  // Draws only the first `rows` rows (1 to 25) of the PC's screen from now on: a terminal of
  // 24 rows shows rows 1 to 24, and a cursor below them is hidden.
  void show_rows(int rows);

  // The bytes that give the terminal its own look back: attributes reset, cursor shown in
  // its default shape.
  std::string reset_sequence() const;

 private:
  struct Position {
    int column = 0;
    int row = 0;
    bool known = false;
  };

  bool cursor_shown(const Frame& frame) const;
  bool looks_same(std::uint16_t shown, std::uint16_t word) const;
  void clear_terminal(const Frame& frame, std::string& out);

  // What drawing one row changes in the writer, so that ways of drawing it can be tried.
  struct RowState {
    std::array<std::uint16_t, kColumns> cells;
    Position at;
    std::uint8_t attribute;
    bool attribute_known;
    bool line_drawing;
  };

  void draw_cells(const Frame& frame, std::string& out);
  void draw_row(const Frame& frame, int row, std::string& out);
  void draw_row_shifting(const Frame& frame, int row, std::string& out);
  void shift_cells(const Frame& frame, int row, int first, int last, int shift, std::string& out);
  RowState save_row(int row) const;
  void restore_row(int row, const RowState& state);
  void place_cursor(const Frame& frame, std::string& out);
  void move_to(int column, int row, std::string& out);
  void put_cell(std::uint16_t word, std::string& out);
  void switch_line_drawing(bool on, std::string& out);
  void set_attribute(std::uint8_t attribute, std::string& out);
  int blank_run(const Frame& frame, int column, int row) const;
  std::string sgr_for(std::uint8_t attribute) const;

  TerminalProfile profile_;
  int rows_ = kRows;
  std::array<std::uint16_t, kCells> shown_{};
  bool screen_known_ = false;
  Position at_;
  std::uint8_t attribute_ = 0;
  bool attribute_known_ = false;
  std::optional<bool> cursor_visible_;  // as the terminal shows it; nullopt: not known
  std::optional<int> shape_shown_;      // the shape class drawn last; nullopt: not known
  bool line_drawing_ = false;           // the line-drawing set is on (only ever within one render)
};

}  // namespace pc
