// SPDX-License-Identifier: MIT
// The editor on a real terminal: editdemo in an 80 x 25 tmux pane. Typed text wraps at the
// window's margin, Ins switches the terminal's cursor to the block and back, Esc ends the
// editor and the buffer comes out on standard output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"

namespace {

// The cursor styles the terminal is sent (DECSCUSR): blinking block and blinking underline.
const std::string kBlockStyle = "\x1b[1 q";
const std::string kUnderlineStyle = "\x1b[3 q";

constexpr int kLeftColumn = 10;  // screen column of the window's first interior column
constexpr int kTopRow = 5;    // screen row of its first interior row

std::string pad(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

class EditorInTerminal : public ::testing::Test {
 protected:
  EditorInTerminal() : dir_(scratchtest::make_dir("editdemo")), session_(EDITDEMO_PATH, dir_) {}

  // What the program has sent to the terminal since the pane's output was first piped.
  std::string sent() { return tmuxtest::read_file(dir_ + "/sent.bin"); }

  // Polls until the bytes sent to the terminal hold `what` after position `from`.
  std::size_t wait_sent(const std::string& what, std::size_t from) {
    std::size_t at = std::string::npos;
    tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
      at = sent().find(what, from);
      return at != std::string::npos;
    });
    return at;
  }

  // Polls until interior row `y` holds `text`, blank-filled, between the window's side frames.
  bool row_shows(int y, const std::string& text) {
    const std::string framed = "\u2502" + pad(text, 60) + "\u2502";
    return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
      return tmuxtest::text_at(tmuxtest::parse_capture(session_.screen()), kLeftColumn - 1, kTopRow + y, 62) == framed;
    });
  }

  std::string dir_;
  tmuxtest::Session session_;
};

TEST_F(EditorInTerminal, WrapsTypedTextSwitchesCursorShapeAndEndsOnEsc) {
  ASSERT_TRUE(session_.wait_for("TALVORINE ADD"));
  session_.tmux("pipe-pane -O -t talv:0.0 'cat >> " + dir_ + "/sent.bin'");

  // "being" reaches the margin column and goes down to the next line whole.
  session_.send_text("Typing into the last column of a line carries the word being typed down to the next line");
  ASSERT_TRUE(row_shows(1, "being typed down to the next line"));
  EXPECT_TRUE(row_shows(0, "Typing into the last column of a line carries the word"));
  EXPECT_EQ(session_.wait_cursor({kLeftColumn + 33, kTopRow + 1}), std::make_pair(kLeftColumn + 33, kTopRow + 1));

  session_.send_keys({"Enter"});
  session_.send_text("Second line");
  ASSERT_TRUE(row_shows(2, "Second line"));

  session_.send_keys({"IC"});
  const std::size_t block = wait_sent(kBlockStyle, 0);
  ASSERT_NE(block, std::string::npos) << "the block cursor was never asked for";
  session_.send_keys({"Home"});
  session_.send_text("A ");
  ASSERT_TRUE(row_shows(2, "A Second line"));
  EXPECT_EQ(session_.wait_cursor({kLeftColumn + 2, kTopRow + 2}), std::make_pair(kLeftColumn + 2, kTopRow + 2));
  session_.send_keys({"IC"});
  EXPECT_NE(wait_sent(kUnderlineStyle, block), std::string::npos) << "the underline never came back";

  session_.send_keys({"Escape"});
  ASSERT_EQ(session_.wait_exit(), 0);
  const std::vector<std::string> lines = {"Typing into the last column of a line carries the word",
                                          "being typed down to the next line", "A Second line", "", ""};
  std::string expected;
  for (const std::string& l : lines) expected += pad(l, 60) + "\n";
  EXPECT_EQ(session_.standard_output(), expected);
}

// editdemo run under script(1), which keeps every byte the program sends to its terminal
// in `log` (a line of its own before and after them); the pane shows the program as usual.
std::string recorded_editdemo(const std::string& log) {
  return "script -q -f -e -O " + tmuxtest::shell_quote(log) + " -c " + tmuxtest::shell_quote(EDITDEMO_PATH) +
         " >/dev/tty";
}

// Whether `bytes` from `from` on hold a control sequence CSI [count] `final`.
bool has_csi(const std::string& bytes, std::size_t from, char final) {
  for (std::size_t at = bytes.find("\x1b[", from); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t i = at + 2;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') ++i;
    if (i < bytes.size() && bytes[i] == final) return true;
  }
  return false;
}

// Polls until interior row `y` of the editor's window reads `framed` on the screen.
bool window_row_is(tmuxtest::Session& session, int y, const std::string& framed) {
  return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
    return tmuxtest::text_at(tmuxtest::parse_capture(session.screen()), kLeftColumn - 1, kTopRow + y, 62) == framed;
  });
}

// Typing in insert mode before the text of a line moves the rest of it with the terminal's
// own insert and delete of characters; the row and its frame come out as they should.
TEST(EditorInTerminalRecorded, InsertingBeforeTextShiftsTheRowOnTheTerminal) {
  const std::string dir = scratchtest::make_dir("editdemo-insert");
  tmuxtest::Session session(recorded_editdemo(dir + "/sent.bin"), dir);
  ASSERT_TRUE(session.wait_for("TALVORINE ADD"));
  const std::string line = "morning light lies golden on the sleeping town";
  session.send_text(line);
  ASSERT_TRUE(window_row_is(session, 0, "\u2502" + pad(line, 60) + "\u2502"));
  session.send_keys({"Home", "IC"});
  std::size_t block = std::string::npos;
  ASSERT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
    block = tmuxtest::read_file(dir + "/sent.bin").find(kBlockStyle);
    return block != std::string::npos;
  }));
  session.send_text("The ");
  ASSERT_TRUE(window_row_is(session, 0, "\u2502" + pad("The " + line, 60) + "\u2502"));
  EXPECT_EQ(session.wait_cursor({kLeftColumn + 4, kTopRow}), std::make_pair(kLeftColumn + 4, kTopRow));
  const std::string sent = tmuxtest::read_file(dir + "/sent.bin");
  EXPECT_TRUE(has_csi(sent, block, '@')) << "no insert-character was sent";
  EXPECT_TRUE(has_csi(sent, block, 'P')) << "no delete-character was sent";
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_exit(), 0);
}

