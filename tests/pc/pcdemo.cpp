// SPDX-License-Identifier: MIT
// A small program on the software PC for the whole-program tests of the terminal backend: it
// draws text in known places and colours, every code page 437 character, and reports each key
// it reads. Keys: q ends (status 0), x ends with status 3, b rings the bell, c switches the
// cursor between underline and block, h hides it, s scrolls a 60 x 5 rectangle up by one line,
// r writes on row 25 or blanks it again, t writes on row 25 for a second and then blanks it.

#include <cstdint>
#include <cstdio>
#include <string>

#include "cmdline/cmdline.h"
#include "pc/pc.h"
#include "pc/program.h"

namespace {

void put_text(int column, int row, const std::string& text, std::uint8_t attribute) {
  for (const char c : text) {
    pc::set_cell(column++, row, pc::make_cell(static_cast<std::uint8_t>(c), attribute));
  }
}

void draw_character_table() {
  for (int code = 0; code < 256; ++code) {
    pc::set_cell(8 + code % 64, 3 + code / 64, pc::make_cell(static_cast<std::uint8_t>(code), 0x07));
  }
}

void draw_colour_bars() {
  for (int colour = 0; colour < 16; ++colour) {
    char label[8];
    std::snprintf(label, sizeof label, " %-3d", colour);
    put_text(colour * 5, 8, label, static_cast<std::uint8_t>(colour));
    std::snprintf(label, sizeof label, "  %d ", colour % 8);
    put_text(colour * 5, 9, label, static_cast<std::uint8_t>((colour % 8) << 4 | 0x0F));
  }
  put_text(0, 10, "blinking", 0x8E);
}

void draw_scroll_area() {
  for (int row = 0; row < 5; ++row) {
    char line[64];
    std::snprintf(line, sizeof line, "scroll line %d%s", row + 1, std::string(46, '.').c_str());
    put_text(10, 12 + row, line, 0x1E);
  }
}

constexpr int kLastRow = pc::kRows - 1;
constexpr const char* kLastRowText = "row 25 in use";

bool last_row_in_use() {
  return pc::cell_character(pc::cell(0, kLastRow)) == static_cast<unsigned char>(kLastRowText[0]);
}

void set_last_row(bool in_use) { put_text(0, kLastRow, in_use ? kLastRowText : std::string(13, ' '), 0x07); }

void report(const pc::Keystroke& k, int count) {
  char line[80];
  std::snprintf(line, sizeof line, "key %d: character %3d scan %3d   ", count, k.character, k.scan);
  put_text(0, 20, line, 0x0F);
  put_text(0, 21, pc::shift_state() & pc::kScrollLockBit ? "scroll lock on " : "scroll lock off", 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  cmdline::parse(argc, argv,
                 {.name = "pcdemo", .summary = "Shows the software PC's screen and reports the keys it reads."});
  pc::start_program("pcdemo");
  put_text(0, 0, "pcdemo: the software PC", 0x1F);
  put_text(30, 0, pc::video_mode() == pc::kMonoMode ? "mode 7" : "mode 3", 0x70);
  draw_character_table();
  draw_colour_bars();
  draw_scroll_area();
  put_text(0, 23, "q quit  x quit 3  b bell  c cursor  h hide  s scroll  r t row 25", 0x07);
  pc::set_cursor_position(5, 22);
  int count = 0;
  while (true) {
    const pc::Keystroke k = pc::read_key();
    report(k, ++count);
    switch (k.character) {
      case 'q':
        char message[32];
        std::snprintf(message, sizeof message, "pcdemo: %d keys\n", count);
        pc::write_standard_output(message);
        pc::end_program(0);
      case 'x': pc::end_program(3);
      case 'b': pc::bell(); break;
      case 'c':
        pc::set_cursor_shape(pc::cursor_shape() == pc::kUnderlineCursor ? pc::kBlockCursor : pc::kUnderlineCursor);
        pc::set_cursor_position(5, 22);
        break;
      case 'h': pc::set_cursor_position(0, 25); break;
      case 's': pc::scroll_rectangle_up(12, 10, 16, 69, 0x1E); break;
      case 'r': set_last_row(!last_row_in_use()); break;
      case 't':
        set_last_row(true);
        pc::pause_seconds(1);
        set_last_row(false);
        break;
      default: break;
    }
  }
}
