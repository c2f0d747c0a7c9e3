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

constexpr int kLeft = 10;  // screen column of the window's first interior column
constexpr int kTop = 5;    // screen row of its first interior row

std::string pad(const std::string& s, std::size_t width) { return s + std::string(width - s.size(), ' '); }

class EditorInTerminal : public ::testing::Test {
 protected:
  EditorInTerminal() : dir_(tmuxtest::make_temp_dir("editdemo")), session_(EDITDEMO_PATH, dir_) {}

  // What the program has sent to the terminal since the pane's output was first piped.
  std::string sent() { return tmuxtest::read_file(dir_ + "/sent.bin"); }

  // Polls until the bytes sent to the terminal hold `what` after position `from`.
  std::size_t wait_sent(const std::string& what, std::size_t from) {
    std::size_t at = std::string::npos;
    tmuxtest::poll_until(10000, [&] {
      at = sent().find(what, from);
      return at != std::string::npos;
    });
    return at;
  }

  // Polls until interior row `y` holds `text`, blank-filled, between the window's side frames.
  bool row_shows(int y, const std::string& text) {
    const std::string framed = "\u2502" + pad(text, 60) + "\u2502";
    return tmuxtest::poll_until(10000, [&] {
      return tmuxtest::text_at(tmuxtest::parse_capture(session_.screen()), kLeft - 1, kTop + y, 62) == framed;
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
  EXPECT_EQ(session_.cursor(), std::make_pair(kLeft + 33, kTop + 1));

  session_.send_keys({"Enter"});
  session_.send_text("Second line");
  ASSERT_TRUE(row_shows(2, "Second line"));

  session_.send_keys({"IC"});
  const std::size_t block = wait_sent(kBlockStyle, 0);
  ASSERT_NE(block, std::string::npos) << "the block cursor was never asked for";
  session_.send_keys({"Home"});
  session_.send_text("A ");
  ASSERT_TRUE(row_shows(2, "A Second line"));
  EXPECT_EQ(session_.cursor(), std::make_pair(kLeft + 2, kTop + 2));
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

}  // namespace
