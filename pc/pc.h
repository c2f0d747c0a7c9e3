// SPDX-License-Identifier: MIT
#pragma once
// The software PC: an 80 x 25 text screen in video memory, a hardware cursor, a keyboard
// queue of BIOS keystrokes, the Scroll Lock state and the BIOS services the programs use.
// The screen reaches a real device only when the program is about to wait (a key read,
// a pause, the end of the program); see pc/backend.h for who shows it.

#include <cstdint>
#include <string_view>

namespace pc {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kCells = kColumns * kRows;

// Both segments reach the one video memory; video_mode() says which one a PC would use.
inline constexpr std::uint16_t kMonoSegment = 0xB000;
inline constexpr std::uint16_t kColourSegment = 0xB800;

inline constexpr int kMonoMode = 7;
inline constexpr int kColourMode = 3;

// Cursor shapes as the BIOS takes them: first scan line in the high byte, last in the low.
inline constexpr std::uint16_t kUnderlineCursor = 0x0607;
inline constexpr std::uint16_t kBlockCursor = 0x0106;

// The Scroll Lock bit of the keyboard shift state.
inline constexpr std::uint8_t kScrollLockBit = 0x10;

// One keystroke as the keyboard BIOS hands it over: the character code (0 for keys that
// give none) and the scan code.
struct Keystroke {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// A character typed on the terminal that code page 437 lacks ("€", say): no character code
// and no scan code, a keystroke no PC key makes. Readers that take text refuse it.
inline constexpr Keystroke kForeignCharacter{0, 0};

// Video memory. A cell word holds the character in its low byte and the attribute in its
// high byte; the cell at column x, row y lies at byte offset y * 160 + x * 2. Segments
// other than the two video segments, odd offsets and offsets past the screen are ignored:
// poke writes nothing and peek returns 0.
std::uint16_t peek(std::uint16_t segment, std::uint32_t offset);
void poke(std::uint16_t segment, std::uint32_t offset, std::uint16_t cell);

// The cell word of a character in an attribute, and its two halves.
constexpr std::uint16_t make_cell(std::uint8_t character, std::uint8_t attribute) {
  return static_cast<std::uint16_t>(attribute << 8 | character);
}
constexpr std::uint8_t cell_character(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint8_t cell_attribute(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

// Direct cell access by position, for the console and the backends; out of range is ignored.
std::uint16_t cell(int column, int row);
void set_cell(int column, int row, std::uint16_t word);

// BIOS video services.
void set_cursor_position(int column, int row);  // no range test: row 25 hides the cursor
void cursor_position(int& column, int& row);
void set_cursor_shape(std::uint16_t shape);
std::uint16_t cursor_shape();
// Interrupt 0x10 function 9: writes `count` copies of the cell from the cursor on, along
// the rows, never past the last cell of the screen. The cursor does not move.
void write_cells(std::uint8_t character, std::uint8_t attribute, int count);
// Interrupt 0x10 functions 6 (up) and 7 (down) with one line: moves the rectangle's
// contents by one row and fills the row that comes free with blanks in `fill_attribute`.
// The rectangle is clipped to the screen; an empty one changes nothing.
void scroll_rectangle_up(int top, int left, int bottom, int right, std::uint8_t fill_attribute);
void scroll_rectangle_down(int top, int left, int bottom, int right, std::uint8_t fill_attribute);
int video_mode();  // 7 on a device without colour, 3 otherwise

// How a key read takes Ctrl+C. On a terminal Ctrl+C is the interrupt key, and a read that
// interrupts hands it to the device, which ends the program as the terminal's interrupt
// does. A read that takes it as a key returns it (character 3) like any other: the window
// library's key reader does, because the editor reads through it and its key table gives
// Ctrl+C a place of its own (ignored).
enum class CtrlC { interrupts, is_a_key };

// How a key read takes pasted text (the terminal marks a paste where it can). A read that
// refuses it drops the whole paste with one bell, so that no prompt, menu or choice is
// answered by pasted text. A read that takes it returns the paste's characters as
// keystrokes (a line end as Enter, a tab as Tab) while pasting() says so; its reader cuts
// the paste short with drop_paste() where the paste cannot go on. Whatever of a paste the
// reader that took its start does not read never reaches a later read: a read that refuses
// pastes drops it.
enum class Paste { refused, taken };

// BIOS keyboard services.
bool key_waiting();  // never blocks and never shows the screen
void idle();         // shows the screen, then blocks until input arrives (the idle interrupt)
// Shows the screen and blocks until a keystroke is queued, then takes it. The backend's
// Scroll Lock key, queued among the keys, toggles Scroll Lock when its turn comes, that is
// once the key before it has been taken and the program asks for the next.
Keystroke read_key(CtrlC ctrl_c = CtrlC::interrupts, Paste paste = Paste::refused);
// True while the keys read come from a paste whose end has not been read yet (and that has
// not been dropped).
bool pasting();
// Drops the rest of the paste being read, what is queued of it and what is still to come.
// True when that was anything (its end mark was not next).
bool drop_paste();
std::uint8_t shift_state();

// Long work that reads no key (the load of a large verse file): while an object of this
// class lives, the interrupt key Ctrl+C ends the program at once, as the terminal's own
// interrupt key does, with the terminal given back; without it the key would wait unread
// until the work is done.
class InterruptibleWork {
 public:
  InterruptibleWork();
  ~InterruptibleWork();
  InterruptibleWork(const InterruptibleWork&) = delete;
  InterruptibleWork& operator=(const InterruptibleWork&) = delete;
};

// Sounds the bell on the device (the PC wrote character 7 to standard output for it).
void bell();

// Shows the screen and waits about `seconds` seconds.
void pause_seconds(int seconds);

// The same, for a screen that nothing more is read on (the exit banner): a key ends the wait
// at once, one typed ahead too. The keys queued by then, a paste's included, are dropped.
void pause_seconds_or_key(int seconds);

// Sends the changed cells and the cursor to the device now.
void present();

// Shows the last screen, gives the device back (the terminal as it was found, then what
// the program sent to standard output), and ends the process with `status`.
[[noreturn]] void end_program(int status);

// What the program writes to standard output. It is held while the program owns the
// terminal and reaches the real standard output when the terminal has been given back.
void write_standard_output(std::string_view text);

}  // namespace pc
