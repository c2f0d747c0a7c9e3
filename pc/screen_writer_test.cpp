// SPDX-License-Identifier: MIT
// The screen writer's bytes fed to a terminal emulator (libvterm): the emulated terminal must
// show the cells, colours and cursor that the frames hold, after a full frame and after
// changes of every size, on 16-colour, 8-colour and colourless terminals.

#include "pc/screen_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "pc/codeset.h"
#include "pc/cp437.h"
#include "pc/utf8.h"

namespace {

using pc::ColourDepth;
using pc::CursorShapes;
using pc::kColumns;
using pc::kRows;

constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta brown grey

// A screen the writer draws into: 80 x 25 cells, a cursor and its shape.
struct Screen {
  std::array<std::uint16_t, pc::kCells> cells;
  int column = 0;
  int row = 0;
  std::uint16_t shape = pc::kUnderlineCursor;

  Screen() { cells.fill(0x0720); }
  pc::Frame frame() const { return pc::Frame{cells, column, row, shape}; }
  std::uint16_t& at(int x, int y) { return cells[static_cast<std::size_t>(y * kColumns + x)]; }
};

// libvterm with the settings of a UTF-8 terminal, by default somewhat larger than the PC's
// screen.
class Emulator {
 public:
  explicit Emulator(int rows = kRows + 5, int columns = kColumns + 20) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &Emulator::set_property;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~Emulator() { vterm_free(vt_); }
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  void feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  VTermScreenCell cell(int x, int y) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{y, x}, &c);
    return c;
  }

  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.col, pos.row};
  }

  bool cursor_visible = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

 private:
  static int set_property(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Emulator*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = value->number;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
};

int colour_index(const VTermColor& c) { return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1; }

char32_t shown_glyph(const VTermScreenCell& c) { return c.chars[0] == 0 ? U' ' : c.chars[0]; }

// What the terminal's cell must be for a PC cell on a terminal of `depth`. A blank shows
// only its background (without colour: its reverse video and underline), so its foreground,
// bold and blink may be any.
void expect_cell(const Emulator& emulator, int x, int y, std::uint16_t word, ColourDepth depth) {
  const VTermScreenCell c = emulator.cell(x, y);
  const std::uint8_t attribute = pc::cell_attribute(word);
  const int fg = attribute & 7;
  const int bg = (attribute >> 4) & 7;
  const bool bright = (attribute & 8) != 0;
  const bool blink = (attribute & 0x80) != 0;
  // Black on black without colour shows no character either.
  const bool blank =
      pc::cp437::glyph(pc::cell_character(word)) == U' ' || (depth == ColourDepth::none && fg == 0 && bg == 0);
  const std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + " word " + std::to_string(word);
  ASSERT_EQ(c.width, 1) << where;
  if (!blank) {
    EXPECT_EQ(c.attrs.blink != 0, blink) << where;
  }
  switch (depth) {
    case ColourDepth::sixteen:
      EXPECT_EQ(shown_glyph(c), pc::cp437::glyph(pc::cell_character(word))) << where;
      EXPECT_EQ(colour_index(c.bg), kAnsiOfPc[bg]) << where;
      if (blank) break;
      EXPECT_EQ(colour_index(c.fg), kAnsiOfPc[fg] + (bright ? 8 : 0)) << where;
      EXPECT_FALSE(c.attrs.bold) << where;
      break;
    case ColourDepth::eight:
      EXPECT_EQ(shown_glyph(c), pc::cp437::glyph(pc::cell_character(word))) << where;
      EXPECT_EQ(colour_index(c.bg), kAnsiOfPc[bg]) << where;
      if (blank) break;
      EXPECT_EQ(colour_index(c.fg), kAnsiOfPc[fg]) << where;
      EXPECT_EQ(c.attrs.bold != 0, bright) << where;
      break;
    case ColourDepth::none: {
      const bool reverse = bg == 7 || (bg != 0 && fg == 0);
      const bool invisible = fg == 0 && bg == 0;
      EXPECT_EQ(shown_glyph(c), invisible ? U' ' : pc::cp437::glyph(pc::cell_character(word))) << where;
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) << where;
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << where;
      EXPECT_EQ(c.attrs.reverse != 0, reverse) << where;
      EXPECT_EQ(c.attrs.underline != 0, !reverse && fg == 1) << where;
      if (blank) break;
      EXPECT_EQ(c.attrs.bold != 0, bright) << where;
      break;
    }
  }
}

