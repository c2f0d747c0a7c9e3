// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor_fixture.h"

namespace {

using editortest::EditorFixture;
using editortest::Keys;
using editortest::pad;
using editortest::repeat;
using editortest::seq;
using editortest::text;
using editortest::to;

// One edit from a known buffer: the keys, then the buffer, cursor and view expected.
struct EditCase {
  // Becomes the last part of the test's name, so gtest needs it unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  int cols;
  int rows;
  // Whole lines in the buffer. Both before and after may list fewer; the test expects the lines
  // left out to be blank.
  int line_count;
  std::vector<std::string> before;
  Keys keys;
  std::vector<std::string> after;  // empty: the buffer is unchanged
  int x;
  int y;
  bool scroll_lock = false;
  int top = 1;                 // line shown in the window's top row afterwards
  bool end_of_buffer = false;  // " End of Buffer " is shown until the next key
};

// The cast turns a negative n into a huge length, so n must be 0 or more.
std::string digits(char d, int n) { return std::string(static_cast<std::size_t>(n), d); }

// Five lines of text whose first words are too long to be pulled up by the reform after a
// line split.
std::vector<std::string> full_lines() {
  std::vector<std::string> ls;
  for (char d = '1'; d <= '5'; ++d) ls.push_back(digits(d, 20) + " " + digits(d, 30));
  return ls;
}

// Lines 1 to 4 of full_lines(), line 5 blank.
std::vector<std::string> blank_last_line() {
  std::vector<std::string> ls = full_lines();
  ls.back().clear();
  return ls;
}

// blank_last_line() split in column 3 of line 1.
std::vector<std::string> split_first_line() {
  std::vector<std::string> ls = full_lines();
  ls.insert(ls.begin() + 1, digits('1', 17) + " " + digits('1', 30));
  ls[0] = "111";
  ls.pop_back();
  return ls;
}

// 57 characters: typing three more at its start fills the margin column with "the".
const std::string kVerse = "Whose woods these are I think I know. His house is in the";

// A line that a Tab in column 57 splits after its 56 a's.
const std::string kTabLine = digits('a', 56) + " bc";

// This and the strings above must stay above kEditCases: namespace-scope objects set up at run
// time are initialised in the order they are defined in the file, and the table copies from them.
const std::vector<std::string> kFive = {"1", "2", "3", "4", "5"};

// clang-format off
const EditCase kEditCases[] = {
    // Word wrap.
    {"MarginWrapPullsNextLineUp", 10, 4, 4, {"aaa bbbbb", "cc dd"}, seq({to(9, 0), text("X")}),
     {"aaa", "bbbbbX cc", "dd"}, 6, 1},
    {"MarginWrapWithScrollLockDoesNotReform", 10, 4, 4, {"aaa bbbbb", "cc dd"}, seq({to(9, 0), text("X")}),
     {"aaa", "bbbbbX", " cc dd"}, 6, 1, true},
    {"RunOfLettersMovesTheWholeLineDown", 10, 4, 4, {}, text("aaaaaaaaaa"), {"", "aaaaaaaaaa"}, 0, 2},
    {"MarginOfLineFourSplitsNothing", 60, 5, 5, {"", "", "", digits('a', 55) + " bcd", "tail"},
     seq({to(59, 3), text("e")}), {"", "", "", digits('a', 55) + " bcde", " tail"}, 4, 4},
    {"WrapOnLastLineKeepsTheCursorOnIt", 10, 2, 2, {"", "aa bbbbbbX"}, seq({to(0, 1), text("c")}),
     {"", "ca bbbbbbX"}, 1, 1},
    {"WrapOnLastLineOfOneRowWindowStaysInView", 10, 1, 2, {"", "aa bbbbbbX"}, seq({{key::DOWN}, text("c")}),
     {"", "ca bbbbbbX"}, 1, 0, false, 2},
    {"WrapInOneRowWindowComesBackToTheTypedRow", 10, 1, 4, {"aaa bbbbb"}, seq({{key::INS, key::RIGHT}, text("X")}),
     {"aXaa", "bbbbb"}, 2, 0},
    {"WrapSplitsWhenLineFiveIsBlank", 60, 5, 5, {kVerse}, seq({{key::INS}, text("Oh ")}),
     {"Oh Whose woods these are I think I know. His house is in", "the"}, 3, 0},
    {"WrapKeepsTextOnLineFive", 60, 5, 5, {kVerse, "", "", "", "Robert"}, seq({{key::INS}, text("Oh ")}),
     {"Oh" + kVerse, "", "", "", "Robert"}, 2, 0, false, 1, true},
    {"RefusedWrapMovesNoByte", 10, 4, 4, {"aaa bbbbb", "c d e f gh", "i j k l mn", "o p q r st"},
     seq({repeat(key::RIGHT, 9), text("X")}), {}, 9, 0, false, 1, true},
    {"WrapWhoseShiftWouldReachTheLastLineIsRefused", 10, 4, 4, {"aaa bbbbb", "c d e f gh", "i j k l mn"},
     seq({to(9, 0), text("X")}), {}, 9, 0, false, 1, true},
    {"RefusedWrapPullsNoWordUp", 10, 4, 4, {"aaa bbbbb", "c", "d", "zzz"}, seq({to(9, 0), text("X")}), {}, 9, 0,
     false, 1, true},
    {"RefusedWrapInTheMarginLeavesTheCursor", 60, 5, 5, {},
     seq({{key::CTRL_B}, text("zz"), {key::CTRL_T, key::HOME}, text(digits('a', 59) + "b")}),
     {digits('a', 59), "", "", "", "zz"}, 59, 0, false, 1, true},
    {"WrapAboveTheLastLineKeepsItsLastByte", 10, 4, 4, {"", "", "aaa bbbbb", "c d e f gh"}, seq({to(9, 2), text("X")}),
     {}, 9, 2, false, 1, true},
    {"WrapAboveTheLastLineShiftsOutATrailingBlank", 10, 4, 4, {"", "", "aaa bbbbb", "c d e f g"},
     seq({to(9, 2), text("X")}), {"", "", "aaa bbbbbX", " c d e f g"}, 6, 3},
    {"TabSpacesAfterARefusedWrapLeaveOneMessage", 60, 5, 5, {kVerse, "", "", "", "Robert"},
     {key::INS, key::TAB}, {"  " + kVerse, "", "", "", "Robert"}, 2, 0, false, 1, true},
    {"InsertIntoFullRowIsRefused", 10, 4, 4, {"aaaa bbbbX"}, seq({{key::INS}, text("z")}), {}, 0, 0, false, 1,
     true},

    // Paragraph reform.
    {"F4OnBlankLineDoesNothing", 10, 4, 4, {"", "a   b"}, {key::F4}, {}, 0, 0},
    {"F4ClosesUpBlanks", 10, 4, 4, {"a   b"}, seq({to(3, 0), {key::F4}}), {"a b"}, 3, 0},
    {"F4OnLineFourLeavesLineFive", 10, 5, 5, {"", "", "", "a   b", "c   d"}, seq({to(0, 3), {key::F4}}),
     {"", "", "", "a b", "c   d"}, 0, 3},
    {"F4ReformsUnderScrollLock", 10, 4, 4, {"a   b", "c"}, {key::F4}, {"a b c"}, 0, 0, true},
    {"DelPullsTheNextWordUp", 10, 4, 4, {"xz", "yy"}, {key::DEL}, {"z yy"}, 0, 0},
    {"DelWithScrollLockDoesNotReform", 10, 4, 4, {"xz", "yy"}, {key::DEL}, {"z", "yy"}, 0, 0, true},
    {"ReformRemovesFreedLines", 10, 4, 4, {"aa", "bb", "cc", "dd"}, {key::F4}, {"aa bb cc", "dd"}, 0, 0},
    {"DelReformsTheMarkedBlock", 60, 5, 5, {"one", "two", "", "xz", "yy"},
     {key::F5, key::DOWN, key::F6, key::DOWN, key::DOWN, key::DEL}, {"one two", "", "z", "yy"}, 0, 3},
    {"ReformKeepsTheBlankAfterTextLeftOfIt", 60, 5, 5, {"abc  def", "gh"}, {key::RIGHT, key::DEL},
     {"ac def gh"}, 1, 0},
    {"ReformLeavesRangeWithWordInMargin", 10, 4, 4, {"aaaaaaaaaa", "b   c"}, {key::F4}, {}, 0, 0},
    {"ReformLeavesRangeWithOverlongWordLater", 10, 4, 4, {"x   y", "bbbbbbbbbb", "z"}, {key::F4}, {}, 0, 0},

    // Blocks.
    {"F9DeletesLinesTwoToThree", 10, 5, 5, kFive, {key::DOWN, key::F5, key::DOWN, key::F6, key::F9},
     {"1", "4", "5"}, 0, 2},
    {"F7MovesBlockBeforeCursorLine", 10, 5, 5, kFive,
     {key::F5, key::DOWN, key::F6, key::DOWN, key::DOWN, key::F7}, {"3", "1", "2", "4", "5"}, 0, 3},
    {"F8OfBlockThatDoesNotFitInsertsNothing", 10, 5, 5, kFive,
     {key::F5, key::DOWN, key::DOWN, key::F6, key::DOWN, key::F8}, {}, 0, 3},
    {"F8CopiesLastLineBeforeLineTwo", 10, 5, 5, kFive,
     seq({repeat(key::DOWN, 4), {key::F5, key::F6}, repeat(key::UP, 3), {key::F8}}), {"1", "5", "2", "3", "4"}, 0,
     1},

    // Line splits.
    {"EnterSplitsLineOneWhenLineFiveIsBlank", 60, 5, 5, blank_last_line(), seq({to(3, 0), {key::INS, key::ENTER}}),
     split_first_line(), 0, 1},
    {"EnterKeepsTextOnLineFive", 60, 5, 5, full_lines(), seq({to(3, 0), {key::INS, key::ENTER}}), {}, 0, 1, false, 1,
     true},
    {"EnterOnLineFourDoesNotSplit", 60, 5, 5, full_lines(), seq({to(5, 3), {key::INS, key::ENTER}}), {}, 0, 4},
    {"EnterOnLineFiveDoesNotSplit", 60, 5, 5, full_lines(), seq({to(5, 4), {key::INS, key::ENTER}}), {}, 0, 4},
    {"EnterInOverwriteModeOnlyMoves", 60, 5, 5, full_lines(),
     seq({to(7, 0), {key::ENTER}, repeat(key::RIGHT, 2), {key::ENTER}}), {}, 0, 2},

    // Deletions.
    {"BackspaceAtTopLeftDoesNothing", 60, 5, 5, {"hello"}, {key::BS}, {}, 0, 0},
    {"BackspaceAtRowStartPullsWordsUp", 60, 5, 5, {"hello", "world", "again is here"},
     {key::DOWN, key::DOWN, key::BS}, {"hello", "world again is here"}, 5, 1},
    {"CtrlDOnSpaceRemovesTheSpaces", 60, 5, 5, {"ab   cd ef"}, seq({to(2, 0), {key::CTRL_D}}), {"abcd ef"}, 2, 0},
    {"CtrlDOnWordRemovesWordAndSpaces", 60, 5, 5, {"ab cd  ef"}, seq({to(3, 0), {key::CTRL_D}}), {"ab ef"}, 3, 0},
    {"AltDPastEndOfTextDoesNothing", 60, 5, 5, {"one", "two"}, seq({to(0, 3), {key::ALT_D}}), {}, 0, 3},
    {"AltDRemovesTheLine", 60, 5, 5, {"one", "two"}, {key::ALT_D}, {"two"}, 0, 0},
    {"AltDRemovesTextThatAWrapMovedDown", 10, 4, 4, {"aaa bbbbb"}, {key::INS, 'X', key::DOWN, key::HOME, key::ALT_D},
     {"Xaaa"}, 0, 1},

    // Tabs.
    {"TabInInsertModeEntersSpaces", 60, 5, 5, {"abcdefgh"}, seq({to(5, 0), {key::INS, key::TAB}}),
     {"abcde   fgh"}, 8, 0},
    {"TabInOverwriteModeMoves", 60, 5, 5, {"abcdefgh"}, seq({to(5, 0), {key::TAB}}), {}, 8, 0},
    {"TabPastLastStopActsAsEnter", 60, 5, 5, {}, seq({to(57, 0), {key::TAB}}), {}, 0, 1},
    {"InsertTabPastLastStopSplitsWhenLineFiveIsBlank", 60, 5, 5, {kTabLine}, seq({to(57, 0), {key::INS, key::TAB}}),
     {digits('a', 56), "bc"}, 0, 1},
    {"InsertTabPastLastStopKeepsTextOnLineFive", 60, 5, 5, {kTabLine, "", "", "", "Robert"},
     seq({to(57, 0), {key::INS, key::TAB}}), {}, 0, 1, false, 1, true},
    {"ShiftTabFromNine", 60, 5, 5, {}, seq({to(9, 0), {key::SHIFT_TAB}}), {}, 8, 0},
    {"ShiftTabFromEight", 60, 5, 5, {}, seq({to(8, 0), {key::SHIFT_TAB}}), {}, 4, 0},
    {"ShiftTabFromTwoGoesToRowAbove", 60, 5, 5, {}, seq({to(2, 1), {key::SHIFT_TAB}}), {}, 56, 0},
    {"ShiftTabFromTwoOnFirstLine", 60, 5, 5, {}, seq({to(2, 0), {key::SHIFT_TAB}}), {}, 56, 0},

    // Movement.
    {"RightOnLastByte", 60, 5, 5, {}, seq({to(59, 4), {key::RIGHT}}), {}, 0, 4},
    {"CtrlEndBelowTextEndingInLineThree", 60, 5, 5, {"a", "b", "c d"}, {key::CTRL_END}, {}, 0, 3},
    {"CtrlEndOnFullBufferGoesToLastRow", 10, 5, 5, {"1", "2", "3", "4", digits('5', 10)}, {key::CTRL_END}, {}, 0,
     4},
    {"CtrlEndShowsTheLastViewWithTheEnd", 10, 4, 11, {"a", "", "", "", "", "", "", "", "", "k"},
     {key::CTRL_END}, {}, 0, 3, false, 8},
    {"CtrlRightStopsAtEndOfText", 60, 5, 5, {"one two"}, seq({to(5, 0), {key::CTRL_RIGHT}}), {}, 7, 0},
    {"CtrlRightAfterTextStopsAtLastByte", 60, 5, 5, {"one two"}, seq({to(0, 2), {key::CTRL_RIGHT}}), {}, 59, 4},
    {"CtrlLeftToWordStart", 60, 5, 5, {"one two"}, seq({to(5, 0), {key::CTRL_LEFT}}), {}, 4, 0},
    {"CtrlLeftToWordBeginningTheRow", 60, 5, 5, {"one two"}, seq({to(4, 0), {key::CTRL_LEFT}}), {}, 0, 0},
    {"CtrlLeftOverBlanksToFirstByte", 60, 5, 5, {"   abc"}, seq({to(3, 0), {key::CTRL_LEFT}}), {}, 0, 0},
    {"PageDownScrollsAWindowful", 10, 4, 12, {"a"}, {key::DOWN, key::PGDN}, {}, 0, 0, false, 5},
    {"PageUpScrollsBack", 10, 4, 12, {"a"}, {key::PGDN, key::PGDN, key::PGUP}, {}, 0, 0, false, 5},
};
// clang-format on

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// EditorFixture supplies the window, buffer and scripted keys; WithParamInterface adds GetParam(),
// so the fixture itself need not know about parameters.
class EditExample : public EditorFixture, public ::testing::WithParamInterface<EditCase> {};

// Runs one row of the table through the whole editor and then compares three things that can drift
// apart: the bytes of the buffer, the editor's own state (cursor, view, marks) and what the screen
// shows.
TEST_P(EditExample, GivesBufferCursorAndScreen) {
  const EditCase& c = GetParam();
  open_window(c.cols, c.rows);
  load(c.before, c.line_count);
  // Copied before edit runs, because the editor works directly on buf.
  const std::string original = buf;
  pc::scripted::set_scroll_lock(c.scroll_lock);
  std::string message;
  edit(c.keys, [&](std::size_t i) {
    // The callback runs at each key read, before that key acts. At index keys.size() the case's
    // last key has done its work and the next has not yet removed the message; after edit returns
    // it would be too late. The 17 cells are the 15 characters of " End of Buffer " and a border
    // on both sides.
    if (i == c.keys.size()) message = pc::scripted::text_at(50, 23, 17);
  });
  // \xB3 is the vertical border character of code page 437. A message that is not expected must be
  // absent, so the cells are compared with blanks and not skipped.
  EXPECT_EQ(message, c.end_of_buffer ? "\xB3 End of Buffer \xB3" : std::string(17, ' '));
  EXPECT_EQ(twindow::stack().listhead, win);  // no message window left behind
  EXPECT_EQ(twindow::stack().listtail, win);
  // An empty after stands for "unchanged", so a case that expects a wholly blank buffer has to say
  // so with one empty string.
  const std::vector<std::string>& want = c.after.empty() ? c.before : c.after;
  for (int n = 1; n <= c.line_count; ++n) {
    // Lines count from 1 and the vector from 0. Lines past the end of the list must be blank,
    // which catches text left over after a deletion or pushed too far down.
    const bool listed = n <= static_cast<int>(want.size());
    EXPECT_EQ(line(n), pad(listed ? want[static_cast<std::size_t>(n - 1)] : "", c.cols)) << "line " << n;
  }
  if (c.after.empty()) {
    // The loop above looks at whole lines one by one; this compares the complete buffer in one go,
    // for the cases where a key must not change a byte.
    EXPECT_EQ(buf, original);
  }
  EXPECT_EQ(cursor_x(), c.x);
  EXPECT_EQ(cursor_y(), c.y);
  // bfptr points at the first byte of the line in the top row. With top = 5 and 10 columns that is
  // offset 40.
  EXPECT_EQ(editor::buffer().bfptr, buf.data() + (c.top - 1) * c.cols);
  for (int r = 0; r < c.rows; ++r) {
    // Comparing the screen with the buffer, not with the table, shows that the editor redrew what
    // it changed. It needs top + rows - 1 to be at most line_count, or line() would be asked for a
    // line past the end.
    EXPECT_EQ(shown(r), line(c.top + r)) << "row " << r;
    EXPECT_EQ(shown_attribute(r), win->wcolor[NORMAL]) << "row " << r;
  }
  // Cases that set marks end without them, whether the block was deleted, moved, copied or
  // reformed, and also when a copy did not fit. Cases that keep their marks belong in
  // BlockMarking.
  EXPECT_EQ(editor::buffer().blkbeg, 0);
  EXPECT_EQ(editor::buffer().blkend, 0);
}

// The lambda replaces gtest's running numbers by the case names, so a single case can be picked
// with a filter such as *F4ClosesUpBlanks.
INSTANTIATE_TEST_SUITE_P(Editor, EditExample, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// The end of text as a fresh scan over the buffer finds it.
const char* end_of_text(const std::string& b) {
  // Works out independently what the editor keeps in lstptr: one past the last byte that is not a
  // space, or the start of the buffer if all is blank. The string comes by reference because the
  // result points into it and is compared with a pointer into the same buffer; it goes stale once
  // the string reallocates.
  std::size_t n = b.size();
  while (n > 0 && b[n - 1] == ' ') --n;
  return b.data() + n;
}

// Adds nothing to the fixture; it gives the tests without parameters a suite name of their own.
class EditorTest : public EditorFixture {};

// A block command changes where the text ends without a character being typed, so the end that the
// editor keeps is checked against a fresh scan.
TEST_F(EditorTest, BlockMovesLeaveTheEndOfTextExact) {
  for (const int command : {key::F7, key::F8}) {
    open_window(10, 5);
    load({"1", "2", "3"}, 5);
    edit({key::F5, key::F6, key::DOWN, key::DOWN, key::DOWN, command});
    EXPECT_EQ(editor::buffer().lstptr, end_of_text(buf)) << command;
    // Each pass opens its own window, so the old one has to go first.
    close_all();
  }
}

TEST_F(EditorTest, TextDisplayShowsTheBufferAndChangesNothing) {
  open_window(60, 5);
  // The third argument adds 10 bytes after the five lines, so buf is 310 bytes long and does not
  // end on a line boundary.
  load({"first", "second", "third", "fourth", "fifth"}, 5, 10);
  const std::string original = buf;
  // A position chosen only to be recognised again: text_display must leave the cursor here, and
  // the checks below read it back.
  cursor(3, 20);
  text_display(win, buf.data(), static_cast<unsigned>(buf.size()));
  EXPECT_EQ(buf, original);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(shown(r), line(r + 1));
    EXPECT_EQ(shown_attribute(r), win->wcolor[NORMAL]);
  }
  int x = 0;
  int y = 0;
  curr_cursor(&x, &y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 20);
  // 310 / 60 rounds down to 5, so the 10 extra bytes do not count as a line.
  EXPECT_EQ(editor::buffer().lines, 5);
}

TEST_F(EditorTest, PartialLastLineIsNeverTouched) {
  open_window(60, 5);
  load({"some text"}, 5, 10);
  // Strings together commands that reach far into the buffer: the erase answered with y, typing
  // from the top left, the jump to the end and a line deletion there. None may touch the bytes
  // from offset 300 on.
  edit(seq({{key::F3}, text("y"), text("typed"), {key::CTRL_END, key::ALT_D}}));
  EXPECT_EQ(buf.substr(300), std::string(10, 't'));
  EXPECT_EQ(line(1), pad("typed", 60));
}

TEST_F(EditorTest, FindlastTurnsTrailingNulsIntoSpaces) {
  open_window(60, 5);
  load({"abc", "def ghi  x"}, 5);
  // Offset 63 is the blank between "def" and "ghi". Text follows it, so this NUL lies inside the
  // text; the ones set below lie after the x at offset 69, where the text ends.
  buf[60 + 3] = '\0';
  buf[3 * 60] = '\0';
  for (std::size_t i = 280; i < 300; ++i) buf[i] = '\0';
  // An edit without keys is enough, since the search for the end of text happens when the editor
  // starts.
  edit({});
  EXPECT_EQ(buf[60 + 3], '\0');  // inside the text a NUL is a character
  EXPECT_EQ(buf.substr(70), std::string(230, ' '));
  EXPECT_EQ(editor::buffer().lstptr, buf.data() + 70);
  // The window's frame takes one cell, so column 3 is at _wx + 1 + 3 and row 1 at _wy + 1 + 1.
  EXPECT_EQ(pc::scripted::char_at(win->_wx + 1 + 3, win->_wy + 2), 0);
}

// Covers the ends of the scan's range: no text at all, text in the middle, and a buffer of NULs
// alone.
TEST_F(EditorTest, FindlastResults) {
  open_window(60, 5);
  load({}, 5);
  edit({});
  EXPECT_EQ(editor::buffer().lstptr, buf.data());

  load({"", "0123456789x"}, 5);
  edit({});
  // Eleven characters from offset 60 end at 71, one past the x.
  EXPECT_EQ(editor::buffer().lstptr, buf.data() + 71);

  load({}, 5);
  buf.assign(300, '\0');
  edit({});
  EXPECT_EQ(buf[0], '\0');  // the scan stops at the first byte without changing it
  EXPECT_EQ(buf.substr(1), std::string(299, ' '));
  EXPECT_EQ(editor::buffer().lstptr, buf.data() + 1);
}

struct MarkCase {
  const char* name;
  // Lines count from 1 with both ends included, and 0 means not set, while highlighted holds rows
  // from 0: marks 2 and 3 light rows 1 and 2.
  int blkbeg;
  int blkend;
  std::vector<int> highlighted;  // window rows in the accent colour
};

// gtest finds PrintTo through the namespace of its argument, so it has to stay in the same
// namespace as the struct. A failure then shows the case's name in place of its raw bytes.
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }

class BlockHighlight : public EditorFixture, public ::testing::WithParamInterface<MarkCase> {};

// Sets the marks directly instead of by keys, so that only the drawing is under test; BlockMarking
// covers the keys.
TEST_P(BlockHighlight, DrawsMarkedRowsInTheAccentColour) {
  const MarkCase& c = GetParam();
  open_window(60, 5);
  load({"1", "2", "3", "4", "5"}, 5);
  // Connects editor::buffer() with this window and text. It must come before the marks are set and
  // display_text is called, as no editor runs here to do it.
  text_display(win, buf.data(), static_cast<unsigned>(buf.size()));
  editor::buffer().blkbeg = c.blkbeg;
  editor::buffer().blkend = c.blkend;
  editor::buffer().display_text();
  for (int r = 0; r < 5; ++r) {
    const bool marked = std::find(c.highlighted.begin(), c.highlighted.end(), r) != c.highlighted.end();
    // Takes the values 0 and 59: if the first and the last column have the colour, the highlight
    // spans the full width of the row.
    for (int x = 0; x < 60; x += 59)
      EXPECT_EQ(pc::scripted::attr_at(win->_wx + 1 + x, win->_wy + 1 + r),
                marked ? win->wcolor[ACCENT] : win->wcolor[NORMAL])
          << "row " << r << " column " << x;
  }
}

