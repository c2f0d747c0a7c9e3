// SPDX-License-Identifier: MIT
#pragma once
// The screen and keyboard layer (IBMPC) and the library of framed, titled, coloured,
// overlapping windows (TWINDOW) that both programs and the editor and help modules use.
// Screen and window positions count from 0 at the top left; a window's frame is part of it.

#include <cstdint>

#include "pc/colours.h"
#include "pc/pc.h"
#include "pc/scan_codes.h"

// ---------------------------------------------------------------------------------------
// Key codes returned by get_char: the character code for keys that give a character below
// 128, the scan code + 128 for keys that give none. A typed character 128..255 (an accented
// letter, a box character) comes back as TEXT + its code, outside 0..255, so that it can
// never be read as the command of a key without a character: typed "á" (160) is not
// Alt+D, typed "╗" (187) is not F1. A typed character that code page 437 lacks comes back
// as FOREIGN_CHAR. (The console's getkey, which reads without these codes, turns it the
// other way round: console::kScanKey + a scan code, typed characters as themselves.)
namespace key {
inline constexpr int TEXT = 0x100;
inline constexpr int FOREIGN_CHAR = 0x200;

// The key code of a key without a character: its scan code with bit 7 set.
constexpr int extended(std::uint8_t scan) { return scan | 0x80; }

// The key code get_char gives for a keystroke, and back: a keystroke that get_char gives as
// `code` (a character with scan code 0; for a key without a character, the keyboard's own).
int code_of(pc::Keystroke k);
pc::Keystroke keystroke_of(int code);

// The code page 437 character a key code types: 32..126 and 128..255; 0 for every other
// code (commands, control characters, FOREIGN_CHAR).
constexpr int typed_character(int code) {
  if (code >= 32 && code <= 126) return code;
  if (code >= TEXT + 128 && code < TEXT + 256) return code - TEXT;
  return 0;
}

inline constexpr int CTRL_B = 2;
inline constexpr int CTRL_D = 4;
inline constexpr int BS = 8;
inline constexpr int TAB = 9;
inline constexpr int ENTER = 13;
inline constexpr int CTRL_T = 20;
inline constexpr int ESC = 27;
inline constexpr int CTRL_PGUP = extended(pc::scan::kCtrlPgUp);  // 132
inline constexpr int SHIFT_TAB = extended(pc::scan::kTab);       // 143
// Alt+letter: 144 to 178 by the keyboard's scan codes
inline constexpr int ALT_Q = extended(pc::scan::of_character('q'));  // 144
inline constexpr int ALT_D = extended(pc::scan::of_character('d'));  // 160
inline constexpr int ALT_M = extended(pc::scan::of_character('m'));  // 178
inline constexpr int F1 = extended(pc::scan::kF1);                   // 187, to F10 = 196
inline constexpr int F2 = F1 + 1;
inline constexpr int F3 = F1 + 2;
inline constexpr int F4 = F1 + 3;
inline constexpr int F5 = F1 + 4;
inline constexpr int F6 = F1 + 5;
inline constexpr int F7 = F1 + 6;
inline constexpr int F8 = F1 + 7;
inline constexpr int F9 = F1 + 8;
inline constexpr int F10 = F1 + 9;
inline constexpr int HOME = extended(pc::scan::kHome);             // 199
inline constexpr int UP = extended(pc::scan::kUp);                 // 200
inline constexpr int PGUP = extended(pc::scan::kPgUp);             // 201
inline constexpr int LEFT = extended(pc::scan::kLeft);             // 203
inline constexpr int RIGHT = extended(pc::scan::kRight);           // 205
inline constexpr int END = extended(pc::scan::kEnd);               // 207
inline constexpr int DOWN = extended(pc::scan::kDown);             // 208
inline constexpr int PGDN = extended(pc::scan::kPgDn);             // 209
inline constexpr int INS = extended(pc::scan::kIns);               // 210
inline constexpr int DEL = extended(pc::scan::kDel);               // 211
inline constexpr int SHIFT_F1 = extended(pc::scan::kShiftF1);      // 212, to SHIFT_F1 + 9
inline constexpr int CTRL_F1 = extended(pc::scan::kCtrlF1);        // 222, to CTRL_F1 + 9
inline constexpr int ALT_F1 = extended(pc::scan::kAltF1);          // 232, to ALT_F1 + 9
inline constexpr int CTRL_LEFT = extended(pc::scan::kCtrlLeft);    // 243
inline constexpr int CTRL_RIGHT = extended(pc::scan::kCtrlRight);  // 244
inline constexpr int CTRL_END = extended(pc::scan::kCtrlEnd);      // 245
inline constexpr int CTRL_PGDN = extended(pc::scan::kCtrlPgDn);    // 246
inline constexpr int CTRL_HOME = extended(pc::scan::kCtrlHome);    // 247
}  // namespace key

// ---------------------------------------------------------------------------------------
// IBMPC: screen and keyboard access.

namespace ibmpc {
// The layer's state: where the window library writes the screen and the help hook of
// get_char. A test starts from a fresh one: ibmpc::state() = ibmpc::State{}.
struct State {
  unsigned VSG = pc::kColourSegment;  // video segment: 0xB000 in video mode 7, else 0xB800
  char attrib = 7;                    // attribute with which clear_screen fills the screen
  int helpkey = 0;                    // key code that calls helpfunc; 0 = none
  void (*helpfunc)() = nullptr;       // the help function; null = none
  int helping = 0;                    // 1 while helpfunc runs
};
State& state();
}  // namespace ibmpc

