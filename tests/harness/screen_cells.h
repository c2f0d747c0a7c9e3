// SPDX-License-Identifier: MIT
#pragma once
// The pane read back as cells: one glyph per column, with the SGR state that capture-pane -e
// reports for it, and that state translated back into PC colours.

#include <string>
#include <vector>

namespace tmuxtest {

struct Cell {
  std::string glyph;  // the character as UTF-8
  int fg = -1;        // terminal colour index; -1 the default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

using Grid = std::vector<std::vector<Cell>>;

// Parses capture-pane output, with or without SGR sequences, into rows of cells. The SGR
// state carries over from one row to the next, as tmux writes it. With a `width`, a row
// shorter than that is filled up with blanks in the state at its end.
Grid parse_capture(const std::vector<std::string>& rows, int width = 0);

// The cell at `column`, `row`; a blank default cell off the grid's edges.
Cell cell_at(const Grid& grid, int column, int row);

// The PC colours (0 to 15) of a cell: default foreground light grey, default background
// black, bold over a dark foreground its bright form, reverse swapping the two.
int pc_foreground(const Cell& cell);
int pc_background(const Cell& cell);
// The PC attribute byte without the blink bit: background * 16 + foreground.
int pc_attribute(const Cell& cell);

// `count` glyphs of a row from `column` on, joined (UTF-8): blanks past the row's ends, empty
// for a row off the grid.
std::string text_at(const Grid& grid, int column, int row, int count);

// A row's text without its trailing blanks.
std::string trimmed(std::string text);

// `glyph` (UTF-8) `count` times over, as a frame's line or a bar shows on the screen.
std::string repeated(const std::string& glyph, int count);

// The Unicode glyph, as UTF-8, that shows a code page 437 character on the screen: 0 and
// 255 as blanks, 1..31 and 127 as the PC's pictures.
std::string cp437_glyph(unsigned char c);

}  // namespace tmuxtest
