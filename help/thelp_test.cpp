// SPDX-License-Identifier: MIT
#include "help/thelp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "pc/scan_codes.h"
#include "pc/scripted.h"
#include "tests/harness/scratch_dir.h"
#include "window/twindow.h"

namespace {

namespace scripted = pc::scripted;

// The attribute that help() gets from set_colors(wnd, ALL, 7, 0, 0). width() and height() find the
// window's edges by it, so a test that fills the screen itself must use other attributes around
// the window.
constexpr int kHelpAttribute = 0x70;  // black on light grey

// A help file in a directory of its own; every test uses a new name, so load_help always
// indexes afresh even when all tests run in one process.
class HelpFile {
 public:
  explicit HelpFile(const std::string& contents, const std::string& name = "talvhelp.hlp") {
    dir_ = scratchtest::make_dir("thelp");
    path_ = dir_ + "/" + name;
    write(contents);
  }
  ~HelpFile() {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string& contents) const { std::ofstream(path_, std::ios::binary) << contents; }
  const char* path() const { return path_.c_str(); }

 private:
  std::string dir_;
  std::string path_;
};

// What the screen showed while the help window was open.
struct Shown {
  // Row by row from the top left: the cell at (column, row) has index row * pc::kColumns + column,
  // the order in which snapshot() appends them.
  std::vector<std::uint16_t> cells;
  int cursor_column = 0;
  int cursor_row = 0;

  // No range check: the caller keeps column and row on the screen. text() likewise runs on into
  // the next row if count goes past the right edge.
  int attr(int column, int row) const { return pc::cell_attribute(cells[row * pc::kColumns + column]); }
  char chr(int column, int row) const {
    return static_cast<char>(pc::cell_character(cells[row * pc::kColumns + column]));
  }
  std::string text(int column, int row, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s += chr(column + i, row);
    return s;
  }
  // The help window's size: its run of help-coloured cells from its top-left corner.
  int width(int x, int y) const {
    // The screen edge is tested before the cell, so attr() is never asked for a column past the
    // last one. A window that reaches the edge measures up to that edge.
    int w = 0;
    while (x + w < pc::kColumns && attr(x + w, y) == kHelpAttribute) ++w;
    return w;
  }
  int height(int x, int y) const {
    int h = 0;
    while (y + h < pc::kRows && attr(x, y + h) == kHelpAttribute) ++h;
    return h;
  }
};

Shown snapshot() {
  Shown s;
  for (int row = 0; row < pc::kRows; ++row)
    for (int column = 0; column < pc::kColumns; ++column) s.cells.push_back(pc::cell(column, row));
  pc::cursor_position(s.cursor_column, s.cursor_row);
  return s;
}

// An extended key: the character is 0 and the scan code alone identifies it. That is what sets it
// apart from a typed character with the code 187.
pc::Keystroke f1() { return {0, pc::scan::kF1}; }

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted::install();
    thelp::index() = thelp::Index{};
  }

  // Presses F1 with the caller reading a key: takes a picture while the help window waits,
  // closes it with F1 and returns the key the caller then reads ('x').
  int press_help(std::optional<Shown>& shown) {
    int reads = 0;
    scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
      ++reads;
      if (reads == 1 && ibmpc::state().helping == 1) {
        shown = snapshot();
        return f1();
      }
      return pc::Keystroke{'x', pc::scan::of_character('x')};
    });
    scripted::push_extended(pc::scan::kF1);
    return get_char();
  }

  // Opens the topic `name` of `contents` at (x, y) and returns the picture of its window.
  std::optional<Shown> show_topic(const std::string& contents, const char* name, int x = 0, int y = 0) {
    HelpFile file(contents);
    load_help(file.path());
    // Must follow load_help: set_help looks the name up in the index as it stands at that moment
    // and notes "no topic" if it is missing.
    set_help(name, x, y);
    std::optional<Shown> shown;
    EXPECT_EQ(press_help(shown), 'x');
    return shown;
  }
};

// One help file and the size its topic's window must have; height and width both include the
// frame.
struct SizeCase {
  const char* what;
  std::string contents;
  const char* topic;
  int height;
  int width;
};

