// SPDX-License-Identifier: MIT
#include "tests/harness/screen_cells.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

#include "pc/utf8.h"

namespace tmuxtest {
namespace {

// Terminal colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order
// (black, blue, green, cyan, red, magenta, brown, grey); the table is its own inverse.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Applies the codes from left to right to the caller's state, so a later code overrides an earlier
// one: "0;1;34" clears everything, then sets bold and foreground 4. A code without a branch here
// changes nothing.
void apply_sgr(const std::string& params, Cell& state) {
  std::vector<int> codes;
  std::stringstream in(params);
  // An empty parameter counts as 0, so "1;;4" sets bold, resets, and ends with underline alone.
  for (std::string part; std::getline(in, part, ';');) codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
  // ESC [ m has no parameters at all and means a full reset, just as ESC [ 0 m does.
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int c = codes[i];
    if (c == 0) {
      state = Cell{};
    } else if (c == 1) {
      state.bold = true;
    } else if (c == 22) {
      state.bold = false;
    } else if (c == 4) {
      state.underline = true;
    } else if (c == 24) {
      state.underline = false;
    } else if (c == 5) {
      state.blink = true;
    } else if (c == 25) {
      state.blink = false;
    } else if (c == 7) {
      state.reverse = true;
    } else if (c == 27) {
      state.reverse = false;
    } else if (c >= 30 && c <= 37) {
      state.fg = c - 30;
    } else if (c >= 90 && c <= 97) {
      // The bright colours take indexes 8 to 15, so 94 is stored as 12.
      state.fg = c - 90 + 8;
    } else if (c == 39) {
      state.fg = -1;
    } else if (c >= 40 && c <= 47) {
      state.bg = c - 40;
    } else if (c >= 100 && c <= 107) {
      state.bg = c - 100 + 8;
    } else if (c == 49) {
      state.bg = -1;
    } else if ((c == 38 || c == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (c == 38 ? state.fg : state.bg) = codes[i + 2];
      // Steps over the 5 and the colour index. Otherwise "38;5;4" would set the foreground and
      // then be read on as blink and underline.
      i += 2;
    }
  }
}

// The final byte of a control sequence whose parameters start at `from`: the first byte in
// 0x40 to 0x7E; npos when the sequence is cut off.
std::size_t csi_end(const std::string& line, std::size_t from) {
  for (std::size_t i = from; i < line.size(); ++i)
    if (line[i] >= 0x40 && line[i] <= 0x7E) return i;
  return std::string::npos;
}

// The low three bits go through the table and bit 3, the brightness, is kept: 12 (bright blue) has
// low bits 4, which map to 1, and gives 9. The default, -1, and the indexes from 16 up come back
// unchanged.
int to_pc(int index) {
  if (index < 0 || index > 15) return index;
  return kAnsiToPc[index & 7] | (index & 8);
}

// Encodes in one to three bytes, which is enough up to 0xFFFF and so for the code page tables
// below. 0xE9 becomes C3 A9, and 0x2502 becomes E2 94 82.
std::string utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

}  // namespace

Grid parse_capture(const std::vector<std::string>& rows, int width) {
  Grid grid;
  Cell state;
  for (const std::string& line : rows) {
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        const std::size_t end = csi_end(line, i + 2);
        // A sequence cut off at the end of the line ends the row; the cells read before it are
        // kept.
        if (end == std::string::npos) break;
        if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), state);
        // Control sequences of other kinds are passed over whole and make no cell.
        i = end + 1;
        continue;
      }
      // The index moves on by this length, so the loop ends only if it is at least 1.
      const std::size_t len = pc::utf8::decode(std::string_view(line).substr(i)).length;
      // Each decoded glyph becomes one cell, so a cell's index is its screen column as long as the
      // glyphs are one column wide.
      Cell cell = state;
      cell.glyph = line.substr(i, len);
      cells.push_back(cell);
      i += len;
    }
    Cell blank = state;
    blank.glyph.assign(1, ' ');
    // Rows are only ever lengthened: one already longer than the width keeps its cells, and the
    // default width of 0 fills nothing.
    if (static_cast<int>(cells.size()) < width) cells.resize(static_cast<std::size_t>(width), blank);
    grid.push_back(cells);
  }
  return grid;
}

Cell cell_at(const Grid& grid, int column, int row) {
  if (row < 0 || row >= static_cast<int>(grid.size())) return {};
  const std::vector<Cell>& cells = grid[static_cast<std::size_t>(row)];
  if (column < 0 || column >= static_cast<int>(cells.size())) return {};
  return cells[static_cast<std::size_t>(column)];
}

int pc_foreground(const Cell& cell) {
  // A reversed cell returns before the bold step, so bold does not brighten it; a default
  // background gives black text.
  if (cell.reverse) return cell.bg < 0 ? 0 : to_pc(cell.bg);
  int fg = cell.fg < 0 ? 7 : to_pc(cell.fg);
  // Bold adds 8 to a dark colour only: terminal yellow, 3, is PC 6 and turns into 14, while a
  // colour already bright stays as it is.
  if (cell.bold && fg < 8) fg += 8;
  return fg;
}

int pc_background(const Cell& cell) {
  // The default foreground, light grey, is what fills a reversed cell that has no colour of its
  // own.
  if (cell.reverse) return cell.fg < 0 ? 7 : to_pc(cell.fg);
  return cell.bg < 0 ? 0 : to_pc(cell.bg);
}

// White on blue, terminal colours 7 and 4, gives 1 * 16 + 7 = 23, and with bold 31. The result
// fits a byte only for colour indexes up to 15, since to_pc leaves larger ones as they are.
int pc_attribute(const Cell& cell) { return pc_background(cell) * 16 + pc_foreground(cell); }

std::string text_at(const Grid& grid, int column, int row, int count) {
  std::string text;
  if (row < 0 || row >= static_cast<int>(grid.size())) return text;
  const std::vector<Cell>& cells = grid[static_cast<std::size_t>(row)];
  // The start may lie left of the row: column -1 with a count of 3 gives a blank and the first two
  // glyphs.
  for (int x = column; x < column + count; ++x)
    text += x >= 0 && x < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(x)].glyph : " ";
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string repeated(const std::string& glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

std::string cp437_glyph(unsigned char c) {
  // Written out here rather than taken from pc/cp437, so that tests compare the screen with
  // an expectation of their own.
  static constexpr unsigned kLow[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  // Entry n belongs to character 128 + n, so the order is the mapping: 179 is entry 51, 0x2502.
  // Leaving one out would shift all that follow and end the table in a zero.
  static constexpr unsigned kHigh[128] = {
      // 128..159: accented letters and currency signs
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
      0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
      0x00A3, 0x00A5, 0x20A7, 0x0192,
      // 160..175: more letters and punctuation
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1,
      0x00AB, 0x00BB,
      // 176..223: shades, box drawing and blocks
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C,
      0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
      0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
      0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
      // 224..254: Greek letters and mathematical signs; 255 shows as a blank
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
      0x207F, 0x00B2, 0x25A0, 0x0020};
  if (c < 32) return utf8(kLow[c]);
  if (c == 127) return utf8(0x2302);
  if (c >= 128) return utf8(kHigh[c - 128]);
  // What is left, 32 to 126, is the same in ASCII and needs no table.
  return std::string(1, static_cast<char>(c));
}

}  // namespace tmuxtest