// The first `rows` rows of the screen and the cursor, which shows only on one of them.
void expect_screen(const Emulator& emulator, const Screen& screen, ColourDepth depth, int rows = kRows) {
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      expect_cell(emulator, x, y, screen.cells[static_cast<std::size_t>(y * kColumns + x)], depth);
      if (testing::Test::HasFailure()) return;
    }
  }
  const bool visible = screen.row < rows;
  EXPECT_EQ(emulator.cursor_visible, visible);
  if (visible) {
    EXPECT_EQ(emulator.cursor(), std::make_pair(screen.column, screen.row));
  }
}

class WriterOnTerminal : public testing::TestWithParam<ColourDepth> {
 protected:
  void draw() { emulator.feed(writer.render(screen.frame())); }
  // A span of a row becomes blanks (0, space or 255) in one attribute, as a cleared window does.
  void fill_blanks() {
    const int row = static_cast<int>(random() % kRows);
    const int left = static_cast<int>(random() % kColumns);
    const int width = 1 + static_cast<int>(random() % static_cast<unsigned>(kColumns - left));
    const auto attribute = static_cast<std::uint8_t>(random() % 256);
    const std::array<std::uint16_t, 3> blanks = {0, 0x20, 0xFF};
    for (int x = left; x < left + width; ++x)
      screen.at(x, row) = pc::make_cell(static_cast<std::uint8_t>(blanks[random() % 3]), attribute);
  }
  Screen screen;
  pc::ScreenWriter writer{pc::TerminalProfile{GetParam(), CursorShapes::decscusr}};
  Emulator emulator;
  std::mt19937 random{25};
};

TEST_P(WriterOnTerminal, AFullFrameShowsEveryCharacterInEveryAttribute) {
  for (int i = 0; i < pc::kCells; ++i) {
    screen.cells[static_cast<std::size_t>(i)] =
        pc::make_cell(static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i * 7 % 256));
  }
  screen.column = 17;
  screen.row = 9;
  draw();
  expect_screen(emulator, screen, GetParam());
}

TEST_P(WriterOnTerminal, ChangesOfEverySizeKeepTheTerminalEqualToTheFrame) {
  draw();
  for (int round = 0; round < 300 && !HasFailure(); ++round) {
    const int changes = round % 5 == 0 ? static_cast<int>(random() % 400) : static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      screen.at(static_cast<int>(random() % kColumns), static_cast<int>(random() % kRows)) =
          static_cast<std::uint16_t>(random() % 65536);
    }
    if (round % 3 == 0) fill_blanks();
    screen.column = static_cast<int>(random() % kColumns);
    screen.row = random() % 6 == 0 ? kRows : static_cast<int>(random() % kRows);
    draw();
    expect_screen(emulator, screen, GetParam());
  }
}

TEST_P(WriterOnTerminal, AScrolledRectangleComesOutRight) {
  for (int y = 10; y < 15; ++y) {
    for (int x = 10; x < 70; ++x) screen.at(x, y) = static_cast<std::uint16_t>(0x1E00 | ('A' + (x + y) % 26));
  }
  draw();
  for (int y = 10; y < 14; ++y) {
    for (int x = 10; x < 70; ++x) screen.at(x, y) = screen.at(x, y + 1);
  }
  for (int x = 10; x < 70; ++x) screen.at(x, 14) = 0x1E20;
  draw();
  expect_screen(emulator, screen, GetParam());
}

TEST_P(WriterOnTerminal, ForgettingRedrawsEverything) {
  screen.at(3, 3) = 0x4F41;
  draw();
  emulator.feed("\x1b[2J\x1b[5;5Hgarbage");
  writer.forget();
  draw();
  expect_screen(emulator, screen, GetParam());
}

