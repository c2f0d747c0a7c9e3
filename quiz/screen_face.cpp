// SPDX-License-Identifier: MIT
#include "quiz/screen_face.h"

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "editor/editor.h"
#include "pc/program.h"
#include "quiz/palette.h"
#include "quiz/practice.h"
#include "quiz/recital_screen.h"
#include "quiz/screen.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace quiz::screen {
namespace {

using Shown = ScreenFace::Shown;

// Reads one whole key, as console::getkey does, with its character echoed at the cursor:
// the character, or 0 for a key without one, whose scan code is taken too so that it is
// never read as a key of its own. (getkey's kScanKey + scan code would not do here: held in
// a char, F7 to F10 would be the letters A to D.)
int read_key_echoed() {
  const int c = console::getche();
  if (c == 0) console::getch();
  return c;
}

// The heading, the red panel and, on it, the verse window.
WINDOW* set_up_question_screen(const char* heading = quiz::kQuizHeading, int column = 22) {
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kScreenPaper);
  console::textcolor(palette::kHeadingInk);
  console::clrscr();
  console::gotoxy(column, 1);
  console::cprintf("%s", heading);
  console::window(3, 3, 78, 24);
  console::textbackground(palette::kPanelPaper);
  console::textcolor(palette::kPanelInk);
  console::clrscr();

  WINDOW* wnd = establish_record_window();
  set_border(wnd, 3);
  set_title(wnd, quiz::kVerseWindowTitle);
  set_colors(wnd, ALL, palette::kVerseWindow);
  set_colors(wnd, ACCENT, palette::kVerseWindowAccent);
  display_window(wnd);
  return wnd;
}

// Whether the mode's choices are whole lines, shown in a window of their own.
bool wide_choices(quiz::Mode mode) { return mode == quiz::Mode::lines || mode == quiz::Mode::reverse; }

// What the question shows in the verse window: the verse, its first lines, or the answer.
void show_question_text(Shown& shown, WINDOW* wnd, quiz::Mode mode, const quiz::UNIT& unit) {
  shown.question = quiz::question_text(mode, unit);
  text_display(wnd, shown.question.data(), static_cast<unsigned>(shown.question.size()));
}

// The question's number (asked again: "Again: " before it, over any longer number shown
// before) and verse, then a pause until the user has thought of an answer (before a recital
// with its quit hint); the key that ends it, as console::getkey gives it.
int show_verse(Shown& shown, WINDOW* wnd, const quiz::Test& test, int count, bool again) {
  console::window(3, 3, 78, 23);
  console::textbackground(palette::kPanelPaper);
  console::textcolor(palette::kPanelInk);
  if (again) {
    console::gotoxy(26, 1);
    console::cprintf("%-21s", quiz::again_number(count, test.q_limit).c_str());
  } else {
    console::gotoxy(33, 1);
    console::cprintf("%s", quiz::question_number(count, test.q_limit).c_str());
  }
  show_question_text(shown, wnd, test.mode, test.unit[count]);

  console::window(15, 12, 65, 18);
  console::textbackground(palette::kPanelPaper);
  console::clrscr();
  console::gotoxy(1, 4);
  console::cprintf("%s", quiz::pause_text(test.mode, test.unit[count]));
  if (test.mode == quiz::Mode::recite) {
    console::gotoxy(1, 6);
    console::cprintf("%s", quiz::kQuitHint);
  }
  return console::getkey();
}

void show_answer(int x, int y, char letter, const verses::TALVO* record) {
  console::gotoxy(x, y);
  console::cprintf("%c. %s", letter, verses::shown_answer(*record).c_str());
}

struct Place {
  int x;
  int y;
};

// The prompt at `prompt` and the quit hint at `hint`, in `colour`, written again after
// every key until A, B, C, D or Q (in either case); the letter, upper-cased.
char read_letter(Place prompt, Place hint, int colour) {
  char response = 'Z';
  while (response != 'A' && response != 'B' && response != 'C' && response != 'D' && response != 'Q') {
    console::textcolor(colour);
    console::gotoxy(hint.x, hint.y);
    console::cprintf("  %s", quiz::kQuitHint);
    console::gotoxy(prompt.x, prompt.y);
    console::cprintf("%s  ", quiz::kChoicePrompt);
    response = static_cast<char>(console::toupper(read_key_echoed()));
  }
  return response;
}