TEST_F(HelpTest, TopicWindowsAreSizedByTheirTextLines) {
  const std::string thirty(30, 'a');
  const std::string hundred(100, 'b');
  std::string many_lines;
  for (int i = 0; i < 10; ++i) many_lines += "line\n";
  // The height is 3 plus the number of text lines; the width is the longest line, line end
  // included, plus 2, but at least 19. Thirty characters and a line end give 31 + 2 = 33; 26
  // characters without a line end give 28. The 100-character line is read as 79 and then 21
  // characters, so the height is 5, and its width of 79 + 2 = 81 shows as the screen's 80 columns.
  const SizeCase cases[] = {
      {"a topic without text", "<empty   \n<other   \nabc\n", "empty   ", 3, 19},
      {"the last topic without text", "<empty   \n", "empty   ", 3, 19},
      {"a 30-character line", "<thirty  \n" + thirty + "\nshort\n", "thirty  ", 5, 33},
      {"a line longer than 79 characters reads as two, 79 and 21 wide", "<long    \n" + hundred + "\n", "long    ", 5,
       80},
      {"ten short lines", "<ten     \n" + many_lines, "ten     ", 13, 19},
      {"lines before the first topic are skipped", "intro\nmore\n<first   \none\n", "first   ", 4, 19},
      {"the first of two topics of one name", "<dup     \na\n<dup     \na\nb\n", "dup     ", 4, 19},
      {"a topic line longer than its name", "<named   and a comment\nx\n", "named   ", 4, 19},
      {"a last line without a line end", "<noend   \nabcdefghijklmnopqrstuvwxyz", "noend   ", 4, 28},
      {"a line end of CR LF counts as one character", "<crlf    \r\n" + thirty + "\r\n", "crlf    ", 4, 33},
      {"<end> ends the text of a topic", "<first   \na\n<end>\nb\nc\n", "first   ", 4, 19},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Shown> shown = show_topic(c.contents, c.topic);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->height(0, 0), c.height);
    EXPECT_EQ(shown->width(0, 0), c.width);
  }
}

TEST_F(HelpTest, TheWindowShowsTheTextAsItStandsAndTheReturnLineLast) {
  const std::optional<Shown> shown =
      show_topic("<keys    \nF1  100% help\n\nTab\tnext\r\n<next    \nnot this\n", "keys    ", 5, 3);
  ASSERT_TRUE(shown.has_value());
  // Three text lines, the empty one included, plus 3. The longest, 13 characters and a line end,
  // would need only 16 columns, so the minimum of 19 holds: 17 inside the frame, exactly the
  // length of the return line.
  EXPECT_EQ(shown->height(5, 3), 6);
  EXPECT_EQ(shown->width(5, 3), 19);
  EXPECT_EQ(shown->text(6, 4, 17), "F1  100% help    ");
  EXPECT_EQ(shown->text(6, 5, 17), std::string(17, ' '));
  EXPECT_EQ(shown->text(6, 6, 17), "Tab next         ");
  EXPECT_EQ(shown->text(6, 7, 17), " [Help] to return");
  EXPECT_EQ(static_cast<unsigned char>(shown->chr(5, 3)), 0xDA);  // single-line frame
  EXPECT_EQ(shown->text(6, 3, 17), std::string(17, '\xC4'));      // and no title
}

TEST_F(HelpTest, ALongTopicFillsTheScreenAndShowsItsLast22Lines) {
  std::string contents = "<long    \n";
  char line[16];
  for (int i = 1; i <= 30; ++i) {
    std::snprintf(line, sizeof line, "line %02d\n", i);
    contents += line;
  }
  const std::optional<Shown> shown = show_topic(contents, "long    ");
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->height(0, 0), 25);
  EXPECT_EQ(shown->text(1, 1, 7), "line 09");
  EXPECT_EQ(shown->text(1, 22, 7), "line 30");
  EXPECT_EQ(shown->text(1, 23, 17), " [Help] to return");
}

