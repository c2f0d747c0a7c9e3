// SPDX-License-Identifier: MIT
// The window library: framed, titled, coloured text windows that may overlap.
//
// All windows stand in one list, bottom to top. Every cell access finds where the cell
// lives now: in the window's own save buffer while it is hidden, in the save buffer of the
// nearest displayed window above that covers it, or on the screen. Showing and hiding a
// window is one exchange of its save buffer with its cells. So the screen and every save
// buffer stay right whatever order windows are written, recoloured, shown, hidden, moved
// or deleted in, and nothing is ever repainted from the list.

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/pc.h"
#include "verses/verses.h"
#include "window/twindow.h"

// Code page 437 box characters in the order top left, top right, bottom right, bottom left, side,
// horizontal line. A window's btype indexes the rows, and set_border refuses values from
// kBorderTypes on, so a new row needs that constant raised as well.
const border_chars wcs[5] = {
    {0xDA, 0xBF, 0xD9, 0xC0, 0xB3, 0xC4},  // single line
    {0xC9, 0xBB, 0xBC, 0xC8, 0xBA, 0xCD},  // double line
    {0xD6, 0xB7, 0xBD, 0xD3, 0xBA, 0xC4},  // double sides, single top and bottom
    {0xD5, 0xB8, 0xBE, 0xD4, 0xB3, 0xCD},  // single sides, double top and bottom
    {0xC2, 0xC2, 0xD9, 0xC0, 0xB3, 0xC4},  // single line, T-pieces as top corners
};

twindow::Stack& twindow::stack() {
  static Stack the_stack;
  return the_stack;
}