// The four answers in the light grey box, then the prompt until A, B, C, D or Q.
char ask_answer(const quiz::UNIT& unit) {
  console::textbackground(palette::kBoxPaper);
  console::clrscr();
  console::textcolor(palette::kBoxInk);
  show_answer(5, 2, 'A', unit.A);
  show_answer(30, 2, 'B', unit.B);
  show_answer(5, 4, 'C', unit.C);
  show_answer(30, 4, 'D', unit.D);
  return read_letter({5, 6}, {5, 7}, palette::kBoxHintInk);
}

// The answer line in the light grey box, in the record program's style: the ruler, the
// shaded field of 19 characters and Enter to accept; Esc quits. The answer typed, or
// nothing for Esc.
std::optional<std::string> ask_typed() {
  constexpr unsigned char kBar = 178;
  console::textbackground(palette::kBoxPaper);
  console::clrscr();
  console::textcolor(palette::kBoxHintInk);
  console::gotoxy(5, 6);
  console::cprintf("%s", quiz::kAcceptHint);
  console::gotoxy(5, 7);
  console::cprintf("%s", quiz::kEscapeHint);
  console::gotoxy(5, 2);
  console::cprintf("%s", quiz::kAnswerRuler);
  console::textcolor(palette::kBoxInk);
  console::gotoxy(5, 3);
  console::cprintf("%s", quiz::kAnswerLabel);
  for (int i = 0; i <= verses::kAnswerMax; ++i) console::cprintf("%c", kBar);
  console::gotoxy(19, 3);
  char typed[verses::kAnswerMax + 1];
  if (!console::gets_or_escape(typed, sizeof typed)) return std::nullopt;
  return std::string(typed);
}

// The lines or verses to choose from, one a row with their letters, in a framed window in
// the verse window's colours under it.
WINDOW* open_choices_window(Shown& shown, quiz::Mode mode) {
  WINDOW* wnd = establish_window(7, 12, 6, 66);
  set_border(wnd, 3);
  shown.choices_title = "  " + std::string(quiz::choices_heading(mode)) + "  ";
  set_title(wnd, shown.choices_title.c_str());
  set_colors(wnd, ALL, palette::kVerseWindow);
  set_colors(wnd, ACCENT, palette::kVerseWindowAccent);
  return wnd;
}

void show_choices(Shown& shown, WINDOW* wnd, quiz::Mode mode, const quiz::UNIT& unit) {
  constexpr std::size_t kWidth = 64;
  shown.choices.clear();
  for (const char letter : {'A', 'B', 'C', 'D'}) {
    std::string row = std::string(1, letter) + ". " + quiz::choice_text(mode, unit, letter);
    row.resize(kWidth, ' ');
    shown.choices += row;
  }
  text_display(wnd, shown.choices.data(), static_cast<unsigned>(shown.choices.size()));
}

// The choices window over the cleared answer box, and the whole screen's red panel for
// the console lines under it.
void bring_up_choices(Shown& shown, WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit) {
  hide_window(choices);
  console::window(15, 12, 65, 18);
  console::textbackground(palette::kPanelPaper);
  console::clrscr();
  show_choices(shown, choices, mode, unit);
  display_window(choices);
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kPanelPaper);
}

// The prompt on the panel under the choices until A, B, C, D or Q.
char ask_wide_choice(Shown& shown, WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit) {
  bring_up_choices(shown, choices, mode, unit);
  return read_letter({19, 19}, {40, 19}, palette::kPanelInk);
}

// The right answer after a wrong one (or the right spelling after a near miss), under the
// feedback: an answer at column 30; a line, which is longer, at column 3.
void show_right_answer(quiz::Mode mode, const quiz::UNIT& unit, const char* label) {
  const std::string text = wide_choices(mode)
                               ? verses::shown_text(quiz::choice_text(mode, unit, quiz::right_choice(unit)))
                               : verses::shown_answer(*unit.correct);
  console::gotoxy(wide_choices(mode) ? 3 : 30, 22);
  console::cprintf("%s%s", label, text.c_str());
}