TEST_F(HelpTest, TheIndexEndsAtTheEndLineAndAfter25Topics) {
  std::string topics;
  char line[32];
  for (int i = 1; i <= 26; ++i) {
    std::snprintf(line, sizeof line, "<topic%02d \ntext\n", i);
    topics += line;
  }
  struct Case {
    const char* what;
    std::string contents;
    const char* topic;
    bool found;
  };
  // Only the first five characters decide whether a line is the end line, so "<end> of the index"
  // ends the index while "<endless" is a topic like any other.
  const Case cases[] = {
      {"the 25th topic is indexed", topics, "topic25 ", true},
      {"the 26th is not", topics, "topic26 ", false},
      {"a topic before <end>", "<first   \na\n<end>\n<second  \nb\n", "first   ", true},
      {"a topic after <end>", "<first   \na\n<end>\n<second  \nb\n", "second  ", false},
      {"<end> with more on its line", "<end> of the index\n<first   \na\n", "first   ", false},
      {"a name that only begins like <end>", "<endless \na\n", "endless ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Shown> shown = show_topic(c.contents, c.topic);
    EXPECT_EQ(shown.has_value(), c.found);
  }
}

TEST_F(HelpTest, ASevenCharacterNameHoldsTheLineEnd) {
  const std::string contents = "<abcdefg\nshort name\n";
  // The stored name is "abcdefg" and the line end, eight characters. set_help compares up to
  // eight, so a space or the terminating NUL in the last place does not match.
  EXPECT_FALSE(show_topic(contents, "abcdefg ").has_value());
  EXPECT_FALSE(show_topic(contents, "abcdefg").has_value());
  EXPECT_TRUE(show_topic(contents, "abcdefg\n").has_value());
  // A name cut short by the end of the file has fewer than eight characters.
  EXPECT_TRUE(show_topic("<ab", "ab").has_value());
}

// A name is a name whatever its length: one longer than any fixed buffer (and so longer
// than its first bytes, which a cut copy would compare as a different name) is kept whole.
TEST_F(HelpTest, LoadingTheSameFileNameAgainKeepsTheIndex) {
  for (const std::string& name : {std::string("talvhelp.hlp"), std::string(200, 'h') + ".hlp"}) {
    SCOPED_TRACE(name.size());
    HelpFile file("<topic   \none line\n", name);
    load_help(file.path());
    // The file changed under the index: its old topic now starts with another topic line,
    // which is not shown as text.
    file.write("<topic   \n<other   \nfirst of\nthree\nlines\n");
    load_help(file.path());
    set_help("topic   ", 0, 0);
    std::optional<Shown> shown;
    EXPECT_EQ(press_help(shown), 'x');
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->height(0, 0), 4);
    EXPECT_EQ(shown->text(1, 1, 17), std::string(17, ' '));
    EXPECT_EQ(shown->text(1, 2, 17), " [Help] to return");
    set_help("other   ", 0, 0);
    shown.reset();
    EXPECT_EQ(press_help(shown), 'x');
    EXPECT_FALSE(shown.has_value());
  }
}

TEST_F(HelpTest, WithoutAFileOrTopicTheHelpKeyIsSwallowedSilently) {
  struct Case {
    const char* what;
    const char* contents;  // of a help file written for the case; null: `path` instead
    const char* path;
    const char* topic;
  };
  // A named pipe that nothing writes: opening or reading it the ordinary way never returns.
  const HelpFile pipe_home("");
  // Lies in pipe_home's directory, so it has to be removed before pipe_home is destroyed at the
  // end of the test.
  const std::string pipe = std::string(pipe_home.path()) + ".pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // In these cases either nothing is indexed or the name is not found, and help() returns before
  // it touches the screen. "notepad" fails because its NUL is compared with the eighth character,
  // a space. load_help sets the topic count to 0 before it opens the file, so a failed open leaves
  // no topics from an earlier case.
  const Case cases[] = {
      {"no help file", nullptr, "/nonexistent/talvhelp.hlp", "notepad "},
      {"a named pipe", nullptr, pipe.c_str(), "notepad "},
      {"a device that reads without end", nullptr, "/dev/zero", ""},
      {"a directory", nullptr, "/tmp", "notepad "},
      {"an unknown topic", "<notepad \ntext\n", nullptr, "other   "},
      {"a topic name given short", "<notepad \ntext\n", nullptr, "notepad"},
      {"no topic name at all", "<notepad \ntext\n", nullptr, nullptr},
      {"an empty help file", "", nullptr, "notepad "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::install();
    // Fills the row where a window at (0, 0) would have its top frame, so that even a briefly
    // botched restore would show in the comparison below.
    for (int column = 0; column < pc::kColumns; ++column) pc::set_cell(column, 0, 0x1F41);
    pc::set_cursor_position(7, 9);
    const Shown before = snapshot();
    if (c.contents != nullptr) {
      // Gone again at the end of this block, before F1 is pressed. That is enough here: set_help
      // needs only the index in memory, and help() returns without reading the file.
      HelpFile file(c.contents);
      load_help(file.path());
    } else {
      load_help(c.path);
    }
    set_help(c.topic, 0, 0);
    std::optional<Shown> shown;
    EXPECT_EQ(press_help(shown), 'x');
    EXPECT_FALSE(shown.has_value());
    EXPECT_EQ(scripted::bells(), 0);
    const Shown after = snapshot();
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.cursor_column, 7);
    EXPECT_EQ(after.cursor_row, 9);
  }
  std::remove(pipe.c_str());
}

TEST_F(HelpTest, ClosingTheWindowRestoresTheScreenAndTheCursor) {
  for (int row = 0; row < pc::kRows; ++row)
    for (int column = 0; column < pc::kColumns; ++column)
      pc::set_cell(column, row, static_cast<std::uint16_t>(((row + column) % 6 + 1) << 12 | ('a' + row)));
  pc::set_cursor_position(33, 12);
  const Shown before = snapshot();

  const std::optional<Shown> shown = show_topic("<notepad \nsome help text\n", "notepad ", 2, 1);
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->cursor_row, 25) << "the cursor is hidden while the window is up";
  EXPECT_EQ(shown->height(2, 1), 4);

  const Shown after = snapshot();
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.cursor_column, 33);
  EXPECT_EQ(after.cursor_row, 12);
  EXPECT_EQ(twindow::stack().listtail, nullptr) << "the help window is deleted";
}

