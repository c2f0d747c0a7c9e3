// SPDX-License-Identifier: MIT
#pragma once
// The screen quiz's face of a run, drawn through the console and the windows: the question
// screen, the answers, the feedback, the statistics and the review.

#include <optional>
#include <string>
#include <vector>

#include "practice/session.h"
#include "quiz/flow.h"
#include "window/twindow.h"

namespace quiz::screen {

// The screen's face of a run: the question screen with the verse window (and the choices
// window in the modes whose choices are lines, the recital's window in a recital), the
// answer box or the prompt under the choices, the feedback on the red panel; then the
// statistics, with the line the terminal keeps (keep_summary), and the review.
class ScreenFace final : public quiz::Face {
 public:
  // With `practice` (when not null) the line the terminal keeps tells when the next verses
  // are due.
  explicit ScreenFace(const practice::Session* practice) : practice_(practice) {}

  // With practice, what it asks today under the heading.
  void start(const Test& test, const std::string& practice_line) override;
  // Before a recital the verse window is titled with the verse's answer, and Q at the pause
  // quits.
  bool show_question(const Test& test, int q, bool again) override;
  char choose(const Test& test, int q) override;
  std::optional<std::string> type_answer(const Test& test, int q) override;
  std::vector<std::string> recite(const Test& test, int q) override;
  void feedback(const Test& test, int q, const Feedback& feedback) override;
  // The question windows go as the statistics come.
  void statistics(const Test& test, const Answers& answers, const std::vector<std::string>& more) override;
  void review(const Test& test, const Answers& answers) override;

  // The texts the verse window and the choices window show, the choices window's title and
  // the verse window's title before a recital: the editor's display keeps a pointer to its
  // buffer and a window to its title, so they live as long as the face.
  struct Shown {
    std::string question;
    std::string choices;
    std::string choices_title;
    std::string verse_title;
  };

 private:
  const practice::Session* practice_;
  Shown shown_;
  WINDOW* wnd_ = nullptr;
  WINDOW* choices_ = nullptr;
  WINDOW* recital_ = nullptr;
};

// The line the terminal keeps once the quiz's screen has gone, after `answered` answers;
// with `practice` (when not null), when the next verses are due.
void keep_summary(const Answers& answers, int answered, const practice::Session* practice);

}  // namespace quiz::screen