// Praise or consolation with the right answer, and the running count, until a key. A near
// miss of a typed answer is praised, and the right spelling shown.
void give_feedback(quiz::Mode mode, const quiz::UNIT& unit, const quiz::Feedback& feedback) {
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kPanelPaper);
  console::textcolor(palette::kFeedbackInk);
  console::gotoxy(40, 20);
  console::cprintf("%s", feedback.said);
  if (!feedback.right) show_right_answer(mode, unit, quiz::kCorrectAnswer);
  if (feedback.near_miss) show_right_answer(mode, unit, quiz::kNearMiss);
  if (!feedback.comes_back.empty()) {
    console::gotoxy(40, 21);
    console::cprintf("%s", feedback.comes_back.c_str());
  }
  console::gotoxy(40, 24);
  console::cprintf("%s", quiz::running_count(feedback.score, feedback.answered).c_str());
  console::getkey();

  if (wide_choices(mode)) {
    console::window(3, 19, 78, 23);
  } else {
    console::window(10, 20, 70, 23);
  }
  console::clrscr();
}

// The verse window's title before a recital: the verse's answer, or the window's own title
// for a verse without one.
void title_with_answer(Shown& shown, WINDOW* wnd, const quiz::UNIT& unit) {
  const std::string answer = verses::shown_answer(*unit.correct);
  shown.verse_title =
      answer.find_first_not_of(' ') == std::string::npos ? quiz::kVerseWindowTitle : "  " + answer + "  ";
  set_title(wnd, shown.verse_title.c_str());
}

// The recital typed in its window under the verse window, over the cleared pause box, with
// the editor's keys on the panel under it. A verse shown whole to read first is hidden
// first: the verse window then shows only its number of lines.
std::vector<std::string> recite_verse(Shown& shown, WINDOW* wnd, WINDOW* recital, const quiz::UNIT& unit) {
  if (unit.hints == quiz::recite::kWholeVerse) {
    quiz::UNIT hidden = unit;
    hidden.hints = quiz::recite::kLineCount;
    show_question_text(shown, wnd, quiz::Mode::recite, hidden);
  }
  console::window(15, 12, 65, 18);
  console::textbackground(palette::kPanelPaper);
  console::clrscr();
  console::window(1, 1, 80, 25);
  console::textcolor(palette::kPanelInk);
  console::gotoxy(10, 20);
  console::cprintf("%s", quiz::kRecitalKeys);
  set_title(recital, quiz::kRecitalTitle);
  return type_recital(recital);
}

// The marks of a recital until a key; then the panel under the windows is cleared and the
// recital window goes.
void give_recital_feedback(WINDOW* wnd, WINDOW* recital, const quiz::Feedback& feedback) {
  show_judged_recital(wnd, recital, feedback);
  console::getkey();
  console::window(10, 20, 70, 23);
  console::clrscr();
  hide_window(recital);
}

// The statistics of the answers, then the lines `more` under them, until a key.
void show_statistics(const quiz::Test& test, const quiz::Answers& answers, const std::vector<std::string>& more) {
  const int score = answers.score();
  const float final_score = quiz::percentage(score, test.q_limit);
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kScreenPaper);
  console::clrscr();
  console::window(10, 4, 70, 21);
  console::textbackground(palette::kPanelPaper);
  console::clrscr();
  console::window(1, 1, 80, 25);
  console::textcolor(palette::kStatisticsHeadingInk);
  console::gotoxy(35, 4);
  console::cprintf("%s", quiz::kStatisticsHeading);

  console::window(10, 4, 70, 21);
  console::textcolor(palette::kStatisticsInk);
  console::gotoxy(4, 7);
  console::cprintf("%s", quiz::answered_line(score, test.q_limit).c_str());
  console::gotoxy(4, 9);
  console::cprintf("%s", quiz::score_line(final_score).c_str());
  console::textcolor(palette::kGradeInk);
  console::textbackground(palette::kGradePaper);
  console::highvideo();
  console::gotoxy(4, 11);
  console::cprintf("%s", quiz::grade_message(final_score));
  if (!more.empty()) {
    console::textcolor(palette::kStatisticsInk);
    console::textbackground(palette::kPanelPaper);
    for (std::size_t k = 0; k < more.size(); ++k) {
      console::gotoxy(4, 13 + static_cast<int>(k));
      console::cprintf("%s", more[k].c_str());
    }
  }
  console::getkey();
}