// A terminal of 24 rows shows rows 1 to 24 exactly, whatever the frame holds in row 25:
// nothing is written below them (a move there would land on row 24), and a cursor on row 25
// is hidden.
TEST_P(WriterOnTerminal, ATerminalOf24RowsGetsTheFirst24RowsAndNothingBelow) {
  Emulator short_terminal(kRows - 1, kColumns);
  writer.show_rows(kRows - 1);
  for (int round = 0; round < 200 && !HasFailure(); ++round) {
    const int changes = round == 0 ? pc::kCells : static_cast<int>(random() % 300);
    for (int i = 0; i < changes; ++i) {
      screen.at(static_cast<int>(random() % kColumns), static_cast<int>(random() % kRows)) =
          static_cast<std::uint16_t>(random() % 65536);
    }
    if (round % 3 == 0) fill_blanks();
    screen.column = static_cast<int>(random() % kColumns);
    screen.row = random() % 3 == 0 ? kRows - 1 : static_cast<int>(random() % kRows);
    short_terminal.feed(writer.render(screen.frame()));
    expect_screen(short_terminal, screen, GetParam(), kRows - 1);
  }
}

// Spans of rows move some places right or left (typing in insert mode, Del), with other cells
// changing too, inside a frame and with text right of it: the terminal shows the frames,
// and its columns past the PC's 80 stay blank, whether the writer shifted cells or not.
TEST_P(WriterOnTerminal, ShiftedSpansOfRowsComeOutRight) {
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      screen.at(x, y) = static_cast<std::uint16_t>((x % 9 == 0 ? 0x1FBA : 0x1E00 | ('a' + (x + y) % 26)));
    }
    screen.at(79, y) = static_cast<std::uint16_t>(0x4F00 | ('0' + y % 10));
  }
  draw();
  for (int round = 0; round < 300 && !HasFailure(); ++round) {
    const int row = static_cast<int>(random() % kRows);
    const int first = static_cast<int>(random() % 70);
    const int last = first + 1 + static_cast<int>(random() % static_cast<unsigned>(kColumns - 1 - first));
    const int k = std::min(last - first, 1 + static_cast<int>(random() % 10));  // a burst of keys, a paste
    if (random() % 2 == 0) {
      for (int x = last; x >= first + k; --x) screen.at(x, row) = screen.at(x - k, row);
      for (int x = first; x < first + k; ++x)
        screen.at(x, row) = static_cast<std::uint16_t>(0x1E00 | ('A' + (round + x) % 26));
    } else {
      for (int x = first; x <= last - k; ++x) screen.at(x, row) = screen.at(x + k, row);
      for (int x = last - k + 1; x <= last; ++x) screen.at(x, row) = 0x1E20;
    }
    if (round % 4 == 0)
      screen.at(static_cast<int>(random() % kColumns), row) = static_cast<std::uint16_t>(random() % 65536);
    screen.column = first + 1;
    screen.row = row;
    draw();
    expect_screen(emulator, screen, GetParam());
    for (int x = kColumns; x < kColumns + 20; ++x) {
      ASSERT_EQ(shown_glyph(emulator.cell(x, row)), U' ') << "column " << x << " of row " << row << ", round " << round;
    }
  }
}

// A character inserted at the start of a line of text in a framed window goes out as one
// delete at the end of the line, one insert and the character, not as the line drawn again.
TEST(WriterBytes, AnInsertedCharacterGoesOutAsAnInsert) {
  Screen screen;
  const std::string line = "upon the hill the morning light";
  for (int x = 9; x <= 70; ++x) screen.at(x, 5) = 0x1B20;
  screen.at(9, 5) = 0x1BBA;
  screen.at(70, 5) = 0x1BBA;
  for (std::size_t i = 0; i < line.size(); ++i)
    screen.at(10 + static_cast<int>(i), 5) = static_cast<std::uint16_t>(0x1B00 | line[i]);
  screen.column = 10;
  screen.row = 5;
  pc::ScreenWriter writer(pc::TerminalProfile{});
  Emulator emulator;
  emulator.feed(writer.render(screen.frame()));
  for (int x = 10 + static_cast<int>(line.size()); x > 10; --x) screen.at(x, 5) = screen.at(x - 1, 5);
  screen.at(10, 5) = 0x1B4F;
  screen.column = 11;
  const std::string bytes = writer.render(screen.frame());
  // The delete at the end of the line's text, the insert at its start, the letter (in the
  // colour the line's text left set).
  EXPECT_EQ(bytes, "\x1b[42G\x1b[P\x1b[11G\x1b[@O");
  emulator.feed(bytes);
  expect_screen(emulator, screen, ColourDepth::sixteen);

  pc::TerminalProfile without;
  without.shifts_cells = false;
  pc::ScreenWriter redrawing(without);
  for (int x = 10; x < 10 + static_cast<int>(line.size()); ++x) screen.at(x, 5) = screen.at(x + 1, 5);
  redrawing.render(screen.frame());
  for (int x = 10 + static_cast<int>(line.size()); x > 10; --x) screen.at(x, 5) = screen.at(x - 1, 5);
  screen.at(10, 5) = 0x1B4F;
  const std::string redrawn = redrawing.render(screen.frame());
  EXPECT_EQ(redrawn.find("\x1b[@"), std::string::npos);
  EXPECT_GT(redrawn.size(), 30u);
}