TEST_F(HelpTest, OtherKeysRingTheBellAndNeverReachTheCaller) {
  HelpFile file("<notepad \ntext\n");
  load_help(file.path());
  set_help("notepad ", 0, 0);
  scripted::push_extended(pc::scan::kF1);
  scripted::push_text("ab");
  scripted::push_key(0, pc::scan::kF1 + 1);  // F2
  scripted::push_key(13, pc::scan::kEnter);
  scripted::push_extended(pc::scan::kF1);
  scripted::push_text("z");
  EXPECT_EQ(get_char(), 'z');
  EXPECT_EQ(scripted::bells(), 4);
  EXPECT_EQ(twindow::stack().listtail, nullptr);
}

// "╗" (187, the code of F1) typed inside help is a key like any other: it rings the bell and
// leaves the window up; so does a typed character code page 437 lacks.
TEST_F(HelpTest, TypedCharactersNeverCloseTheWindow) {
  HelpFile file("<notepad \ntext\n");
  load_help(file.path());
  set_help("notepad ", 0, 0);
  scripted::push_extended(pc::scan::kF1);
  scripted::push_key(187, 0);
  scripted::push_key(pc::kForeignCharacter.character, pc::kForeignCharacter.scan);
  std::optional<Shown> still_open;
  int reads = 0;
  scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
    ++reads;
    if (reads == 1 && twindow::stack().listtail != nullptr) still_open = snapshot();
    if (reads == 1) return f1();
    if (reads == 2) return pc::Keystroke{'z', pc::scan::of_character('z')};
    return std::nullopt;
  });
  EXPECT_EQ(get_char(), 'z');
  EXPECT_TRUE(still_open.has_value()) << "the window closed on a typed character";
  EXPECT_EQ(scripted::bells(), 2);
  EXPECT_EQ(twindow::stack().listtail, nullptr);
}

TEST_F(HelpTest, HelpCalledDirectlyWaitsForTheHelpKeyToo) {
  HelpFile file("<notepad \ntext\n");
  load_help(file.path());
  set_help("notepad ", 0, 0);
  scripted::push_text("q");
  scripted::push_extended(pc::scan::kF1);
  help();
  EXPECT_EQ(scripted::bells(), 1);
  EXPECT_EQ(twindow::stack().listtail, nullptr);
  EXPECT_EQ(ibmpc::state().helping, 0);
}

TEST_F(HelpTest, LoadingInstallsTheHelpKey) {
  HelpFile file("");
  load_help(file.path());
  EXPECT_EQ(ibmpc::state().helpkey, 187);
  EXPECT_EQ(ibmpc::state().helpfunc, &help);
}

TEST_F(HelpTest, GetlineReadsAtMost79CharactersAndEndsWithEnd) {
  HelpFile file("<end>\n" + std::string(85, 'c') + "\nlast");
  // Reading continues right after "<end>". The 86 characters of the next line, its line end
  // included, come as 79 and 7; "last" has no line end, and from there on each call gives "<end>".
  load_help(file.path());  // the index stops at the first line
  char line[80];
  const std::string expected[] = {std::string(79, 'c'), "cccccc\n", "last", "<end>", "<end>"};
  for (const std::string& e : expected) {
    thelp::getline(line);
    EXPECT_EQ(line, e);
  }
}

// Whatever bytes a help file holds, indexing and showing every topic stays inside its
// buffers and windows (run under the sanitizers in CI).
TEST_F(HelpTest, JunkHelpFilesNeverBreakIndexingOrShowing) {
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>((seed >> 16) & 0xFF);
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string junk = "<junk    \n";
    const int size = 200 + round * 400;
    for (int i = 0; i < size; ++i) {
      char c = next();
      if (c == '!') c = '\n';
      junk += c;
    }
    junk += "\n<" + std::string(300, '\0') + "\n<\n<\r\n";
    scripted::install();
    HelpFile file(junk);
    load_help(file.path());
    set_help("junk    ", 0, 0);
    std::optional<Shown> shown;
    EXPECT_EQ(press_help(shown), 'x');
    EXPECT_TRUE(shown.has_value());
    set_help("junk    ", 70, 20);
    shown.reset();
    EXPECT_EQ(press_help(shown), 'x');
    EXPECT_EQ(twindow::stack().listtail, nullptr);
  }
}

}  // namespace