// The answer given and the right one of a missed question whose choices are lines: the
// choices in their window, the two letters and the keys on the panel under it.
void show_missed_choice(Shown& shown, WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit,
                        const quiz::Answer& given) {
  bring_up_choices(shown, choices, mode, unit);
  console::textcolor(palette::kPanelInk);
  console::gotoxy(19, 19);
  console::cprintf("%s%c    %s%c", quiz::kYourAnswer, given.letter, quiz::kRightAnswer, quiz::right_choice(unit));
  console::gotoxy(19, 21);
  console::cprintf("%s", quiz::kReviewKeys);
  console::gotoxy(19, 22);
  console::cprintf("%s", quiz::kReviewEndHint);
}

// A missed recital: the verse's answer over the verse with its marks, the recital with its
// marks in the window under it, the legend, the share of words right and the words to work
// on, and the keys.
void show_missed_recital(Shown& shown, WINDOW* wnd, WINDOW* recital, const quiz::UNIT& unit,
                         const quiz::recite::Recital& given) {
  title_with_answer(shown, wnd, unit);
  show_marks(wnd, recital, given);
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kPanelPaper);
  console::window(3, 20, 78, 24);
  console::clrscr();
  console::window(1, 1, 80, 25);
  show_verdict(given, 21);
  console::gotoxy(10, 22);
  console::cprintf("%s", quiz::fitted(quiz::weak_words_line(given), 68).c_str());
  console::textcolor(palette::kPanelInk);
  console::gotoxy(10, 23);
  console::cprintf("%s", quiz::kReviewKeys);
  console::gotoxy(10, 24);
  console::cprintf("%s", quiz::kReviewEndHint);
}

// Missed question `number` of `missed` (test question `q`): what it showed, the answer given
// and the right one, and the keys.
void show_missed(Shown& shown, const quiz::Test& test, const quiz::Answer& given, WINDOW* wnd, WINDOW* choices, int q,
                 int number, int missed) {
  const quiz::UNIT& unit = test.unit[q];

  console::window(3, 3, 78, 23);
  console::textbackground(palette::kPanelPaper);
  console::textcolor(palette::kPanelInk);
  // Centred on the panel's top row, over the whole row so that no longer line stays.
  const std::string where = quiz::missed_line(number, missed, q, test.q_limit);
  std::string row((76 - where.size()) / 2, ' ');
  row += where;
  row.resize(75, ' ');
  console::gotoxy(1, 1);
  console::cprintf("%s", row.c_str());
  if (test.mode == quiz::Mode::recite) {
    show_missed_recital(shown, wnd, choices, unit, given.recital);
    return;
  }
  show_question_text(shown, wnd, test.mode, unit);
  if (choices != nullptr) {
    show_missed_choice(shown, choices, test.mode, unit, given);
    return;
  }

  console::window(15, 12, 65, 18);
  console::textbackground(palette::kBoxPaper);
  console::clrscr();
  console::textcolor(palette::kBoxInk);
  console::gotoxy(5, 2);
  if (test.mode == quiz::Mode::type) {
    console::cprintf("%s%s", quiz::kYourAnswer, verses::shown_text(given.typed).c_str());
    console::gotoxy(5, 4);
    console::cprintf("%s%s", quiz::kRightAnswer, verses::shown_answer(*unit.correct).c_str());
  } else {
    console::cprintf("%s%c. %s", quiz::kYourAnswer, given.letter, verses::shown_answer(*given.given).c_str());
    console::gotoxy(5, 4);
    console::cprintf("%s%c. %s", quiz::kRightAnswer, quiz::letter_of(unit, unit.correct),
                     verses::shown_answer(*unit.correct).c_str());
  }
  console::textcolor(palette::kBoxHintInk);
  console::gotoxy(5, 6);
  console::cprintf("%s", quiz::kReviewKeys);
  console::gotoxy(5, 7);
  console::cprintf("%s", quiz::kReviewEndHint);
}

