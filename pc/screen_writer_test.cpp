// The screen writer's bytes fed to a terminal emulator (libvterm): the emulated terminal must
// show the cells, colours and cursor that the frames hold, after a full frame and after
// changes of every size, on 16-colour, 8-colour and colourless terminals.

#include "pc/screen_writer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <random>
#include <string>

#include "pc/cp437.h"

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
  pc::Frame frame() const { return pc::Frame{cells.data(), column, row, shape}; }
  std::uint16_t& at(int x, int y) { return cells[static_cast<std::size_t>(y * kColumns + x)]; }
};

// libvterm with the settings of a UTF-8 terminal, somewhat larger than the PC's screen.
class Emulator {
 public:
  Emulator() : vt_(vterm_new(kRows + 5, kColumns + 20)) {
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

// What the terminal's cell must be for a PC cell on a terminal of `depth`.
void expect_cell(const Emulator& emulator, int x, int y, std::uint16_t word, ColourDepth depth) {
  const VTermScreenCell c = emulator.cell(x, y);
  const auto attribute = static_cast<std::uint8_t>(word >> 8);
  const int fg = attribute & 7;
  const int bg = (attribute >> 4) & 7;
  const bool bright = (attribute & 8) != 0;
  const bool blink = (attribute & 0x80) != 0;
  const std::string where = "cell " + std::to_string(x) + "," + std::to_string(y) + " word " + std::to_string(word);
  ASSERT_EQ(c.width, 1) << where;
  EXPECT_EQ(c.attrs.blink != 0, blink) << where;
  switch (depth) {
    case ColourDepth::sixteen:
      EXPECT_EQ(shown_glyph(c), pc::cp437::glyph(static_cast<std::uint8_t>(word & 0xFF))) << where;
      EXPECT_EQ(colour_index(c.fg), kAnsiOfPc[fg] + (bright ? 8 : 0)) << where;
      EXPECT_EQ(colour_index(c.bg), kAnsiOfPc[bg]) << where;
      EXPECT_FALSE(c.attrs.bold) << where;
      break;
    case ColourDepth::eight:
      EXPECT_EQ(shown_glyph(c), pc::cp437::glyph(static_cast<std::uint8_t>(word & 0xFF))) << where;
      EXPECT_EQ(colour_index(c.fg), kAnsiOfPc[fg]) << where;
      EXPECT_EQ(colour_index(c.bg), kAnsiOfPc[bg]) << where;
      EXPECT_EQ(c.attrs.bold != 0, bright) << where;
      break;
    case ColourDepth::none: {
      const bool reverse = bg == 7 || (bg != 0 && fg == 0);
      const bool invisible = fg == 0 && bg == 0;
      EXPECT_EQ(shown_glyph(c), invisible ? U' ' : pc::cp437::glyph(static_cast<std::uint8_t>(word & 0xFF))) << where;
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) << where;
      EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) << where;
      EXPECT_EQ(c.attrs.reverse != 0, reverse) << where;
      EXPECT_EQ(c.attrs.underline != 0, !reverse && fg == 1) << where;
      EXPECT_EQ(c.attrs.bold != 0, bright) << where;
      break;
    }
  }
}

void expect_screen(const Emulator& emulator, const Screen& screen, ColourDepth depth) {
  for (int y = 0; y < kRows; ++y) {
    for (int x = 0; x < kColumns; ++x) {
      expect_cell(emulator, x, y, screen.cells[static_cast<std::size_t>(y * kColumns + x)], depth);
      if (testing::Test::HasFailure()) return;
    }
  }
  const bool visible = screen.row < kRows;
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
    const auto attribute = static_cast<std::uint16_t>(random() % 256);
    const std::array<std::uint16_t, 3> blanks = {0, 0x20, 0xFF};
    for (int x = left; x < left + width; ++x) screen.at(x, row) = static_cast<std::uint16_t>(attribute << 8 | blanks[random() % 3]);
  }
  Screen screen;
  pc::ScreenWriter writer{pc::TerminalProfile{GetParam(), CursorShapes::decscusr}};
  Emulator emulator;
  std::mt19937 random{25};
};

TEST_P(WriterOnTerminal, AFullFrameShowsEveryCharacterInEveryAttribute) {
  for (int i = 0; i < pc::kCells; ++i) {
    screen.cells[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((i * 7 % 256) << 8 | (i % 256));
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
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(c);
    i += n;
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
    ASSERT_EQ(text.size(), static_cast<std::size_t>(pc::kCells));
    for (const char32_t c : text) {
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

}  // namespace