std::string depth_name(const testing::TestParamInfo<ColourDepth>& info) {
  switch (info.param) {
    case ColourDepth::sixteen: return "SixteenColours";
    case ColourDepth::eight: return "EightColours";
    case ColourDepth::none: return "Monochrome";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Depths, WriterOnTerminal,
                         testing::Values(ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none), depth_name);

// What cell_text gives for bytes that are no UTF-8 character.
constexpr char32_t kNotUtf8 = U'\uFFFD';

// The bytes that stand for cell contents: the output with its CSI sequences and the line
// changes between rows (CR and LF) taken out, as code points.
std::u32string cell_text(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
    } else if (bytes.compare(i, 2, "\r\n") == 0 || bytes.compare(i, 2, "\n\r") == 0) {
      ++i;
    } else {
      text.push_back(bytes[i]);
    }
  }
  std::u32string points;
  for (std::size_t i = 0; i < text.size();) {
    const pc::utf8::Decoded decoded = pc::utf8::decode(std::string_view(text).substr(i));
    points.push_back(decoded.form == pc::utf8::Form::character ? decoded.code_point : kNotUtf8);
    i += decoded.length;
  }
  return points;
}

TEST(WriterBytes, NoCellContentReachesTheTerminalAsAControlByte) {
  for (const ColourDepth depth : {ColourDepth::sixteen, ColourDepth::eight, ColourDepth::none}) {
    Screen screen;
    const std::array<std::uint8_t, 8> kinds = {0, 7, 8, 10, 13, 27, 127, 155};
    for (int i = 0; i < pc::kCells; ++i) {
      const std::uint8_t code = i < 256 ? static_cast<std::uint8_t>(i) : kinds[static_cast<std::size_t>(i % 8)];
      screen.cells[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(0x0F00 | code);
    }
    screen.row = kRows;
    pc::ScreenWriter writer(pc::TerminalProfile{depth, CursorShapes::none});
    const std::u32string text = cell_text(writer.render(screen.frame()));
    // The blanks (0, 32, 255) are the cleared screen's already; every other cell is drawn.
    const auto blanks = std::count_if(screen.cells.begin(), screen.cells.end(),
                                      [](std::uint16_t w) { return pc::cp437::glyph(pc::cell_character(w)) == U' '; });
    ASSERT_EQ(text.size(), static_cast<std::size_t>(pc::kCells - blanks));
    for (const char32_t c : text) {
      EXPECT_NE(c, kNotUtf8);
      EXPECT_GE(c, U' ');
      EXPECT_NE(c, U'\x7f');
      EXPECT_FALSE(c >= 0x80 && c <= 0x9F);
    }
  }
}

TEST(WriterBytes, EveryCodeHasOnePrintableGlyph) {
  EXPECT_EQ(pc::cp437::glyph(0), U' ');
  EXPECT_EQ(pc::cp437::glyph(255), U' ');
  EXPECT_EQ(pc::cp437::glyph(1), U'\u263A');
  EXPECT_EQ(pc::cp437::glyph(27), U'\u2190');
  EXPECT_EQ(pc::cp437::glyph(127), U'\u2302');
  EXPECT_EQ(pc::cp437::glyph(0x82), U'\u00E9');
  EXPECT_EQ(pc::cp437::glyph(0xC9), U'\u2554');
  EXPECT_EQ(pc::cp437::glyph(0xC6), U'\u255E');  // a mixed single and double box piece
  std::u32string seen;
  for (int code = 1; code < 255; ++code) {
    const char32_t g = pc::cp437::glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(g >= 0xA0 || (g >= 0x20 && g < 0x7F)) << code;
    EXPECT_EQ(seen.find(g), std::u32string::npos) << "glyph of " << code << " is used twice";
    seen.push_back(g);
    if (code >= 128) {
      EXPECT_EQ(pc::cp437::from_unicode(g), code);
    }
  }
  EXPECT_EQ(pc::cp437::from_unicode(U'\u00A0'), 255);
  EXPECT_EQ(pc::cp437::from_unicode(U'\u263A'), 0);  // typed pictures are not control keys
  EXPECT_EQ(pc::cp437::from_unicode(U'A'), 0);
}

TEST(WriterBytes, OnlyWhatChangedIsSent) {
  Screen screen;
  pc::ScreenWriter writer(pc::TerminalProfile{});
  writer.render(screen.frame());
  EXPECT_EQ(writer.render(screen.frame()), "");
  screen.at(40, 12) = 0x0741;
  const std::string one = writer.render(screen.frame());
  EXPECT_EQ(cell_text(one), U"A");
  // Typing at the cursor: the glyph alone moves the terminal's cursor where the PC's goes.
  screen.column = 1;
  writer.render(screen.frame());
  screen.at(1, 0) = 0x0762;
  screen.column = 2;
  EXPECT_EQ(writer.render(screen.frame()), "b");
}

// A blank cell changed in what does not show under a blank (its foreground, its intensity,
// space for code 0) is not redrawn; one whose background, reverse video or underline
// changes is.
TEST(WriterBytes, BlanksAreRedrawnOnlyWhereTheirLookChanges) {
  struct Change {
    ColourDepth depth;
    std::uint16_t before;
    std::uint16_t after;
    bool redrawn;
  };
  const Change changes[] = {
      {ColourDepth::sixteen, 0x0720, 0x0F20, false},  // foreground and intensity
      {ColourDepth::sixteen, 0x0720, 0x0100, false},  // code 0 in blue on black
      {ColourDepth::sixteen, 0x1720, 0x1EFF, false},  // code 255, yellow on blue
      {ColourDepth::eight, 0x0720, 0x0A20, false},
      {ColourDepth::sixteen, 0x0720, 0x1720, true},  // a blue background
      {ColourDepth::eight, 0x1720, 0x4720, true},
      {ColourDepth::sixteen, 0x0720, 0x0041, true},  // a letter, black on black
      {ColourDepth::none, 0x0720, 0x0F20, false},
      {ColourDepth::none, 0x0720, 0x0041, false},  // black on black does not show
      {ColourDepth::none, 0x0720, 0x7020, true},   // reverse video
      {ColourDepth::none, 0x0720, 0x0120, true},   // underlined
  };
  for (const Change& c : changes) {
    Screen screen;
    screen.at(30, 10) = c.before;
    pc::ScreenWriter writer(pc::TerminalProfile{c.depth, CursorShapes::none});
    writer.render(screen.frame());
    screen.at(30, 10) = c.after;
    EXPECT_EQ(writer.render(screen.frame()).empty(), !c.redrawn)
        << std::hex << c.before << " to " << c.after << " at depth " << static_cast<int>(c.depth);
  }
}

TEST(WriterBytes, CursorShapesAndVisibilityGoOutOnlyOnChange) {
  Screen screen;
  pc::ScreenWriter writer(pc::TerminalProfile{ColourDepth::sixteen, CursorShapes::decscusr});
  Emulator emulator;
  emulator.feed(writer.render(screen.frame()));
  EXPECT_EQ(emulator.cursor_shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  screen.shape = pc::kBlockCursor;
  emulator.feed(writer.render(screen.frame()));
  EXPECT_EQ(emulator.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);
  EXPECT_EQ(writer.render(screen.frame()), "");
  screen.row = kRows;
  emulator.feed(writer.render(screen.frame()));
  EXPECT_FALSE(emulator.cursor_visible);
  screen.row = 3;
  emulator.feed(writer.render(screen.frame()));
  EXPECT_TRUE(emulator.cursor_visible);
  EXPECT_EQ(emulator.cursor(), std::make_pair(0, 3));
  emulator.feed(writer.reset_sequence());
  EXPECT_TRUE(emulator.cursor_visible);

  pc::ScreenWriter console(pc::TerminalProfile{ColourDepth::eight, CursorShapes::linux_console});
  EXPECT_NE(console.render(screen.frame()).find("\x1b[?6c"), std::string::npos);
  screen.shape = pc::kUnderlineCursor;
  pc::ScreenWriter plain(pc::TerminalProfile{ColourDepth::eight, CursorShapes::none});
  const std::string bytes = plain.render(screen.frame());
  EXPECT_EQ(bytes.find(" q"), std::string::npos);
  EXPECT_EQ(bytes.find("c"), std::string::npos);
}

// ---- Terminals whose locale is not UTF-8.

struct NonUtf8Setting {
  const char* name;
  const char* codeset;
  const char* acsc;  // terminfo's line-drawing pairs; empty: the terminal has no line-drawing set
  const char* smacs;
  const char* rmacs;
  const char* enacs;
  bool latin1;  // the terminal shows bytes 160..255 as ISO 8859-1
};

constexpr const char* kXtermAcsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
constexpr const char* kTmuxAcsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

void PrintTo(const NonUtf8Setting& s, std::ostream* os) { *os << s.name; }

// True for a byte the writer may send outside an escape sequence on such a terminal: printable
// ASCII, the cursor moves CR, LF and BS, and on an ISO 8859-1 terminal its characters 160..255
// (never 128..159, which are C1 controls there).
bool allowed_byte(unsigned char b, bool latin1) {
  if (b == '\r' || b == '\n' || b == '\b') return true;
  if (b >= 0x20 && b < 0x7F) return true;
  return latin1 && b >= 0xA0;
}

// Checks every byte of `bytes` outside the CSI sequences and the character-set switches
// (ESC ( 0, ESC ( B, ESC ) 0, SO, SI); returns the bytes that are cell contents (the moves
// taken out).
std::string checked_cell_bytes(const std::string& bytes, bool latin1) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    const bool designation = i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')') &&
                             (bytes[i + 2] == '0' || bytes[i + 2] == 'B');
    if (b == 0x1B && designation) {
      i += 2;
      continue;
    }
    if (b == 0x0E || b == 0x0F) continue;  // shift out to the line-drawing set, and back
    EXPECT_TRUE(allowed_byte(b, latin1)) << "byte " << int{b} << " at " << i;
    if (b >= 0x20) text.push_back(bytes[i]);
  }
  return text;
}