// After the statistics: the missed questions one at a time, on a screen like the question
// screen, until Esc or Q, or going on past the last one. With none missed, one line says so.
void run_review(Shown& shown, const quiz::Test& test, const quiz::Answers& answers) {
  const std::vector<int> missed = quiz::missed_questions(test, answers);
  if (missed.empty()) {
    console::window(1, 1, 80, 25);
    console::textbackground(palette::kScreenPaper);
    console::clrscr();
    console::window(3, 3, 78, 24);
    console::textbackground(palette::kPanelPaper);
    console::textcolor(palette::kPanelInk);
    console::clrscr();
    console::gotoxy(14, 11);
    console::cprintf("%s", quiz::kNothingMissed);
    console::getkey();
    return;
  }
  WINDOW* wnd = set_up_question_screen(quiz::kReviewHeading, 24);
  WINDOW* choices = wide_choices(test.mode) ? open_choices_window(shown, test.mode) : nullptr;
  if (test.mode == quiz::Mode::recite) choices = establish_recital_window(quiz::kRecitedTitle);
  const int count = static_cast<int>(missed.size());
  int at = 0;
  for (;;) {
    const int q = missed[static_cast<std::size_t>(at)];
    show_missed(shown, test, answers.answer[q], wnd, choices, q, at, count);
    ReviewMove move = ReviewMove::none;
    while (move == ReviewMove::none) move = review_move(console::getkey());
    if (move == ReviewMove::end || (move == ReviewMove::next && at + 1 == count)) break;
    if (move == ReviewMove::next) ++at;
    if (move == ReviewMove::back && at > 0) --at;
  }
  if (choices != nullptr) delete_window(choices);
  delete_window(wnd);
}

}  // namespace

void keep_summary(const quiz::Answers& answers, int answered, const practice::Session* practice) {
  const std::string next = practice != nullptr ? quiz::next_due_note(practice->figures(), practice->today()) : "";
  pc::write_standard_output(quiz::summary_line(answers.score(), answered) + next + "\n");
}

void ScreenFace::start(const Test& test, const std::string& practice_line) {
  wnd_ = set_up_question_screen();
  choices_ = wide_choices(test.mode) ? open_choices_window(shown_, test.mode) : nullptr;
  if (test.mode == Mode::recite) recital_ = establish_recital_window(kRecitalTitle);
  if (practice_line.empty()) return;
  console::window(1, 1, 80, 25);
  console::textbackground(palette::kScreenPaper);
  console::textcolor(palette::kPracticeLineInk);
  console::gotoxy(static_cast<int>(80 - practice_line.size()) / 2 + 1, 2);
  console::cprintf("%s", practice_line.c_str());
}

bool ScreenFace::show_question(const Test& test, int q, bool again) {
  if (recital_ != nullptr) title_with_answer(shown_, wnd_, test.unit[q]);
  const int key = show_verse(shown_, wnd_, test, q, again);
  return recital_ == nullptr || console::toupper(key) != 'Q';
}

char ScreenFace::choose(const Test& test, int q) {
  return choices_ != nullptr ? ask_wide_choice(shown_, choices_, test.mode, test.unit[q]) : ask_answer(test.unit[q]);
}

std::optional<std::string> ScreenFace::type_answer(const Test&, int) { return ask_typed(); }

std::vector<std::string> ScreenFace::recite(const Test& test, int q) {
  return recite_verse(shown_, wnd_, recital_, test.unit[q]);
}

void ScreenFace::feedback(const Test& test, int q, const Feedback& feedback) {
  if (feedback.recital != nullptr) {
    give_recital_feedback(wnd_, recital_, feedback);
    return;
  }
  give_feedback(test.mode, test.unit[q], feedback);
  if (choices_ != nullptr) hide_window(choices_);
}

void ScreenFace::statistics(const Test& test, const Answers& answers, const std::vector<std::string>& more) {
  if (choices_ != nullptr) delete_window(choices_);
  if (recital_ != nullptr) delete_window(recital_);
  delete_window(wnd_);
  show_statistics(test, answers, more);
  keep_summary(answers, test.q_limit, practice_);
}

void ScreenFace::review(const Test& test, const Answers& answers) { run_review(shown_, test, answers); }

}  // namespace quiz::screen