// In the C locale (ASCII) nothing above 127 is sent: the frames go out through the
// terminal's line-drawing set (tmux shows its characters as the set's letters, 'x' for the
// sides), and UTF-8 typed at the terminal is no character of the locale: nothing is entered.
TEST(EditorInTerminalRecorded, InTheCLocaleSendsOnlyAsciiAndDrawsFramesWithTheLineDrawingSet) {
  const std::string dir = scratchtest::make_dir("editdemo-ascii");
  tmuxtest::Options options;
  options.locale = "C";
  tmuxtest::Session session(recorded_editdemo(dir + "/sent.bin"), dir, options);
  ASSERT_TRUE(session.wait_for("TALVORINE ADD"));
  session.send_text("Caf\xc3\xa9 ok");
  EXPECT_TRUE(window_row_is(session, 0, "x" + pad("Caf ok", 60) + "x"));
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_exit(), 0);
  const std::string sent = tmuxtest::read_file(dir + "/sent.bin");
  ASSERT_NE(sent.find("TALVORINE ADD"), std::string::npos);
  for (const char c : sent) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "a byte above 127 was sent";
  // tmux's description: the set is made G1 (enacs) and shifted in (smacs, SO) and out (SI).
  EXPECT_NE(sent.find("\x1b)0"), std::string::npos) << "the line-drawing set was never made ready";
  EXPECT_NE(sent.find("\x0e"), std::string::npos) << "the line-drawing set was never switched on";
  EXPECT_NE(sent.find(pad("Caf ok", 60)), std::string::npos) << "the buffer, written at the end";
}

// Typed ahead and sent in one write, F12 (the Scroll Lock key) turns Scroll Lock on for the
// Backspace after it and off again after that, as when the keys come one by one: the
// Backspace pulls no word up, and the record is the same either way.
TEST(EditorInTerminalTypedAhead, TheScrollLockKeyActsInItsPlaceAmongTheKeys) {
  const std::string typed = "aaa bbb\rccc\x1b[A\x1b[F";
  const std::string toggled = "\x1b[24~\x7f\x1b[24~";
  std::vector<std::string> records;
  for (const bool one_write : {true, false}) {
    const std::string dir = scratchtest::make_dir(one_write ? "editdemo-f12-one-write" : "editdemo-f12-three-writes");
    tmuxtest::Session session(EDITDEMO_PATH, dir);
    ASSERT_TRUE(session.wait_for("TALVORINE ADD"));
    if (one_write) {
      session.send_bytes(typed + toggled);
    } else {
      session.send_bytes(typed + "\x1b[24~");
      ASSERT_TRUE(session.wait_cursor({kLeftColumn + 7, kTopRow}) == std::make_pair(kLeftColumn + 7, kTopRow));
      session.send_bytes("\x7f");
      ASSERT_TRUE(session.wait_cursor({kLeftColumn + 6, kTopRow}) == std::make_pair(kLeftColumn + 6, kTopRow));
      session.send_bytes("\x1b[24~");
    }
    ASSERT_TRUE(session.wait_for("aaa bb "));
    EXPECT_EQ(session.wait_cursor({kLeftColumn + 6, kTopRow}), std::make_pair(kLeftColumn + 6, kTopRow));
    session.send_keys({"Escape"});
    ASSERT_EQ(session.wait_exit(), 0);
    records.push_back(session.standard_output());
  }
  const std::string blank_line = pad("", 60) + "\n";
  EXPECT_EQ(records[0], pad("aaa bb", 60) + "\n" + pad("ccc", 60) + "\n" + blank_line + blank_line + blank_line);
  EXPECT_EQ(records[0], records[1]);
}

// A character whose word wrap the buffer refuses is refused itself: nothing is stored, the
// cursor stays, and the next key is read where it was.
TEST(EditorInTerminalTypedAhead, ARefusedWrapStoresNothingAndLeavesTheCursor) {
  const std::string dir = scratchtest::make_dir("editdemo-refused-wrap");
  tmuxtest::Session session(EDITDEMO_PATH, dir);
  ASSERT_TRUE(session.wait_for("TALVORINE ADD"));
  session.send_keys({"C-b"});
  session.send_text("zz");
  session.send_keys({"C-t", "Home"});
  session.send_text(std::string(59, 'a'));
  ASSERT_EQ(session.wait_cursor({kLeftColumn + 59, kTopRow}), std::make_pair(kLeftColumn + 59, kTopRow));
  session.send_text("b");
  ASSERT_TRUE(session.wait_for(" End of Buffer "));
  EXPECT_EQ(session.wait_cursor({kLeftColumn + 59, kTopRow}), std::make_pair(kLeftColumn + 59, kTopRow));
  EXPECT_TRUE(window_row_is(session, 0, "\u2502" + pad(std::string(59, 'a'), 60) + "\u2502"));
  EXPECT_TRUE(window_row_is(session, 1, "\u2502" + pad("", 60) + "\u2502"));
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.standard_output(), pad(std::string(59, 'a'), 60) + "\n" + pad("", 60) + "\n" + pad("", 60) +
                                           "\n" + pad("", 60) + "\n" + pad("zz", 60) + "\n");
}

}  // namespace
