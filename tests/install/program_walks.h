// SPDX-License-Identifier: MIT
#pragma once
// Walks through the installed programs in tmux that the installation tests share: each
// ends the program and expects exit status 0.

#include <string>

#include "tests/harness/tmux_session.h"

namespace installtest {

// talvedit from its menu: adds a verse, opens the help window (which shows `help_text`) and
// closes it, and leaves without saving.
void open_the_help_and_add_nothing(tmuxtest::Session& s, const std::string& help_text);

// talvquiz from its first question: answers all 20 with A, and leaves from the statistics
// screen.
void answer_every_question_to_the_statistics(tmuxtest::Session& s);

}  // namespace installtest