namespace {

constexpr int kBorderTypes = 5;
constexpr int kMinimumSize = 2;  // the frame alone takes two rows and two columns
constexpr int kTabStop = 4;
// Room for 99 characters and the terminating zero; wprintf cuts longer output there.
constexpr int kFormatBuffer = 100;
constexpr int kBlank = 0x20;
constexpr int kBytesPerRow = 160;
constexpr std::int16_t kBrightWhite = 15;
constexpr std::int16_t kBlackOnGrey = 0x70;

// The verse record's window.
constexpr int kRecordColumn = 9;
constexpr int kRecordRow = 4;

// The message window: one interior line at the bottom right, at least 10 columns wide.
constexpr int kMessageColumn = 50;
constexpr int kMessageRow = 22;
constexpr int kMessageHeight = 3;
constexpr int kMessageMinWidth = 10;
constexpr const char* kMessageTitle = " ERROR! ";

// Window coordinates count the frame: (0, 0) is the top left corner and (_ww - 1, _wh - 1) the
// bottom right one.
bool inside(const WINDOW* wnd, int x, int y) { return x >= 0 && y >= 0 && x < wnd->_ww && y < wnd->_wh; }

bool covers(const WINDOW* u, int sx, int sy) {
  return u->_wx <= sx && sx <= u->_wx + u->_ww - 1 && u->_wy <= sy && sy <= u->_wy + u->_wh - 1;
}

// A cell is two bytes, so a row of 80 cells takes 160. Cell (1, 1) of a window at column 50, row
// 22 lies at 23 * 160 + 51 * 2 = 3782.
std::uint32_t video_offset(const WINDOW* wnd, int x, int y) {
  return static_cast<std::uint32_t>((wnd->_wy + y) * kBytesPerRow + (wnd->_wx + x) * 2);
}

// In a window two rows high the scroll loops would blank a frame row, because the "last interior
// row" comes out as 0; scroll asks here first.
bool has_interior(const WINDOW* wnd) { return wnd->_ww > 2 && wnd->_wh > 2; }

// A window position shifted by an offset, kept within what the screen clamping can use.
int shifted(int position, int offset) {
  // The sum is taken in long long, so a huge offset from the caller cannot overflow int before it
  // is clamped.
  const long long p = static_cast<long long>(position) + offset;
  return static_cast<int>(std::clamp(p, static_cast<long long>(-pc::kColumns), static_cast<long long>(pc::kColumns)));
}

// Black and white are the only colours set_colors accepts in monochrome mode.
bool monochrome_colour(int c) { return c == 0 || c == 7; }

void blank_interior_row(WINDOW* wnd, int y) {
  for (int x = 1; x <= wnd->_ww - 2; ++x) displ(wnd, x, y, kBlank, wnd->wcolor[NORMAL]);
}

void copy_interior_row(WINDOW* wnd, int from, int to) {
  for (int x = 1; x <= wnd->_ww - 2; ++x) {
    const int t = dget(wnd, x, from);
    displ(wnd, x, to, pc::cell_character(t), pc::cell_attribute(t));
  }
}

// The BIOS scroll of the interior's screen rectangle; only for a displayed window with no
// window above it, whose interior is wholly on the screen.
void scroll_on_screen(WINDOW* wnd, int dir) {
  const int top = wnd->_wy + 1;
  const int left = wnd->_wx + 1;
  const int bottom = wnd->_wy + wnd->_wh - 2;
  const int right = wnd->_wx + wnd->_ww - 2;
  const auto fill = static_cast<std::uint8_t>(wnd->wcolor[NORMAL]);
  if (dir == key::UP)
    pc::scroll_rectangle_up(top, left, bottom, right, fill);
  else
    pc::scroll_rectangle_down(top, left, bottom, right, fill);
}

void scroll_by_cells(WINDOW* wnd, int dir) {
  const int last = wnd->_wh - 2;
  if (dir == key::UP) {
    // Rows are copied in the direction that reads each one before it is overwritten: top down when
    // scrolling up, bottom up when scrolling down. With one interior row neither loop runs and the
    // row is just blanked.
    for (int y = 2; y <= last; ++y) copy_interior_row(wnd, y, y - 1);
    blank_interior_row(wnd, last);
  } else {
    for (int y = last; y >= 2; --y) copy_interior_row(wnd, y - 1, y);
    blank_interior_row(wnd, 1);
  }
}

// Writes c at the output cursor when that cell is in the interior.
void put_at_cursor(WINDOW* wnd, int c) {
  // The output cursor (_cr, _wsp) counts from 0 inside the frame, the cell functions count the
  // frame too, hence the + 1.
  const int x = wnd->_cr + 1;
  const int y = wnd->_wsp + 1;
  if (x >= 1 && x <= wnd->_ww - 2 && y >= 1 && y <= wnd->_wh - 2) displ(wnd, x, y, c, wnd->wcolor[NORMAL]);
}

// A tab always advances at least one column, blanking what it passes, and stops at the next
// multiple of four or at the right edge: from column 3 it goes to 4, from column 4 to 8.
void put_tab(WINDOW* wnd) {
  do {
    if (wnd->_cr + 1 < wnd->_ww - 1) put_at_cursor(wnd, kBlank);
    ++wnd->_cr;
  } while (wnd->_cr % kTabStop != 0 && wnd->_cr + 1 < wnd->_ww - 1);
  // Past the right edge the column stays just beyond it, however many tabs follow.
  wnd->_cr = static_cast<std::int16_t>(std::min<int>(wnd->_cr, wnd->_ww - 1));
}

void put_newline(WINDOW* wnd) {
  // The last interior row has index _wh - 3. In a window of height 5 the rows are 0 to 2, so a
  // newline on row 2 scrolls the text and leaves _wsp at 2.
  if (wnd->_wsp >= wnd->_wh - 3)
    scroll(wnd, key::UP);
  else
    ++wnd->_wsp;
  wnd->_cr = 0;
}

void put_character(WINDOW* wnd, int c) {
  // Text does not wrap: characters past the right edge are dropped until a newline resets the
  // column.
  if (wnd->_cr + 1 >= wnd->_ww - 1) return;
  put_at_cursor(wnd, c);
  ++wnd->_cr;
}

void write_text(WINDOW* wnd, const char* text) {
  // The cast keeps characters 128 to 255 positive where plain char is signed, so they reach the
  // cell as the same byte.
  for (const char* p = text; *p != '\0'; ++p) wputchar(wnd, static_cast<unsigned char>(*p));
}

// The position, counted from 1, of the first selecting character that is the key's
// character in either case; 0 when there is none. Keys without a character (codes 128..255)
// select nothing; a typed character 128..255 selects itself.
int selecting_position(const char* keys, int code) {
  // Codes 128 to 255 are commands, and typed_character turns them into 0, which the next line
  // rejects. For the keys "YN", a typed 'n' gives 2.
  const int c = code >= 0 && code < 128 ? code : key::typed_character(code);
  if (keys == nullptr || c <= 0) return 0;
  const int upper = std::toupper(c);
  const int lower = std::tolower(c);
  for (int i = 0; keys[i] != '\0'; ++i) {
    const int k = static_cast<unsigned char>(keys[i]);
    if (k == upper || k == lower) return i + 1;
  }
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Creation and attributes.

WINDOW* establish_window(int x, int y, int h, int w) {
  // The segment follows the video mode at the time a window is created; displ and dget use it for
  // all windows.
  ibmpc::state().VSG = vmode() == pc::kMonoMode ? pc::kMonoSegment : pc::kColourSegment;
  WINDOW* wnd = new (std::nothrow) WINDOW{};
  if (wnd == nullptr) return nullptr;
  wnd->_tl = "";
  // The size is clamped before the position, since the position's upper limit depends on it. A
  // window 32 wide asked for at column 50 is moved left to 48, so that it ends at the screen edge.
  wnd->_wh = static_cast<std::int16_t>(std::clamp(h, kMinimumSize, pc::kRows));
  wnd->_ww = static_cast<std::int16_t>(std::clamp(w, kMinimumSize, pc::kColumns));
  wnd->_wx = static_cast<std::int16_t>(std::clamp(x, 0, pc::kColumns - wnd->_ww));
  wnd->_wy = static_cast<std::int16_t>(std::clamp(y, 0, pc::kRows - wnd->_wh));
  wnd->_cr = 0;
  wnd->_wsp = 0;
  wnd->_sp = 1;
  wnd->btype = 0;
  wnd->_hd = 0;
  wnd->_wv = 0;
  wnd->_nx = wnd->_pv = nullptr;
  wnd->_fh = wnd->_ft = nullptr;
  wnd->wcolor[BORDER] = wnd->wcolor[TITLE] = wnd->wcolor[NORMAL] = kBrightWhite;
  wnd->wcolor[ACCENT] = kBlackOnGrey;
  wnd->_pn = kBrightWhite;
  // One word per cell, frame included. While the window is hidden this holds its own picture;
  // while it is displayed it holds what lies beneath.
  wnd->_ws = new (std::nothrow) std::uint16_t[static_cast<std::size_t>(wnd->_ww) * static_cast<std::size_t>(wnd->_wh)];
  if (wnd->_ws == nullptr) {
    delete wnd;
    return nullptr;
  }
  // The window must be in the list before it is drawn, because clear_window and wframe refuse
  // windows verify_wnd does not find. It is still hidden, so both draw into the save buffer, and
  // between them they fill every cell of it.
  add_list(wnd);
  clear_window(wnd);
  wframe(wnd);
  return wnd;
}

WINDOW* establish_record_window() {
  return establish_window(kRecordColumn, kRecordRow, verses::kVerseLines + 2, verses::kLineLength + 2);
}

void set_border(WINDOW* wnd, int btype) {
  if (!verify_wnd(&wnd) || btype < 0 || btype >= kBorderTypes) return;
  wnd->btype = static_cast<std::int16_t>(btype);
  redraw(wnd);
}

// Attribute layout: background times 16, then foreground and intensity. Background 4, foreground 6
// and intensity 8 give 64 + 6 + 8 = 78, or 0x4E. In monochrome mode a colour other than 0 or 7
// leaves the window unchanged.
void set_colors(WINDOW* wnd, int area, int bg, int fg, int inten) {
  if (vmode() == pc::kMonoMode && (!monochrome_colour(bg) || !monochrome_colour(fg))) return;
  if (!verify_wnd(&wnd) || area < BORDER || area > ALL) return;
  const auto at = static_cast<std::int16_t>(static_cast<unsigned>(bg) * 16u | static_cast<unsigned>(fg) |
                                            static_cast<unsigned>(inten));
  if (area == ALL)
    std::fill(std::begin(wnd->wcolor), std::end(wnd->wcolor), at);
  else
    wnd->wcolor[area] = at;
  redraw(wnd);
}

void set_intensity(WINDOW* wnd, int inten) {
  if (!verify_wnd(&wnd)) return;
  // Bit 3 is cleared first, so inten 0 turns brightness off: 0x4E becomes 0x46.
  for (std::int16_t& c : wnd->wcolor) c = static_cast<std::int16_t>((c & ~8) | inten);
  redraw(wnd);
}

void set_title(WINDOW* wnd, const char* title) {
  if (!verify_wnd(&wnd)) return;
  // Only the pointer is kept, and each redraw reads it again, so the text must outlive the window
  // or be replaced before it goes away. A null title leaves a plain top line.
  wnd->_tl = title;
  redraw(wnd);
}

void display_window(WINDOW* wnd) {
  if (!verify_wnd(&wnd) || wnd->_wv != 0) return;
  // The flag is set before the exchange: with _wv at 0, waddr would point into the window's own
  // save buffer and vswap would exchange it with itself.
  wnd->_wv = 1;
  vswap(wnd);
}

void hide_window(WINDOW* wnd) {
  if (!verify_wnd(&wnd) || wnd->_wv == 0) return;
  // The exchange comes while _wv is still 1, for the cells must be found where they are displayed.
  // Afterwards the save buffer holds the window's picture again, with everything written to it
  // meanwhile.
  vswap(wnd);
  wnd->_hd = 1;
  wnd->_wv = 0;
}

void delete_window(WINDOW* wnd) {
  twindow::Stack& st = twindow::stack();
  if (!verify_wnd(&wnd)) return;
  // The order matters. remove_delist and hide_window both need the window in the list, and hiding
  // also needs its links to the windows above and its save buffer. Only then can the buffer be
  // freed and the record unlinked.
  remove_delist(wnd);
  hide_window(wnd);
  delete[] wnd->_ws;
  remove_list(wnd);
  // A stale message handle could later name a new window at the same address.
  if (wnd == st.ewnd) st.ewnd = nullptr;
  delete wnd;
}

void close_all() {
  twindow::Stack& st = twindow::stack();
  while (st.listtail != nullptr) delete_window(st.listtail);
}

void clear_window(WINDOW* wnd) {
  if (!verify_wnd(&wnd)) return;
  for (int y = 1; y <= wnd->_wh - 2; ++y) blank_interior_row(wnd, y);
}

// Recolours the interior without knowing what was written: a cell whose attribute equals the
// previous normal colour _pn gets the new normal colour, any other cell gets the accent colour.
// Callers therefore change wcolor first and leave _pn to this function.
void redraw(WINDOW* wnd) {
  if (!verify_wnd(&wnd)) return;
  for (int y = 1; y <= wnd->_wh - 2; ++y) {
    for (int x = 1; x <= wnd->_ww - 2; ++x) {
      const int t = dget(wnd, x, y);
      const bool normal = pc::cell_attribute(t) == (wnd->_pn & 0xFF);
      displ(wnd, x, y, pc::cell_character(t), normal ? wnd->wcolor[NORMAL] : wnd->wcolor[ACCENT]);
    }
  }
  wframe(wnd);
  // This must come after the loop, which still compares against the old colour.
  wnd->_pn = wnd->wcolor[NORMAL];
}

void wframe(WINDOW* wnd) {
  if (!verify_wnd(&wnd)) return;
  const border_chars& b = wcs[wnd->btype];
  const int at = wnd->wcolor[BORDER];
  const int right = wnd->_ww - 1;
  const int bottom = wnd->_wh - 1;
  displ(wnd, 0, 0, b.nw, at);
  dtitle(wnd);
  displ(wnd, right, 0, b.ne, at);
  for (int y = 1; y < bottom; ++y) {
    displ(wnd, 0, y, b.side, at);
    displ(wnd, right, y, b.side, at);
  }
  displ(wnd, 0, bottom, b.sw, at);
  for (int x = 1; x < right; ++x) displ(wnd, x, bottom, b.line, at);
  displ(wnd, right, bottom, b.se, at);
}

void dtitle(WINDOW* wnd) {
  if (!verify_wnd(&wnd)) return;
  const int line = wcs[wnd->btype].line;
  const int border = wnd->wcolor[BORDER];
  const int interior = wnd->_ww - 2;
  int x = 1;
  if (wnd->_tl != nullptr) {
    const std::size_t n = std::strlen(wnd->_tl);
    // Half of the free space goes to the left, and an odd cell to the right. An 8-character title
    // in an interior of 30 starts after 11 line characters; a title that is too long starts at
    // once and is cut at the corner.
    const int fill = n > static_cast<std::size_t>(interior) ? 0 : (interior - static_cast<int>(n)) / 2;
    for (int i = 0; i < fill; ++i) displ(wnd, x++, 0, line, border);
    for (const char* p = wnd->_tl; *p != '\0' && x < wnd->_ww - 1; ++p)
      displ(wnd, x++, 0, static_cast<unsigned char>(*p), wnd->wcolor[TITLE]);
  }
  while (x <= interior) displ(wnd, x++, 0, line, border);
}

void remove_delist(WINDOW* wnd) {
  if (!verify_wnd(&wnd)) return;
  FIELD* f = wnd->_fh;
  while (f != nullptr) {
    // The link is read before the record holding it is freed. The records are released with free,
    // so they have to come from malloc or its relatives.
    FIELD* next = f->fnxt;
    std::free(f);
    f = next;
  }
  wnd->_fh = wnd->_ft = nullptr;
}

// ---------------------------------------------------------------------------------------
// The window list and cell access.

int verify_wnd(WINDOW** wnd) {
  twindow::Stack& st = twindow::stack();
  if (wnd == nullptr) return 0;
  if (*wnd == nullptr) {
    *wnd = st.listtail;
    return st.listhead != nullptr ? 1 : 0;
  }
  for (const WINDOW* w = st.listhead; w != nullptr; w = w->_nx)
    if (w == *wnd) return 1;
  return 0;
}

// Puts the window on top. Its links must be null beforehand, as they are in a new record or after
// remove_list, since only _pv is set here.
void add_list(WINDOW* wnd) {
  twindow::Stack& st = twindow::stack();
  if (st.listtail != nullptr) {
    wnd->_pv = st.listtail;
    st.listtail->_nx = wnd;
  }
  st.listtail = wnd;
  if (st.listhead == nullptr) st.listhead = wnd;
}

void beg_list(WINDOW* wnd) {
  twindow::Stack& st = twindow::stack();
  if (st.listhead != nullptr) {
    wnd->_nx = st.listhead;
    st.listhead->_pv = wnd;
  }
  st.listhead = wnd;
  if (st.listtail == nullptr) st.listtail = wnd;
}

void remove_list(WINDOW* wnd) {
  twindow::Stack& st = twindow::stack();
  if (wnd->_nx != nullptr) wnd->_nx->_pv = wnd->_pv;
  if (wnd->_pv != nullptr) wnd->_pv->_nx = wnd->_nx;
  if (st.listhead == wnd) st.listhead = wnd->_nx;
  if (st.listtail == wnd) st.listtail = wnd->_pv;
  wnd->_nx = wnd->_pv = nullptr;
}

// Places w1 directly above w2. w1 must not be in the list at that moment, because its old
// neighbours are not relinked.
void insert_list(WINDOW* w1, WINDOW* w2) {
  w1->_pv = w2;
  w1->_nx = w2->_nx;
  w2->_nx = w1;
  if (w1->_nx == nullptr)
    twindow::stack().listtail = w1;
  else
    w1->_nx->_pv = w1;
}

// Returns null when the cell is on the screen itself. The walk goes upwards from the window, so
// the first displayed window covering the cell is the nearest, and its save buffer holds the cell.
// Screen cell (12, 6) under a window at (10, 5) that is 20 wide is word 1 * 20 + 2 = 22 of that
// buffer.
std::uint16_t* waddr(WINDOW* wnd, int x, int y) {
  if (wnd->_wv == 0) return wnd->_ws + y * wnd->_ww + x;
  const int sx = wnd->_wx + x;
  const int sy = wnd->_wy + y;
  for (WINDOW* u = wnd->_nx; u != nullptr; u = u->_nx)
    if (u->_wv != 0 && covers(u, sx, sy)) return u->_ws + (sy - u->_wy) * u->_ww + (sx - u->_wx);
  return nullptr;
}

void displ(WINDOW* wnd, int x, int y, int ch, int at) {
  if (wnd == nullptr || !inside(wnd, x, y)) return;
  const std::uint16_t word = pc::make_cell(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(at));
  if (std::uint16_t* p = waddr(wnd, x, y))
    *p = word;
  else
    pc::poke(static_cast<std::uint16_t>(ibmpc::state().VSG), video_offset(wnd, x, y), word);
}

int dget(WINDOW* wnd, int x, int y) {
  if (wnd == nullptr || !inside(wnd, x, y)) return 0;
  if (const std::uint16_t* p = waddr(wnd, x, y)) return *p;
  return pc::peek(static_cast<std::uint16_t>(ibmpc::state().VSG), video_offset(wnd, x, y));
}

void vswap(WINDOW* wnd) {
  std::uint16_t* save = wnd->_ws;
  for (int y = 0; y < wnd->_wh; ++y) {
    for (int x = 0; x < wnd->_ww; ++x) {
      // The saved word is taken out first, as the next line overwrites it with the cell now in
      // place.
      const std::uint16_t t = *save;
      *save = static_cast<std::uint16_t>(dget(wnd, x, y));
      displ(wnd, x, y, pc::cell_character(t), pc::cell_attribute(t));
      ++save;
    }
  }
}

// Moves by building a second window at the shifted position, then giving its contents to the
// caller's record. z selects the new depth: 1 is the top, 0 directly above the old place, anything
// else the bottom. The window ends up displayed even if it was hidden before.
void repos_wnd(WINDOW* wnd, int x, int y, int z) {
  if (!verify_wnd(&wnd)) return;
  WINDOW* moved = establish_window(shifted(wnd->_wx, x), shifted(wnd->_wy, y), wnd->_wh, wnd->_ww);
  if (moved == nullptr) return;
  moved->_tl = wnd->_tl;
  moved->btype = wnd->btype;
  std::copy(std::begin(wnd->wcolor), std::end(wnd->wcolor), std::begin(moved->wcolor));
  moved->_pn = wnd->_pn;
  moved->_wsp = wnd->_wsp;
  moved->_cr = wnd->_cr;
  moved->_fh = wnd->_fh;
  moved->_ft = wnd->_ft;
  if (z != 1) {
    // establish_window has put the new window on top. Relinking it now disturbs no cell, because
    // waddr passes over hidden windows.
    remove_list(moved);
    if (z == 0)
      insert_list(moved, wnd);
    else
      beg_list(moved);
  }
  for (int row = 0; row < wnd->_wh; ++row) {
    for (int col = 0; col < wnd->_ww; ++col) {
      // dget finds each cell even where other windows cover the old position, so the whole picture
      // is copied.
      const int t = dget(wnd, col, row);
      displ(moved, col, row, pc::cell_character(t), pc::cell_attribute(t));
    }
  }
  moved->_wv = 1;
  vswap(moved);
  hide_window(wnd);
  // The old buffer goes before the record is overwritten, which would lose its address.
  delete[] wnd->_ws;
  remove_list(wnd);
  // The caller's record takes over the moved window, so the caller's handle stays valid.
  *wnd = *moved;
  // The copy brought along the links of moved, but the neighbours still point at moved. Inserting
  // wnd above it and then taking moved out repairs them. Deleting moved frees only the record; the
  // save buffer and field list now belong to wnd.
  insert_list(wnd, moved);
  remove_list(moved);
  delete moved;
}

// ---------------------------------------------------------------------------------------
// Output and selection.

void twindow::wprintf(WINDOW* wnd, const char* ln, ...) {
  if (!verify_wnd(&wnd) || ln == nullptr) return;
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, ln);
  const int n = std::vsnprintf(buffer, sizeof buffer, ln, args);
  va_end(args);
  if (n < 0) return;
  write_text(wnd, buffer);
}

void wputchar(WINDOW* wnd, int c) {
  if (!verify_wnd(&wnd)) return;
  if (c == '\t')
    put_tab(wnd);
  else if (c == '\n')
    put_newline(wnd);
  else
    put_character(wnd, c);
}

void wcursor(WINDOW* wnd, int x, int y) {
  if (!verify_wnd(&wnd)) return;
  // A refused position changes neither the output cursor nor the screen's cursor.
  if (x < 0 || y < 0 || x >= wnd->_ww - 1 || y >= wnd->_wh - 1) return;
  wnd->_cr = static_cast<std::int16_t>(x);
  wnd->_wsp = static_cast<std::int16_t>(y);
  cursor(wnd->_wx + x + 1, wnd->_wy + y + 1);
}

void scroll(WINDOW* wnd, int dir) {
  if (!verify_wnd(&wnd) || !has_interior(wnd)) return;
  // The fast path touches only the screen, so it needs a displayed window at the top of the list.
  // Otherwise cells may lie in save buffers, and scroll_by_cells goes through dget and displ to
  // reach them.
  if (wnd->_nx == nullptr && wnd->_wh > 3 && wnd->_wv != 0)
    scroll_on_screen(wnd, dir);
  else
    scroll_by_cells(wnd, dir);
}

// Returns the chosen line counted from 1, 0 for Esc, the key code for left or right, or the
// position in keys of a matching character. The bar is drawn before each read and removed after
// it, so none is left on return.
int get_selection(WINDOW* wnd, int s, const char* keys) {
  if (!verify_wnd(&wnd)) return 0;
  wnd->_sp = static_cast<std::int16_t>(s);
  for (;;) {
    acline(wnd, wnd->wcolor[ACCENT]);
    const int c = get_char();
    acline(wnd, wnd->wcolor[NORMAL]);
    switch (c) {
      case key::UP: wnd->_sp = static_cast<std::int16_t>(wnd->_sp > 1 ? wnd->_sp - 1 : wnd->_wsp + 1); break;
      case key::DOWN: wnd->_sp = static_cast<std::int16_t>(wnd->_sp < wnd->_wsp + 1 ? wnd->_sp + 1 : 1); break;
      case key::ENTER: return wnd->_sp;
      case key::ESC: return 0;
      case key::LEFT:
      case key::RIGHT: return c;
      default:
        if (const int n = selecting_position(keys, c)) return n;
    }
  }
}

// Changes only the attribute of line _sp and keeps its characters; a line outside the interior is
// ignored.
void acline(WINDOW* wnd, int set) {
  if (!verify_wnd(&wnd)) return;
  const int y = wnd->_sp;
  if (y < 1 || y > wnd->_wh - 2) return;
  for (int x = 1; x <= wnd->_ww - 2; ++x) displ(wnd, x, y, pc::cell_character(dget(wnd, x, y)), set);
}

void error_message(const char* s) {
  twindow::Stack& st = twindow::stack();
  const char* text = s != nullptr ? s : "";
  // Text longer than a screen row could not be shown anyway, and the cap keeps the width
  // calculation small; establish_window then clamps the width and shifts the window left to fit.
  const std::size_t n = std::min<std::size_t>(std::strlen(text), pc::kColumns);
  st.ewnd = establish_window(kMessageColumn, kMessageRow, kMessageHeight,
                             std::max(static_cast<int>(n) + 2, kMessageMinWidth));
  if (st.ewnd != nullptr) {
    set_colors(st.ewnd, ALL, 4, 6, 8);
    set_title(st.ewnd, kMessageTitle);
    display_window(st.ewnd);
    // The message is plain text: a '%' in it is shown, not taken as a conversion.
    write_text(st.ewnd, text);
  }
  ring_bell();
}

void clear_message() {
  twindow::Stack& st = twindow::stack();
  // The null test is essential: delete_window would take a null handle for the top window and
  // delete that.
  if (st.ewnd != nullptr) delete_window(st.ewnd);
  st.ewnd = nullptr;
}