void cursor(int x, int y);  // row 25 hides the cursor
void curr_cursor(int* x, int* y);
void set_cursor_type(int t);  // pc::kUnderlineCursor, pc::kBlockCursor (pc/pc.h)
void clear_screen();          // blanks in `attrib`, cursor to (0, 0)
int vmode();                  // 7 monochrome, 3 colour
int scroll_lock();            // 16 when on, 0 when off
// Waits for a key; runs helpfunc on helpkey. A paste is dropped with one bell unless `paste`
// takes it (see pc::Paste).
int get_char(pc::Paste paste = pc::Paste::refused);
void vpoke(unsigned vseg, unsigned adr, unsigned chr);
int vpeek(unsigned vseg, unsigned adr);
void ring_bell();  // the PC's character 7 to standard output

// ---------------------------------------------------------------------------------------
// TWINDOW: window records.

struct field {
  char* fmask;
  std::int16_t fprot;
  char* fbuff;
  std::int16_t ftype;
  std::int16_t frow;
  std::int16_t fcol;
  void (*fhelp)();
  char* fhwin;
  std::int16_t flx;
  std::int16_t fly;
  int (*fvalid)();
  field* fnxt;
  field* fprv;
};
typedef struct field FIELD;

struct _wnd {
  std::int16_t _wv;        // 1 displayed, 0 hidden
  std::int16_t _hd;        // set to 1 by hide_window
  std::uint16_t* _ws;      // save buffer: _ww x _wh cell words, row by row
  const char* _tl;         // title, the caller's pointer
  std::int16_t _wx;        // screen column of the left frame column
  std::int16_t _wy;        // screen row of the top frame row
  std::int16_t _ww;        // width, frame included
  std::int16_t _wh;        // height, frame included
  std::int16_t _wsp;       // output cursor row inside the interior
  std::int16_t _sp;        // selection line (window row, 1 = first interior row)
  std::int16_t _cr;        // output cursor column inside the interior
  std::int16_t btype;      // border type 0 to 4: the row of wcs
  std::int16_t wcolor[4];  // attributes: [0] border, [1] title, [2] accent, [3] normal
  std::int16_t _pn;        // normal attribute at the last recolouring
  _wnd* _nx;               // next window in the list (directly above)
  _wnd* _pv;               // previous window in the list (directly below)
  FIELD* _fh;              // first data-entry field
  FIELD* _ft;              // last data-entry field
};
typedef struct _wnd WINDOW;

// Border character sets, one row per border type.
struct border_chars {
  std::uint16_t nw, ne, se, sw, side, line;
};
extern const border_chars wcs[5];

// Colour areas of set_colors.
inline constexpr int BORDER = 0;
inline constexpr int TITLE = 1;
inline constexpr int ACCENT = 2;
inline constexpr int NORMAL = 3;
inline constexpr int ALL = 4;

namespace twindow {
// The window list, bottom to top, and the message window. close_all empties it.
struct Stack {
  WINDOW* listhead = nullptr;  // bottom-most window
  WINDOW* listtail = nullptr;  // top-most window
  WINDOW* ewnd = nullptr;      // the error-message window while one is shown
};
Stack& stack();
}  // namespace twindow

// Creation and attributes. A null handle stands for the top-most window; a handle that is
// not in the window list makes an operation do nothing.
WINDOW* establish_window(int x, int y, int h, int w);
// The window of a verse record, as both programs show one: the record's lines of text in
// a frame, its top left corner at column 9 and row 4. Hidden, as establish_window makes it.
WINDOW* establish_record_window();
void set_border(WINDOW* wnd, int btype);
void set_colors(WINDOW* wnd, int area, int bg, int fg, int inten);
inline void set_colors(WINDOW* wnd, int area, const pc::colour::WindowColours& colours) {
  set_colors(wnd, area, colours.paper, colours.ink, colours.intensity);
}
void set_intensity(WINDOW* wnd, int inten);
void set_title(WINDOW* wnd, const char* title);
void display_window(WINDOW* wnd);
void hide_window(WINDOW* wnd);
void delete_window(WINDOW* wnd);
void close_all();
void clear_window(WINDOW* wnd);
void redraw(WINDOW* wnd);  // recolours the interior, then redraws frame and title
void wframe(WINDOW* wnd);
void dtitle(WINDOW* wnd);
void remove_delist(WINDOW* wnd);  // frees the field records with std::free

// The window list and cell access.
int verify_wnd(WINDOW** wnd);
void add_list(WINDOW* wnd);
void beg_list(WINDOW* wnd);
void remove_list(WINDOW* wnd);
void insert_list(WINDOW* w1, WINDOW* w2);
// waddr takes a listed window and a cell inside it (0 <= x < _ww, 0 <= y < _wh).
std::uint16_t* waddr(WINDOW* wnd, int x, int y);  // null: the cell is on the screen
// displ and dget take a listed window; a null handle or a cell outside the window is
// ignored (dget gives 0).
void displ(WINDOW* wnd, int x, int y, int ch, int at);
int dget(WINDOW* wnd, int x, int y);
void vswap(WINDOW* wnd);
void repos_wnd(WINDOW* wnd, int x, int y, int z);

// Output and selection.
namespace twindow {
// Formats at most 99 characters (longer output is cut) and writes them with wputchar.
void wprintf(WINDOW* wnd, const char* ln, ...) __attribute__((format(printf, 2, 3)));
}  // namespace twindow
void wputchar(WINDOW* wnd, int c);
void wcursor(WINDOW* wnd, int x, int y);
void scroll(WINDOW* wnd, int dir);  // dir key::UP moves the text up, any other value down
int get_selection(WINDOW* wnd, int s, const char* keys);
void acline(WINDOW* wnd, int set);
void error_message(const char* s);  // s is shown as plain text, not as a format
void clear_message();
