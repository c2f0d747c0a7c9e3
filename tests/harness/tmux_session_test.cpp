// SPDX-License-Identifier: MIT
#include "tests/harness/tmux_session.h"

#include <gtest/gtest.h>

namespace {

// The harness itself, on a plain shell program: screen, keys, output and exit status.
TEST(TmuxSession, RunsAProgramAt80x25AndKeepsItsOutputAndStatus) {
  const std::string dir = scratchtest::make_dir("harness");
  tmuxtest::Session s(
      "printf 'hello\\n' >/dev/tty; stty size >/dev/tty; read line </dev/tty; "
      "echo \"got $line\"; exit 3",
      dir);
  ASSERT_TRUE(s.wait_for("hello"));
  ASSERT_TRUE(s.wait_for("25 80"));
  s.send_text("abc");
  s.send_text("-1;x;");  // a text like an option, a ';' inside it and one at its end
  s.send_keys({"Enter"});
  EXPECT_EQ(s.wait_exit(), 3);
  EXPECT_EQ(s.standard_output(), "got abc-1;x;\n");
  EXPECT_EQ(s.row(0).substr(0, 5), "hello");
  EXPECT_EQ(static_cast<int>(s.screen().size()), 25);
}

}  // namespace