// What a terminal in that codeset makes of the bytes, as UTF-8 for the emulator: ISO 8859-1
// bytes 160..255 are the code points U+00A0..U+00FF.
std::string as_utf8(const std::string& bytes, bool latin1) {
  if (!latin1) return bytes;
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// The glyph a terminal shows for a character of its line-drawing set.
char32_t line_drawing_glyph(char c) {
  static const std::array<char32_t, 128> glyphs = [] {
    std::array<char32_t, 128> g{};
    Emulator e;
    for (int i = 32; i < 127; ++i) {
      e.feed("\x1b[H\x1b(0" + std::string(1, static_cast<char>(i)) + "\x1b(B");
      g[static_cast<std::size_t>(i)] = shown_glyph(e.cell(0, 0));
    }
    return g;
  }();
  return glyphs[static_cast<std::size_t>(c) & 127];
}

class NonUtf8Terminal : public testing::TestWithParam<NonUtf8Setting> {
 protected:
  NonUtf8Terminal() : codeset(GetParam().codeset) {
    pc::TerminalProfile profile{ColourDepth::sixteen, CursorShapes::decscusr};
    profile.glyphs =
        pc::glyphs_for_codeset(codeset, GetParam().acsc, GetParam().smacs, GetParam().rmacs, GetParam().enacs);
    glyphs = profile.glyphs;
    writer.emplace(profile);
    emulator.feed(glyphs.line_drawing_setup);  // sent when the terminal is taken
  }

  void draw() {
    const std::string bytes = writer->render(screen.frame());
    checked_cell_bytes(bytes, GetParam().latin1);
    emulator.feed(as_utf8(bytes, GetParam().latin1));
  }

  // What the terminal must show for a screen character.
  char32_t expected(std::uint8_t code) const {
    const char drawn = glyphs.line_drawing[code];
    if (drawn != 0) return line_drawing_glyph(drawn);
    const std::string& text = glyphs.text[code];
    EXPECT_EQ(text.size(), 1u) << int{code};
    return static_cast<unsigned char>(text[0]);
  }

  void expect_screen() {
    for (int y = 0; y < kRows && !HasFailure(); ++y) {
      for (int x = 0; x < kColumns && !HasFailure(); ++x) {
        const std::uint16_t word = screen.at(x, y);
        const std::uint8_t attribute = pc::cell_attribute(word);
        const VTermScreenCell c = emulator.cell(x, y);
        const std::string where =
            "cell " + std::to_string(x) + "," + std::to_string(y) + " code " + std::to_string(pc::cell_character(word));
        EXPECT_EQ(shown_glyph(c), expected(pc::cell_character(word))) << where;
        EXPECT_EQ(colour_index(c.bg), kAnsiOfPc[(attribute >> 4) & 7]) << where;
        if (pc::cp437::glyph(pc::cell_character(word)) == U' ') continue;  // a blank shows no foreground
        EXPECT_EQ(colour_index(c.fg), kAnsiOfPc[attribute & 7] + ((attribute & 8) != 0 ? 8 : 0)) << where;
      }
    }
    if (screen.row < kRows) {
      EXPECT_EQ(emulator.cursor(), std::make_pair(screen.column, screen.row));
    }
  }

  pc::Codeset codeset;
  pc::Glyphs glyphs;
  std::optional<pc::ScreenWriter> writer;
  Screen screen;
  Emulator emulator;
  std::mt19937 random{437};
};

TEST_P(NonUtf8Terminal, EveryCharacterGoesOutPrintableAndShowsAsItsStandIn) {
  for (int i = 0; i < pc::kCells; ++i) {
    screen.cells[static_cast<std::size_t>(i)] =
        pc::make_cell(static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(0x17 | (i * 7 % 16)));
  }
  screen.column = 5;
  screen.row = 7;
  const std::string bytes = writer->render(screen.frame());
  // Every background is blue: the clear in blue leaves the blanks (0, 32 and 255) drawn.
  int blanks = 0;
  for (int i = 0; i < pc::kCells; ++i) blanks += i % 256 == 0 || i % 256 == 32 || i % 256 == 255 ? 1 : 0;
  EXPECT_EQ(checked_cell_bytes(bytes, GetParam().latin1).size(), static_cast<std::size_t>(pc::kCells - blanks));
  emulator.feed(as_utf8(bytes, GetParam().latin1));
  expect_screen();
}

// A double frame, a single one and a shade: the line-drawing set where the terminal has one,
// '+', '-', '|' and '#' where it has not.
TEST_P(NonUtf8Terminal, FramesComeOutAsLineDrawingOrAscii) {
  const bool with_set = GetParam().acsc[0] != '\0';
  struct Piece {
    std::uint8_t code;
    char32_t drawn;
    char32_t ascii;
  } pieces[] = {{0xC9, U'\u250C', U'+'}, {0xCD, U'\u2500', U'-'}, {0xBB, U'\u2510', U'+'}, {0xBA, U'\u2502', U'|'},
                {0xC8, U'\u2514', U'+'}, {0xBC, U'\u2518', U'+'}, {0xDA, U'\u250C', U'+'}, {0xC4, U'\u2500', U'-'},
                {0xB3, U'\u2502', U'|'}, {0xC3, U'\u251C', U'+'}, {0xB1, U'\u2592', U'#'}};
  int x = 10;
  for (const Piece& p : pieces) screen.at(x++, 3) = static_cast<std::uint16_t>(0x1F00 | p.code);
  screen.column = 0;
  screen.row = 10;
  draw();
  x = 10;
  for (const Piece& p : pieces) {
    EXPECT_EQ(shown_glyph(emulator.cell(x++, 3)), with_set ? p.drawn : p.ascii) << int{p.code};
  }
  EXPECT_EQ(shown_glyph(emulator.cell(x, 3)), U' ');
  // The line-drawing set is off again once a frame is drawn, and at the end.
  emulator.feed("q");
  EXPECT_EQ(shown_glyph(emulator.cell(0, 10)), U'q');
  const std::string reset = writer->reset_sequence();
  if (with_set) {
    EXPECT_EQ(reset.find(GetParam().smacs), std::string::npos);
    EXPECT_NE(reset.find(GetParam().rmacs), std::string::npos);
  }
}

TEST_P(NonUtf8Terminal, ChangesKeepTheTerminalEqualToTheFrame) {
  draw();
  for (int round = 0; round < 300 && !HasFailure(); ++round) {
    const int changes = round % 5 == 0 ? static_cast<int>(random() % 400) : static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const auto attribute = static_cast<std::uint8_t>(random() % 128);
      screen.at(static_cast<int>(random() % kColumns), static_cast<int>(random() % kRows)) =
          pc::make_cell(static_cast<std::uint8_t>(random() % 256), attribute);
    }
    screen.column = static_cast<int>(random() % kColumns);
    screen.row = random() % 6 == 0 ? kRows : static_cast<int>(random() % kRows);
    draw();
    expect_screen();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codesets, NonUtf8Terminal,
    testing::Values(NonUtf8Setting{"AsciiWithLineDrawing", "ANSI_X3.4-1968", kXtermAcsc, "\x1b(0", "\x1b(B", "", false},
                    NonUtf8Setting{"AsciiWithLineDrawingShiftedIn", "ANSI_X3.4-1968", kTmuxAcsc, "\x0e", "\x0f",
                                   "\x1b(B\x1b)0", false},
                    NonUtf8Setting{"AsciiWithoutLineDrawing", "ANSI_X3.4-1968", "", "", "", "", false},
                    NonUtf8Setting{"Latin1WithLineDrawing", "ISO-8859-1", kTmuxAcsc, "\x0e", "\x0f", "\x1b(B\x1b)0",
                                   true},
                    NonUtf8Setting{"Latin1WithoutLineDrawing", "ISO-8859-1", "", "", "", "", true}),
    [](const testing::TestParamInfo<NonUtf8Setting>& info) { return std::string(info.param.name); });

TEST(NonUtf8Glyphs, LettersGoOutInTheLocalesOwnCharacterSet) {
  pc::Codeset latin1("ISO-8859-1");
  const pc::Glyphs g = pc::glyphs_for_codeset(latin1, "", "", "", "");
  EXPECT_EQ(g.text[0x82], "\xE9");  // é
  EXPECT_EQ(g.text[0x9A], "\xDC");  // Ü
  EXPECT_EQ(g.text[0xF8], "\xB0");  // °
  EXPECT_EQ(g.text[0xFF], " ");     // the no-break space, shown as a blank as everywhere
  EXPECT_EQ(g.text[0xC9], "+");     // ISO 8859-1 has no box drawing
  EXPECT_EQ(g.text[0x01], "o");
  pc::Codeset ascii("ANSI_X3.4-1968");
  const pc::Glyphs a = pc::glyphs_for_codeset(ascii, kXtermAcsc, "\x1b(0", "\x1b(B", "");
  EXPECT_EQ(a.text[0x82], "e");
  EXPECT_EQ(a.line_drawing[0xCD], 'q');
  EXPECT_EQ(a.line_drawing[0xDB], 0) << "the block is not in this terminal's set";
  EXPECT_EQ(a.text[0xDB], "#");
  // The Linux console's set draws with bytes above 127: not used.
  const pc::Glyphs linux_console = pc::glyphs_for_codeset(ascii, "q\304x\263", "\x1b[11m", "\x1b[10m", "");
  EXPECT_EQ(linux_console.line_drawing[0xCD], 0);
  EXPECT_EQ(linux_console.text[0xCD], "-");
  EXPECT_EQ(linux_console.line_drawing_off, "");
}

}  // namespace
