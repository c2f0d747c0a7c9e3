// SPDX-License-Identifier: MIT
// Screen and keyboard access: the BIOS services of the software PC under the names the
// window library, the editor and the help module call.

#include "pc/pc.h"
#include "window/twindow.h"

ibmpc::State& ibmpc::state() {
  static State the_state;
  return the_state;
}

void cursor(int x, int y) { pc::set_cursor_position(x, y); }

void curr_cursor(int* x, int* y) {
  int column = 0;
  int row = 0;
  pc::cursor_position(column, row);
  *x = column;
  *y = row;
}

void set_cursor_type(int t) { pc::set_cursor_shape(static_cast<std::uint16_t>(t)); }

void clear_screen() {
  cursor(0, 0);
  pc::write_cells(0x20, static_cast<std::uint8_t>(ibmpc::state().attrib), pc::kCells);
}

int vmode() { return pc::video_mode(); }

int scroll_lock() { return pc::shift_state() & pc::kScrollLockBit; }

// A character below 128 as itself, a character 128..255 as typed text (outside the codes of
// keys without a character), a key without a character as its scan code with bit 7 set.
int key::code_of(pc::Keystroke k) {
  if (k == pc::kForeignCharacter) return FOREIGN_CHAR;
  if (k.character >= 128) return TEXT + k.character;
  return k.character != 0 ? k.character : extended(k.scan);
}

pc::Keystroke key::keystroke_of(int code) {
  if (code == FOREIGN_CHAR) return pc::kForeignCharacter;
  if (code >= TEXT) return pc::Keystroke{static_cast<std::uint8_t>(code - TEXT), 0};
  if (code < 0x80) return pc::Keystroke{static_cast<std::uint8_t>(code), 0};
  // The scan codes from 128 on (Alt+9 to Alt+=, Ctrl+PgUp, F12) have bit 7 set already.
  if (code <= pc::scan::kF12) return pc::Keystroke{0, static_cast<std::uint8_t>(code)};
  return pc::Keystroke{0, static_cast<std::uint8_t>(code & 0x7F)};
}

// Ctrl+C comes back as the key (3): the editor and the help window read here, and the
// editor's key table ignores it. The console's reads take it as the interrupt instead.
int get_char(pc::Paste paste) {
  for (;;) {
    while (!pc::key_waiting()) pc::idle();
    const int c = key::code_of(pc::read_key(pc::CtrlC::is_a_key, paste));
    ibmpc::State& st = ibmpc::state();
    if (c == st.helpkey && st.helpfunc != nullptr && st.helping == 0) {
      st.helping = 1;
      st.helpfunc();
      st.helping = 0;
      continue;
    }
    return c;
  }
}

// The colour adapter's retrace wait has no counterpart here: the software PC shows no snow.
void vpoke(unsigned vseg, unsigned adr, unsigned chr) {
  pc::poke(static_cast<std::uint16_t>(vseg), adr, static_cast<std::uint16_t>(chr));
}

int vpeek(unsigned vseg, unsigned adr) { return pc::peek(static_cast<std::uint16_t>(vseg), adr); }

void ring_bell() { pc::bell(); }
