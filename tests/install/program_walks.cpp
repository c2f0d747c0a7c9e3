// SPDX-License-Identifier: MIT
#include "tests/install/program_walks.h"

#include <gtest/gtest.h>

namespace installtest {

// A failed ASSERT returns from this function only, so the caller carries on unless it checks for
// the failure itself.
void open_the_help_and_add_nothing(tmuxtest::Session& s, const std::string& help_text) {
  ASSERT_TRUE(s.wait_for("Choice: "));
  s.send_text("a");
  ASSERT_TRUE(s.wait_for("{ESC} to finish"));
  s.send_keys({"F1"});
  ASSERT_TRUE(s.wait_for(" [Help] to return"));
  EXPECT_TRUE(s.wait_for(help_text));
  s.send_keys({"F1"});
  // Escape waits until the help line has left the screen, so that it ends the text entry and is
  // not typed at the help window.
  ASSERT_TRUE(s.wait_gone(" [Help] to return"));
  s.send_keys({"Escape"});
  ASSERT_TRUE(s.wait_for("Enter verse : "));
  s.send_keys({"Enter"});
  ASSERT_TRUE(s.wait_for("Save data? (Y/N) : "));
  s.send_text("n");
  ASSERT_TRUE(s.wait_for("Back to the Main Menu.... (Y/N)? "));
  // Declining the main menu is what ends the program.
  s.send_text("n");
  EXPECT_EQ(s.wait_exit(), 0);
}

void answer_every_question_to_the_statistics(tmuxtest::Session& s) {
  constexpr int kQuestions = 20;
  for (int i = 1; i <= kQuestions; ++i) {
    const std::string number = std::to_string(i);
    ASSERT_TRUE(s.wait_for(number + " out of " + std::to_string(kQuestions))) << "question " << i;
    ASSERT_TRUE(s.wait_for("Try to guess by yourself, and then strike a key..."));
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for("Make your choice:"));
    s.send_text("a");
    // For i = 3 this awaits " right out of 3"; the score before it is left open, as A may be
    // wrong.
    ASSERT_TRUE(s.wait_for(" right out of " + number));
    s.send_keys({"Space"});
  }
  ASSERT_TRUE(s.wait_for("STATISTICS"));
  EXPECT_TRUE(s.wait_for("question(s) out of 20."));
  s.send_keys({"Space"});
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace installtest