// EndOnly shows that an unset start counts as the top of the buffer: 0 and 3 light the first three
// rows.
INSTANTIATE_TEST_SUITE_P(Editor, BlockHighlight,
                         ::testing::Values(MarkCase{"LinesTwoToThree", 2, 3, {1, 2}},
                                           MarkCase{"EndOnly", 0, 3, {0, 1, 2}}, MarkCase{"None", 0, 0, {}}),
                         [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

struct MarkKeysCase {
  const char* name;
  Keys keys;
  int blkbeg;
  int blkend;
};

void PrintTo(const MarkKeysCase& c, std::ostream* os) { *os << c.name; }

class BlockMarking : public EditorFixture, public ::testing::WithParamInterface<MarkKeysCase> {};

// The marks are still readable after edit returns, so they can be checked without a callback, and
// then the colours on the screen are checked against them.
TEST_P(BlockMarking, SetsTheMarks) {
  const MarkKeysCase& c = GetParam();
  open_window(60, 5);
  load({"1", "2", "3", "4", "5"}, 5);
  edit(c.keys);
  EXPECT_EQ(editor::buffer().blkbeg, c.blkbeg);
  EXPECT_EQ(editor::buffer().blkend, c.blkend);
  for (int r = 0; r < 5; ++r) {
    const int n = r + 1;
    const bool marked = (c.blkbeg != 0 || c.blkend != 0) && n >= c.blkbeg && n <= c.blkend;
    EXPECT_EQ(shown_attribute(r), marked ? win->wcolor[ACCENT] : win->wcolor[NORMAL]) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Editor, BlockMarking,
    ::testing::Values(
        MarkKeysCase{"F5WithoutEndMarksToLastLine", {key::DOWN, key::F5}, 2, 5},
        MarkKeysCase{"F6AboveF5MarksFromLineOne", {key::DOWN, key::DOWN, key::F5, key::UP, key::UP, key::F6}, 1, 1},
        MarkKeysCase{"F6AloneMarksOnlyTheEnd", {key::DOWN, key::DOWN, key::F6}, 0, 3},
        MarkKeysCase{"F10Unmarks", {key::F5, key::DOWN, key::F6, key::F10}, 0, 0}),
    [](const ::testing::TestParamInfo<MarkKeysCase>& info) { return std::string(info.param.name); });

// F6 alone leaves the start at 0. Each of the three commands must then ring once, leave the text
// as it is and keep the end mark, so that the user can still add the missing one.
TEST_F(EditorTest, BlockCommandsWithoutBothMarksRingTheBell) {
  for (const int command : {key::F7, key::F8, key::F9}) {
    open_window(60, 5);
    load({"1", "2", "3", "4", "5"}, 5);
    const std::string original = buf;
    // The bell counter keeps running, so the tests compare it with its value just before the edit.
    const auto bells = pc::scripted::bells();
    edit({key::DOWN, key::F6, key::DOWN, command});
    EXPECT_EQ(pc::scripted::bells(), bells + 1) << command;
    EXPECT_EQ(buf, original) << command;
    EXPECT_EQ(editor::buffer().blkend, 2) << command;
    close_all();
  }
}

TEST_F(EditorTest, CopyIntoTheBlockItselfIsRefused) {
  open_window(10, 5);
  load({"1", "2", "3", "4", "5"}, 5);
  const std::string original = buf;
  std::string message;
  const Keys keys = {key::F5, key::DOWN, key::DOWN, key::F6, key::UP, key::UP, key::F8, key::F10};
  edit(keys, [&](std::size_t i) {
    if (i == 7) message = pc::scripted::text_at(0, 23, 80);
    if (i == 7) {
      EXPECT_EQ(editor::buffer().blkbeg, 1);
      EXPECT_EQ(editor::buffer().blkend, 3);
    }
  });
  // Searches the full width of the row, so the test depends neither on where the message starts
  // nor on its border.
  EXPECT_NE(message.find("Can't move/copy a block into itself"), std::string::npos) << message;
  EXPECT_EQ(buf, original);
}

struct EraseCase {
  const char* name;
  // Keys pressed while the question is up; the last of them settles it.
  Keys answer;
  bool erased;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class EraseBuffer : public EditorFixture, public ::testing::WithParamInterface<EraseCase> {};

TEST_P(EraseBuffer, AsksAndErasesOnYes) {
  const EraseCase& c = GetParam();
  open_window(60, 5);
  load({"one", "two", "three"}, 5);
  const std::string original = buf;
  std::string prompt;
  // Four keys come before the answer, so index 4 is the first read made with the question on the
  // screen. DOWN, RIGHT and F5 give the cursor and the mark values that an erase has to reset and
  // a refusal has to keep.
  edit(seq({{key::DOWN, key::RIGHT, key::F5, key::F3}, c.answer}), [&](std::size_t i) {
    // Joins two screen rows with a bar, so that one comparison covers both.
    if (i == 4) prompt = pc::scripted::text_at(29, 12, 20) + "|" + pc::scripted::text_at(29, 13, 21);
  });
  EXPECT_EQ(prompt, " Erase text window  | Are you sure? (y/n) ");
  EXPECT_EQ(buf, c.erased ? std::string(300, ' ') : original);
  EXPECT_EQ(cursor_x(), c.erased ? 0 : 1);
  EXPECT_EQ(cursor_y(), c.erased ? 0 : 1);
  EXPECT_EQ(editor::buffer().blkbeg, c.erased ? 0 : 2);
  EXPECT_EQ(pc::scripted::text_at(29, 12, 18), std::string(18, ' '));  // the question is gone
  EXPECT_EQ(shown(1), c.erased ? pad("", 60) : pad("two", 60));
}

// In OtherKeysIgnored the closing n does double duty: had q or Enter ended the question, the n
// would have been typed into the text and the buffer would differ.
INSTANTIATE_TEST_SUITE_P(Editor, EraseBuffer,
                         ::testing::Values(EraseCase{"LowerN", text("n"), false}, EraseCase{"UpperN", text("N"), false},
                                           EraseCase{"OtherKeysIgnored", seq({text("q"), {key::ENTER}, text("n")}),
                                                     false},
                                           EraseCase{"LowerY", text("y"), true}, EraseCase{"UpperY", text("Y"), true}),
                         [](const ::testing::TestParamInfo<EraseCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  Keys keys;
  std::string last_line;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class EndOfBuffer : public EditorFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Types three characters in a row to show that a refusal changes no state: each one is refused
// afresh, with its own bell and its own message.
TEST_P(EndOfBuffer, RefusesTheCharacter) {
  const RefusalCase& c = GetParam();
  open_window(60, 5);
  load({"", "", "", "", c.last_line}, 5);
  const std::string original = buf;
  const auto bells = pc::scripted::bells();
  std::vector<std::string> messages;
  const Keys keys = seq({c.keys, text("abc")});
  edit(keys, [&](std::size_t i) {
    // Index keys.size() is still the read of the "a". The later reads follow the a, the b and the
    // c, which gives three messages.
    if (i > c.keys.size()) messages.push_back(pc::scripted::text_at(50, 23, 17));
  });
  EXPECT_EQ(buf, original);
  EXPECT_EQ(pc::scripted::bells(), bells + 3);
  // ASSERT stops here on a wrong count; otherwise the loop below would pass without a single
  // message to look at.
  ASSERT_EQ(messages.size(), 3u);
  for (const std::string& m : messages) EXPECT_EQ(m, "\xB3 End of Buffer \xB3");
  EXPECT_EQ(pc::scripted::text_at(50, 23, 17), std::string(17, ' '));  // gone with the next key
}

// Both cases would put a character on the buffer's last byte. The first types there directly; in
// the second, 59 x's leave only column 59 free, and one inserted character would push the last x
// into it.
INSTANTIATE_TEST_SUITE_P(
    Editor, EndOfBuffer,
    ::testing::Values(RefusalCase{"OnTheLastByte", to(59, 4), ""},
                      RefusalCase{"InsertingOnFullLastLine", seq({to(3, 4), {key::INS}}), digits('x', 59)}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// The spaces of one Tab are typed without a key read in between, so nothing clears a
// message between them: each refused space must not leave a message window behind.
struct TabRefusalCase {
  const char* name;
  std::string last_line_before;
  int from;  // column of line 5 the Tab is typed in
  std::string last_line_after;
  // Cursor column after the Tab; it moves on by one for each space that was accepted.
  int x;
};

void PrintTo(const TabRefusalCase& c, std::ostream* os) { *os << c.name; }

class TabAtEndOfBuffer : public EditorFixture, public ::testing::WithParamInterface<TabRefusalCase> {};

TEST_P(TabAtEndOfBuffer, LeavesNoMessageWindowBehind) {
  const TabRefusalCase& c = GetParam();
  open_window(60, 5);
  load({"", "", "", "", c.last_line_before}, 5);
  const auto bells = pc::scripted::bells();
  std::string message;
  std::string after_next_key;
  int x_after_tab = -1;
  // HOME is there to be the next key. At index size - 1 the Tab is done and HOME is still unread,
  // so the message and column are taken then; at index size HOME has acted.
  const Keys keys = seq({to(c.from, 4), {key::INS, key::TAB, key::HOME}});
  edit(keys, [&](std::size_t i) {
    if (i == keys.size() - 1) {
      message = pc::scripted::text_at(50, 23, 17);
      x_after_tab = cursor_x();
    }
    // Looks one row above the message text, which must be blank again as well once HOME has been
    // read.
    if (i == keys.size()) after_next_key = pc::scripted::text_at(50, 22, 17);
  });
  EXPECT_EQ(line(5), pad(c.last_line_after, 60));
  EXPECT_EQ(x_after_tab, c.x);
  // Asks only for more bells than before, since a Tab types several spaces and the number refused
  // differs from case to case.
  EXPECT_GT(pc::scripted::bells(), bells);
  EXPECT_EQ(message, "\xB3 End of Buffer \xB3");
  EXPECT_EQ(after_next_key, std::string(17, ' '));
  EXPECT_EQ(twindow::stack().listhead, win);
  EXPECT_EQ(twindow::stack().listtail, win);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, TabAtEndOfBuffer,
    ::testing::Values(TabRefusalCase{"EverySpaceRefused", digits('x', 59), 0, digits('x', 59), 0},
                      TabRefusalCase{"SpacesAfterTheFirstRefused", std::string(52, ' ') + digits('x', 6), 52,
                                     std::string(53, ' ') + digits('x', 6), 53}),
    [](const ::testing::TestParamInfo<TabRefusalCase>& info) { return std::string(info.param.name); });

// The counterpart of EndOfBuffer: offset 4 * 60 + 58 = 298 is the last byte but one and still
// takes a character, leaving the cursor on the last.
TEST_F(EditorTest, OverwriteBeforeTheLastByteIsStored) {
  open_window(60, 5);
  load({}, 5);
  edit(seq({to(58, 4), text("z")}));
  EXPECT_EQ(buf[298], 'z');
  EXPECT_EQ(cursor_x(), 59);
  EXPECT_EQ(cursor_y(), 4);
}

TEST_F(EditorTest, InsertKeySwitchesTheCursorShape) {
  open_window(60, 5);
  load({}, 5);
  std::vector<int> shapes;
  // Three keys give four reads, the first before any key has acted. The list therefore starts with
  // the overwrite shape and ends with the one set by the third INS.
  edit({key::INS, key::INS, key::INS}, [&](std::size_t) { shapes.push_back(pc::cursor_shape()); });
  EXPECT_EQ(shapes, (std::vector<int>{pc::kUnderlineCursor, pc::kBlockCursor, pc::kUnderlineCursor, pc::kBlockCursor}));
  // The third INS left insert mode on, so the underline cursor and the cleared flag show that the
  // editor restores both when it ends.
  EXPECT_EQ(pc::cursor_shape(), pc::kUnderlineCursor);
  EXPECT_EQ(editor::buffer().inserting, 0);
}

TEST_F(EditorTest, EscAndF2EndAndOtherCodesAreIgnored) {
  for (const int exit_key : {key::ESC, key::F2}) {
    open_window(60, 5);
    load({"text"}, 5);
    const std::string original = buf;
    std::size_t reads = 0;
    // reads keeps the index of the latest read. The exit key is at index 6, so 6 means that the z
    // after it was never asked for. A plain 255 is ignored here, while TEXT + 255 is a typed
    // character.
    edit({1, 3, key::F1, key::CTRL_PGUP, key::ALT_Q, 255, exit_key, 'z'}, [&](std::size_t i) { reads = i; });
    EXPECT_EQ(reads, 6u) << exit_key;  // the keys after the exit key are never read
    EXPECT_EQ(buf, original);
    EXPECT_EQ(cursor_x(), 0);
    close_all();
  }
}

// Every typed character 128..255 is text, whatever command shares its code (Alt-D 160, F1 to
// F10 187 to 196, Home 199 to Ctrl-Home 247, Shift-Tab 143, Ctrl-PgUp 132): in both modes it
// is stored at the cursor like a letter and moves the cursor one column; nothing is deleted,
// the block keeps its marks, the view stays and no bell rings.
TEST_F(EditorTest, TypedCharactersFrom128To255AreText) {
  const std::vector<std::string> lines = {"alpha beta", "gamma delta", "epsilon", "zeta"};
  for (const bool insert : {false, true}) {
    for (int c = 128; c <= 255; ++c) {
      // Names the mode and the character in each failure, as the loops make 2 * 128 = 256 runs of
      // the same checks.
      SCOPED_TRACE((insert ? "insert mode, character " : "overwrite mode, character ") + std::to_string(c));
      open_window(60, 5);
      load(lines, 5);
      std::string want = buf;
      // 255 is the no-break space of code page 437, which the editor stores as an ordinary space.
      const char stored = c == 255 ? ' ' : static_cast<char>(c);
      if (insert) {
        want.insert(want.begin() + 60 + 3, stored);
        want.erase(want.begin() + 120 - 1);
      } else {
        want[60 + 3] = stored;
      }
      const auto bells = pc::scripted::bells();
      const Keys marks = {key::DOWN, key::F5, key::DOWN, key::F6, key::UP};
      const Keys keys = seq({marks, repeat(key::RIGHT, 3), insert ? Keys{key::INS} : Keys{}, {key::TEXT + c}});
      int x_before = -1;
      edit(keys, [&](std::size_t i) {
        // Taken just before the character is read. It proves that the cursor was in column 3, so
        // that 4 afterwards is one step made by this character.
        if (i == keys.size() - 1) x_before = cursor_x();
      });
      EXPECT_EQ(x_before, 3);
      EXPECT_EQ(buf, want);
      EXPECT_EQ(cursor_x(), 4);
      EXPECT_EQ(cursor_y(), 1);
      EXPECT_EQ(editor::buffer().bfptr, buf.data());
      EXPECT_EQ(editor::buffer().blkbeg, 2);
      EXPECT_EQ(editor::buffer().blkend, 3);
      EXPECT_EQ(pc::scripted::bells(), bells);
      EXPECT_EQ(shown(1), line(2));
      close_all();
    }
  }
}

// The literals are split after \xA4 and \x9A because a hex escape takes in all hex digits that
// follow: the a of "and" and the b of "ber" would otherwise become part of the number. The text is
// 17 characters long, which is the column checked at the end.
TEST_F(EditorTest, AccentedTextIsStoredInCodePage437) {
  open_window(60, 5);
  load({}, 5);
  // "Café ü, ñand" then a no-break space (255), stored as a space, then "Über".
  edit(
      text("Caf\x82 \x81, \xA4"
           "and\xFF\x9A"
           "ber"));
  EXPECT_EQ(line(1), pad("Caf\x82 \x81, \xA4"
                         "and \x9A"
                         "ber",
                         60));
  EXPECT_EQ(shown(0), line(1));
  EXPECT_EQ(cursor_x(), 17);
}

// A character typed on the terminal that code page 437 lacks ("€") is refused with the bell:
// nothing is stored, the cursor stays.
TEST_F(EditorTest, CharactersCodePage437LacksAreRefusedWithTheBell) {
  for (const bool insert : {false, true}) {
    open_window(60, 5);
    load({"text"}, 5);
    const std::string original = buf;
    const auto bells = pc::scripted::bells();
    // RIGHT moves the cursor to column 1 first, so that a cursor reset to the start would not pass
    // for one that stayed. The character is typed twice, so two bells are due.
    edit(seq({insert ? Keys{key::INS} : Keys{}, {key::RIGHT, key::FOREIGN_CHAR, key::FOREIGN_CHAR}}));
    EXPECT_EQ(buf, original) << insert;
    EXPECT_EQ(cursor_x(), 1) << insert;
    EXPECT_EQ(pc::scripted::bells(), bells + 2) << insert;
    close_all();
  }
}

// Word wrap takes typed characters 128..255 as letters: the word "bbbbéÜ" goes down whole.
TEST_F(EditorTest, AccentedWordsWrapLikeAnyOther) {
  open_window(10, 4);
  load({"aaa bbbb"}, 4);
  edit(seq({to(8, 0), text("\x82\x9A")}));
  EXPECT_EQ(line(1), pad("aaa", 10));
  EXPECT_EQ(line(2), pad("bbbb\x82\x9A", 10));
  EXPECT_EQ(cursor_x(), 6);
  EXPECT_EQ(cursor_y(), 1);
}

int help_calls = 0;
// The help hook takes a plain function, which cannot capture anything, so the count lives in a
// global.
void count_help() { ++help_calls; }

TEST_F(EditorTest, HelpKeyIsTakenByTheKeyReader) {
  open_window(60, 5);
  load({}, 5);
  ibmpc::state().helpkey = key::F1;
  ibmpc::state().helpfunc = count_help;
  // The global outlives a single test, so it is set back before use.
  help_calls = 0;
  // F1 comes between two letters: "ab" without a gap shows that the key reader handled it and the
  // editor went on as if it had not been pressed.
  edit(seq({text("a"), {key::F1}, text("b")}));
  EXPECT_EQ(help_calls, 1);
  EXPECT_EQ(line(1), pad("ab", 60));
}

class ViewEdges : public EditorFixture {
 protected:
  // Prepares a 10 by 4 window on numbered lines with text_display, which sets up editor::buffer()
  // without running the key loop. The tests can then call upward and downward directly.
  void show(int line_count) {
    open_window(10, 4);
    std::vector<std::string> ls;
    for (int n = 1; n <= line_count; ++n) ls.push_back("line" + std::to_string(n));
    load(ls, line_count);
    text_display(win, buf.data(), static_cast<unsigned>(buf.size()));
  }
};

TEST_F(ViewEdges, DownwardOnBottomRowScrollsAndDrawsOnlyTheNewRow) {
  show(6);
  // A mark on the screen that only a redraw of row 1 would remove.
  pc::set_cell(win->_wx + 5, win->_wy + 2, 0x0721);
  // Row 3 is the bottom one of four, where a step down has to scroll instead of moving y.
  int y = 3;
  EXPECT_EQ(editor::buffer().downward(&y), 1);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(editor::buffer().bfptr, buf.data() + 10);
  // The '!' went up one row together with the scrolled screen. A redraw would have put the 2 of
  // "line2" back in its place.
  EXPECT_EQ(pc::scripted::char_at(win->_wx + 5, win->_wy + 1), '!');
  EXPECT_EQ(shown(3), line(5));
  EXPECT_EQ(editor::buffer().downward(&y), 1);
  // Six lines in four rows allow 6 - 4 = 2 scrolls. The third call returns 0 and leaves both the
  // row and the view alone.
  EXPECT_EQ(editor::buffer().downward(&y), 0);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(editor::buffer().bfptr, buf.data() + 20);
  EXPECT_EQ(shown(3), line(6));
}

TEST_F(ViewEdges, UpwardOnTopRowScrollsBackUntilTheTop) {
  show(6);
  editor::buffer().bfptr = buf.data() + 10;
  editor::buffer().display_text();
  int y = 0;
  editor::buffer().upward(&y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(editor::buffer().bfptr, buf.data());
  EXPECT_EQ(shown(0), line(1));
  EXPECT_EQ(shown(1), line(2));
  // The view is at the top already, so this call must not move bfptr in front of the buffer.
  editor::buffer().upward(&y);
  EXPECT_EQ(editor::buffer().bfptr, buf.data());
  EXPECT_EQ(y, 0);
}

// Four lines in four rows leave nothing above or below, so both edges have to hold at once.
TEST_F(ViewEdges, WindowfulBufferNeverScrolls) {
  show(4);
  int y = 3;
  EXPECT_EQ(editor::buffer().downward(&y), 0);
  EXPECT_EQ(y, 3);
  y = 0;
  editor::buffer().upward(&y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(editor::buffer().bfptr, buf.data());
  for (int r = 0; r < 4; ++r) EXPECT_EQ(shown(r), line(r + 1));
}

// A paste is typed at the cursor, inserted whatever the mode, a line end as Enter and a tab
// as Tab, until the buffer refuses a character: then " End of Buffer " shows once, the rest
// of the paste goes, and the next typed key lands where the paste stopped.
struct PasteCase {
  const char* name;
  std::vector<std::string> before;
  Keys keys_before;  // typed before the paste
  const char* pasted;
  std::vector<std::string> after;
  int x;  // the cursor once the paste is in
  int y;
  bool end_of_buffer;
};

void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }

class PasteIntoTheEditor : public EditorFixture, public ::testing::WithParamInterface<PasteCase> {};

// Feeds raw keystrokes to text_editor instead of using edit, because the paste marks are
// keystrokes and not key codes. The checks cover the text, the single refusal and the return to
// normal typing afterwards.
TEST_P(PasteIntoTheEditor, TypesItUntilTheBufferRefusesACharacter) {
  const PasteCase& c = GetParam();
  open_window(60, 5);
  load(c.before, 5);
  const auto bells = pc::scripted::bells();
  std::vector<pc::Keystroke> stream;
  for (const int k : c.keys_before) stream.push_back(key::keystroke_of(k));
  stream.push_back(pc::kPasteStart);
  for (const char ch : std::string(c.pasted)) {
    // A line end and a tab go in as the keystrokes that the Enter and Tab keys give, both inside
    // the paste marks.
    stream.push_back(ch == '\n' ? pc::Keystroke{13, pc::scan::kEnter}
                                 : ch == '\t' ? pc::Keystroke{9, pc::scan::kTab} : key::keystroke_of(ch));
  }
  stream.push_back(pc::kPasteEnd);
  stream.push_back(key::keystroke_of(key::F5));  // marks the line the paste ended on
  std::string message;
  int x = -1;
  int y = -1;
  std::size_t next = 0;
  pc::scripted::set_key_source([&]() -> std::optional<pc::Keystroke> {
    // The last entry is the F5 after the paste. When it is asked for, the whole paste has been
    // handled and the message is still up, so this is the moment to read the message and the
    // cursor.
    if (next == stream.size() - 1) {
      message = pc::scripted::text_at(50, 23, 17);
      x = cursor_x();
      y = cursor_y();
    }
    // After the stream one Esc is handed out to end the editor, and next then passes the size. A
    // further read gets nullopt, meaning that no keys are left.
    if (next > stream.size()) return std::nullopt;
    return next < stream.size() ? stream[next++] : (++next, pc::kEscKey);
  });
  text_editor(win, buf.data(), static_cast<unsigned>(buf.size()));
  for (int n = 1; n <= 5; ++n) {
    const bool listed = n <= static_cast<int>(c.after.size());
    EXPECT_EQ(line(n), pad(listed ? c.after[static_cast<std::size_t>(n - 1)] : "", 60)) << "line " << n;
  }
  EXPECT_EQ(x, c.x);
  EXPECT_EQ(y, c.y);
  EXPECT_EQ(message, c.end_of_buffer ? "\xB3 End of Buffer \xB3" : std::string(17, ' '));
  // One bell, however much of the paste is dropped: after the refusal the remaining characters are
  // not tried.
  EXPECT_EQ(pc::scripted::bells(), bells + (c.end_of_buffer ? 1 : 0));
  // F5 marks the cursor's line, counted from 1. Had it been dropped with the rest of the paste,
  // the mark would still be 0.
  EXPECT_EQ(editor::buffer().blkbeg, c.y + 1) << "the key after the paste was read as typed";
  EXPECT_EQ(editor::buffer().inserting, 0) << "the mode is the user's again";
}

INSTANTIATE_TEST_SUITE_P(
    Editor, PasteIntoTheEditor,
    ::testing::Values(
        PasteCase{"SevenLinesKeepTheFirstFive", {}, {}, "one\ntwo\nthree\nfour\nfive\nsix\nseven\n",
                  {"one", "two", "three", "four", "five"}, 4, 4, true},
        PasteCase{"FiveLinesFit", {}, {}, "one\ntwo\nthree\nfour\nfive", {"one", "two", "three", "four", "five"}, 4,
                  4, false},
        PasteCase{"InsertedInOverwriteMode", {"Hello world"}, to(6, 0), "big\tbad ", {"Hello big   bad world"}, 16,
                  0, false},
        PasteCase{"LinesSplitTheLineTheyArePastedInto", {"Hello world"}, to(6, 0), "big\nbad ",
                  {"Hello big", "bad world"}, 4, 1, false},
        PasteCase{"ARefusedWrapEndsThePaste", {kVerse, "", "", "", "Robert"}, {}, "Oh my, what a paste",
                  {"Oh" + kVerse, "", "", "", "Robert"}, 2, 0, true},
        PasteCase{"ARefusedSplitEndsThePaste", {"a", "b", "c", "d", "e"}, {}, "x\ny\nz", {"xa", "b", "c", "d", "e"}, 0,
                  1, true}),
    [](const ::testing::TestParamInfo<PasteCase>& info) { return std::string(info.param.name); });

// The loop takes the first entry of a key, and the manual names each: a key or a name given
// twice would hide a command. No command takes a key that types text.
TEST(EditorCommands, HaveAKeyANameAndAnActionEachOfTheirOwn) {
  std::set<int> keys;
  std::set<std::string> names;
  for (const editor::Command& command : editor::commands()) {
    // insert().second is false if the key is in the set already. EXPECT lets the loop go on, so
    // one run lists all clashes.
    EXPECT_TRUE(keys.insert(command.key).second) << "key " << command.key << " twice";
    EXPECT_TRUE(names.insert(command.name).second) << command.name << " twice";
    // typed_character gives 0 for a code that types no text. A command on any other code would
    // take that character away from typing.
    EXPECT_EQ(key::typed_character(command.key), 0) << command.name << " takes a typed character";
    EXPECT_FALSE(std::string(command.name).empty()) << "key " << command.key;
    EXPECT_NE(command.run, nullptr) << command.name;
  }
  // Without this an empty command table would pass, as the loop would check nothing.
  EXPECT_FALSE(keys.empty());
}

}  // namespace
