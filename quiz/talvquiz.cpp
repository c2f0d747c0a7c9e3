// SPDX-License-Identifier: MIT
// talvquiz: a multiple-choice quiz on the verses of the verse file. Loads the records,
// builds a test of up to 20 questions, asks them one by one in a framed verse window, and
// ends with a statistics screen; every way out shows the banner. Options choose the
// test's length, draw from every record of the file, add a review of the missed
// questions, and practise: ask the verses due today by a model of memory, from the
// history of the user's answers kept from day to day (practice/), or print its figures.

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cmdline/cmdline.h"
#include "console/console.h"
#include "datadir/datadir.h"
#include "editor/editor.h"
#include "fitting/command.h"
#include "fitting/in_use.h"
#include "help/thelp.h"
#include "pc/program.h"
#include "practice/session.h"
#include "quiz/flow.h"
#include "quiz/plain.h"
#include "quiz/practice.h"
#include "quiz/quiz.h"
#include "quiz/recital_screen.h"
#include "quiz/screen.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

constexpr cmdline::Option kOptions[] = {
    {"questions", 'n', "N", "ask N questions, 1 to 100 (20 without it)"},
    {"all", 0, "", "draw from every verse, not only the first 100"},
    {"review", 0, "", "after the statistics, go over the missed questions"},
    {"practice", 0, "", "ask the verses due today and a few new ones, day by day"},
    {"new", 0, "N", "practice: at most N new verses a day, 0 to 1000 (5)"},
    {"retention", 0, "R", "practice: chance of recall to keep, 0.70 to 0.97 (0.90)"},
    {"ahead", 0, "", "practice: also the verses due soonest, before their day"},
    {"state-dir", 0, "DIR", "keep practice in DIR, which machines may share"},
    {"stats", 0, "", "print the practice's figures and next 30 days, no quiz"},
    {"fit", 0, "", "fit practice to FILE's reviews (--fit-all: all; --reset)"},
    {"fit-all", 0, "", ""},
    {"reset", 0, "", ""},
    {"plain", 0, "", "the quiz as plain text lines, answered on standard input"},
    {"type", 0, "", "type each answer instead of choosing it"},
    {"lines", 0, "", "choose the line that comes next in a verse"},
    {"reverse", 0, "", "choose the verse that has the answer shown"},
    {"recite", 0, "", "type each verse itself from a cue, marked word by word"},
    {"hints", 0, "N", "cue, 0 to 3: all, first letters (default), half, none"},
};

const cmdline::Program kProgram{
    .name = "talvquiz",
    .summary = "A multiple-choice quiz on the verses of FILE (TALVO.TXT without one).",
    .options = kOptions,
    .more_help =
        "Without FILE: TALVO.TXT here, else the sample. Q quits. More: man 6 talvquiz\n",
    .takes_directory = true,
    .max_operands = 1,
    .operands = "[FILE]",
};

std::optional<practice::Session> practice_session;
// The parameters practice schedules with, and what was wrong with a parameter file.
fitting::InUse parameters_used;
std::optional<quiz::Flow> flow;

// The sample verse file, when the quiz runs on it because the user has none: said at the end.
std::string sample_used;

void advertise() {
  console::textcolor(2);
  console::textbackground(0);
  console::clrscr();
  console::cprintf("\r\n%s\r\n%s\r\n%s\r\n", quiz::kBannerLines[0], quiz::kBannerLines[1], quiz::kBannerLines[2]);
  console::sleep_or_key(2);
}

[[noreturn]] void end_with_banner(int status) {
  console::window(1, 1, 80, 25);
  advertise();
  console::exit(status);
}

// Reads one whole key, as console::getkey does, with its character echoed at the cursor:
// the character, or 0 for a key without one, whose scan code is taken too so that it is
// never read as a key of its own. (getkey's kScanKey + scan code would not do here: held in
// a char, F7 to F10 would be the letters A to D.)
int read_key_echoed() {
  const int c = console::getche();
  if (c == 0) console::getch();
  return c;
}

// --questions=N: a whole number of 1 to 100, or the program ends with a message; at most one
// question mode.
quiz::Settings read_settings(const cmdline::Given& given) {
  quiz::Settings read;
  if (given.has("questions")) {
    read.questions = quiz::questions_option(given.value("questions"));
    if (read.questions == 0)
      cmdline::usage_error(kProgram, "the number of questions must be from 1 to 100, not '" +
                                         std::string(given.value("questions")) + "'");
  }
  constexpr std::pair<const char*, quiz::Mode> kModes[] = {{"type", quiz::Mode::type},
                                                           {"lines", quiz::Mode::lines},
                                                           {"reverse", quiz::Mode::reverse},
                                                           {"recite", quiz::Mode::recite}};
  int modes = 0;
  for (const auto& [name, mode] : kModes) {
    if (!given.has(name)) continue;
    read.mode = mode;
    ++modes;
  }
  if (modes > 1) cmdline::usage_error(kProgram, "only one of --type, --lines, --reverse and --recite can be given");
  if (given.has("hints")) {
    if (read.mode != quiz::Mode::recite) cmdline::usage_error(kProgram, "--hints goes with --recite");
    if (given.has("practice"))
      cmdline::usage_error(kProgram, "--hints does not go with --practice, which keeps each verse's own level");
    read.hints = quiz::hints_option(given.value("hints"));
    if (read.hints < 0)
      cmdline::usage_error(kProgram,
                           "the hint level must be from 0 to 3, not '" + std::string(given.value("hints")) + "'");
  }
  read.all = given.has("all");
  read.review = given.has("review");
  return read;
}

// --new=N: a whole number of 0 to kMostNewPerDay; --retention=R: 0.70 to 0.97; these, --ahead
// and --state-dir only with --practice (or, but --ahead, --stats; --retention and
// --state-dir with --fit and --fit-all too).
practice::Settings read_practice_settings(const cmdline::Given& given) {
  practice::Settings read;
  const bool practising = given.has("practice");
  const bool fitting = given.has("fit") || given.has("fit-all");
  for (const char* name : {"new", "retention", "ahead", "state-dir"}) {
    const std::string_view option = name;
    const bool allowed = practising || (given.has("stats") && option != "ahead") ||
                         (fitting && (option == "retention" || option == "state-dir"));
    if (given.has(name) && !allowed)
      cmdline::usage_error(kProgram, std::string("option '--") + name + "' goes with --practice" +
                                         (std::string_view(name) == "ahead" ? "" : " or --stats"));
  }
  if (given.has("new")) {
    const std::string_view text = given.value("new");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read.new_per_day);
    if (text.empty() || text.size() > 4 || error != std::errc() || end != text.data() + text.size() ||
        read.new_per_day < 0 || read.new_per_day > practice::kMostNewPerDay)
      cmdline::usage_error(kProgram, "the number of new verses a day must be from 0 to 1000, not '" +
                                         std::string(text) + "'");
  }
  if (given.has("retention")) {
    const std::string_view text = given.value("retention");
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read.retention);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !(read.retention >= practice::kLeastRetention && read.retention <= practice::kMostRetention))
      cmdline::usage_error(kProgram, "the retention must be from 0.70 to 0.97, not '" + std::string(text) + "'");
  }
  read.ahead = given.has("ahead");
  return read;
}

// The one place practice reads the clock: UTC seconds.
std::int64_t practice_clock() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The practice folder: --state-dir, else TALVORINE_STATE_DIR, else the default one; a relative
// one from the current directory.
practice::Place practice_place(const cmdline::Given& given) {
  std::string chosen(given.value("state-dir"));
  if (!given.has("state-dir"))
    if (const char* named = std::getenv("TALVORINE_STATE_DIR")) chosen = named;
  if (!chosen.empty() && chosen[0] != '/') {
    std::error_code error;
    chosen = (std::filesystem::current_path(error) / chosen).string();
  }
  return practice::place_of(chosen, std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

// The practice of the verse file, taken for this run before the terminal is (`save`: a quiz
// that keeps its answers; else the statistics). Without a verse file there is nothing to
// practise on, and the start-up then says so.
void open_practice(const cmdline::Given& given, const practice::Settings& settings, bool save) {
  char* resolved = ::realpath(verses::file_path().c_str(), nullptr);
  if (resolved == nullptr) return;
  const std::string verse_path = resolved;
  std::free(resolved);
  const practice::Place place = practice_place(given);
  parameters_used = fitting::parameters_in_use(place.dir, verse_path);
  practice::Settings with_parameters = settings;
  with_parameters.parameters = parameters_used.parameters;
  practice_session.emplace(place, verse_path, with_parameters, practice_clock, save);
}

// At the end the practice lets its folder go, and what went wrong with it is told, a line
// each, on standard error after the terminal is given back.
void end_practice() {
  if (!practice_session) return;
  practice_session->finish();
  for (const std::string& problem : parameters_used.problems) std::fprintf(stderr, "talvquiz: %s\n", problem.c_str());
  for (const std::string& problem : practice_session->problems())
    std::fprintf(stderr, "talvquiz: %s\n", problem.c_str());
}

// --fit and --fit-all are commands of their own, --reset goes with one of them, and
// --fit-all takes no verse file.
void check_fit_options(const cmdline::Given& given) {
  const bool fitting = given.has("fit") || given.has("fit-all");
  if (given.has("reset") && !fitting) cmdline::usage_error(kProgram, "option '--reset' goes with --fit or --fit-all");
  if (!fitting) return;
  const char* command = given.has("fit") ? "fit" : "fit-all";
  for (const char* other : {"fit-all", "practice", "stats"}) {
    if (std::string_view(other) != command && given.has(other))
      cmdline::usage_error(kProgram, std::string("options '--") + command + "' and '--" + other +
                                         "' cannot be given together");
  }
  if (given.has("fit-all") && !given.operands.empty())
    cmdline::usage_error(kProgram, "option '--fit-all' takes no FILE: it fits to the reviews of every verse file");
}

// The lines of `lines` on `stream`, those for standard error after the program's name.
void print_lines(std::FILE* stream, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) std::fprintf(stream, "%s%s\n", stream == stderr ? "talvquiz: " : "", line.c_str());
}

// The current directory for a message.
std::string current_directory() {
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).string();
  return error ? std::string("the current directory") : here;
}

// The two ways to make a verse file of one's own.
std::string ways_to_make_a_verse_file() {
  std::string sample = datadir::find_in_directories("verses.txt");
  if (sample.empty()) sample = datadir::installed() + "/verses.txt";
  return "make one there with talvedit, or from the sample verses with: talvconv --to-verses " + sample + " TALVO.TXT";
}

// Where the verse file was looked for, and how to make one: a line for standard error
// after the message that TALVO.TXT cannot be opened. A file the user named needs none.
std::string how_to_make_a_verse_file() {
  return "talvquiz: TALVO.TXT was looked for in " + current_directory() + "; " + ways_to_make_a_verse_file();
}

// Without a FILE and without TALVO.TXT here the quiz runs on the installed sample verse
// file, when there is one; the user is told at the end.
void use_sample_when_there_is_no_verse_file() {
  if (verses::default_file_present()) return;
  const std::string sample = datadir::find_in_directories(verses::kFileName);
  if (sample.empty()) return;
  verses::use_file(sample);
  sample_used = sample;
}

// The line that says the quiz ran on the sample verses, on standard error at the end, once
// the terminal is given back.
void tell_sample_used() {
  if (sample_used.empty()) return;
  std::fflush(stdout);
  std::fprintf(stderr, "talvquiz: no TALVO.TXT in %s, so the quiz used the sample verses %s (read only); %s\n",
               current_directory().c_str(), sample_used.c_str(), ways_to_make_a_verse_file().c_str());
}

// The line that says how many blank records the quiz left out, when it left out any, on
// standard error at the end.
void tell_blank_left_out() {
  const int blank = flow ? flow->blank_left_out() : 0;
  if (blank == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "talvquiz: left out %d blank record%s of %s (no verse and no answer)\n", blank,
               blank == 1 ? "" : "s", verses::file_name().c_str());
}

// The test for the screen; a refusal ends the program under the banner.
void build_screen_test(unsigned seed) {
  std::optional<quiz::Refusal> refusal;
  {
    const pc::InterruptibleWork load;  // a large file takes long to read: Ctrl+C ends it
    quiz::screen::Progress progress;
    refusal = flow->build(seed, &progress);
  }
  if (!refusal) return;
  console::window(1, 1, 80, 25);
  advertise();
  console::printf("\n%s", refusal->message.c_str());
  if (refusal->kind == quiz::Refusal::Kind::cannot_open && !verses::file_given())
    pc::end_program(refusal->status(), how_to_make_a_verse_file());
  console::exit(refusal->status());
}

// The heading, the red panel and, on it, the verse window.
WINDOW* set_up_question_screen(const char* heading = quiz::kQuizHeading, int column = 22) {
  console::window(1, 1, 80, 25);
  console::textbackground(0);
  console::textcolor(10);
  console::clrscr();
  console::gotoxy(column, 1);
  console::cprintf("%s", heading);
  console::window(3, 3, 78, 24);
  console::textbackground(4);
  console::textcolor(0);
  console::clrscr();

  WINDOW* wnd = establish_record_window();
  set_border(wnd, 3);
  set_title(wnd, "  View Talvorine  ");
  set_colors(wnd, ALL, 7, 0, 8);
  set_colors(wnd, ACCENT, 7, 0, 0);
  display_window(wnd);
  return wnd;
}

// Whether the mode's choices are whole lines, shown in a window of their own.
bool wide_choices(quiz::Mode mode) { return mode == quiz::Mode::lines || mode == quiz::Mode::reverse; }

// The texts the verse window and the choices window show, and the choices window's title;
// the editor's display keeps a pointer to its buffer and a window to its title, so they
// live as long as the program.
std::string question_shown;
std::string choices_shown;
std::string choices_title;

// What the question shows in the verse window: the verse, its first lines, or the answer.
void show_question_text(WINDOW* wnd, quiz::Mode mode, const quiz::UNIT& unit) {
  question_shown = quiz::question_text(mode, unit);
  text_display(wnd, question_shown.data(), static_cast<unsigned>(question_shown.size()));
}

// The question's number (asked again: "Again: " before it, over any longer number shown
// before) and verse, then a pause until the user has thought of an answer (before a recital
// with its quit hint); the key that ends it, as console::getkey gives it.
int show_verse(WINDOW* wnd, const quiz::Test& test, int count, bool again) {
  console::window(3, 3, 78, 23);
  console::textbackground(4);
  console::textcolor(0);
  if (again) {
    console::gotoxy(26, 1);
    console::cprintf("%-21s", quiz::again_number(count, test.q_limit).c_str());
  } else {
    console::gotoxy(33, 1);
    console::cprintf("%s", quiz::question_number(count, test.q_limit).c_str());
  }
  show_question_text(wnd, test.mode, test.unit[count]);

  console::window(15, 12, 65, 18);
  console::textbackground(4);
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
    console::cprintf("Make your choice:  ");
    response = static_cast<char>(console::toupper(read_key_echoed()));
  }
  return response;
}

// The four answers in the light grey box, then the prompt until A, B, C, D or Q.
char ask_answer(const quiz::UNIT& unit) {
  console::textbackground(7);
  console::clrscr();
  console::textcolor(0);
  show_answer(5, 2, 'A', unit.A);
  show_answer(30, 2, 'B', unit.B);
  show_answer(5, 4, 'C', unit.C);
  show_answer(30, 4, 'D', unit.D);
  return read_letter({5, 6}, {5, 7}, 4);
}

// The answer line in the light grey box, in the record program's style: the ruler, the
// shaded field of 19 characters and Enter to accept; Esc quits. The answer typed, or
// nothing for Esc.
std::optional<std::string> ask_typed() {
  constexpr unsigned char kBar = 178;
  console::textbackground(7);
  console::clrscr();
  console::textcolor(4);
  console::gotoxy(5, 6);
  console::cprintf("Enter to accept");
  console::gotoxy(5, 7);
  console::cprintf("  (Esc to quit)");
  console::gotoxy(5, 2);
  console::cprintf("             |--------------------|");
  console::textcolor(0);
  console::gotoxy(5, 3);
  console::cprintf("Your answer : ");
  for (int i = 0; i <= verses::kAnswerMax; ++i) console::cprintf("%c", kBar);
  console::gotoxy(19, 3);
  char typed[verses::kAnswerMax + 1];
  if (!console::gets_or_escape(typed, sizeof typed)) return std::nullopt;
  return std::string(typed);
}

// The lines or verses to choose from, one a row with their letters, in a framed window in
// the verse window's colours under it.
WINDOW* open_choices_window(quiz::Mode mode) {
  WINDOW* wnd = establish_window(7, 12, 6, 66);
  set_border(wnd, 3);
  choices_title = "  " + std::string(quiz::choices_heading(mode)) + "  ";
  set_title(wnd, choices_title.c_str());
  set_colors(wnd, ALL, 7, 0, 8);
  set_colors(wnd, ACCENT, 7, 0, 0);
  return wnd;
}

void show_choices(WINDOW* wnd, quiz::Mode mode, const quiz::UNIT& unit) {
  constexpr std::size_t kWidth = 64;
  choices_shown.clear();
  for (const char letter : {'A', 'B', 'C', 'D'}) {
    std::string row = std::string(1, letter) + ". " + quiz::choice_text(mode, unit, letter);
    row.resize(kWidth, ' ');
    choices_shown += row;
  }
  text_display(wnd, choices_shown.data(), static_cast<unsigned>(choices_shown.size()));
}

// The choices window over the cleared answer box, and the whole screen's red panel for
// the console lines under it.
void bring_up_choices(WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit) {
  hide_window(choices);
  console::window(15, 12, 65, 18);
  console::textbackground(4);
  console::clrscr();
  show_choices(choices, mode, unit);
  display_window(choices);
  console::window(1, 1, 80, 25);
  console::textbackground(4);
}

// The prompt on the panel under the choices until A, B, C, D or Q.
char ask_wide_choice(WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit) {
  bring_up_choices(choices, mode, unit);
  return read_letter({19, 19}, {40, 19}, 0);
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
  console::textbackground(4);
  console::textcolor(10);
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
// for a verse without one. The window keeps a pointer to it.
std::string verse_title;

void title_with_answer(WINDOW* wnd, const quiz::UNIT& unit) {
  const std::string answer = verses::shown_answer(*unit.correct);
  verse_title = answer.find_first_not_of(' ') == std::string::npos ? "  View Talvorine  " : "  " + answer + "  ";
  set_title(wnd, verse_title.c_str());
}

// The recital typed in its window under the verse window, over the cleared pause box, with
// the editor's keys on the panel under it. A verse shown whole to read first is hidden
// first: the verse window then shows only its number of lines.
std::vector<std::string> recite_verse(WINDOW* wnd, WINDOW* recital, const quiz::UNIT& unit) {
  if (unit.hints == quiz::recite::kWholeVerse) {
    quiz::UNIT hidden = unit;
    hidden.hints = quiz::recite::kLineCount;
    show_question_text(wnd, quiz::Mode::recite, hidden);
  }
  console::window(15, 12, 65, 18);
  console::textbackground(4);
  console::clrscr();
  console::window(1, 1, 80, 25);
  console::textcolor(0);
  console::gotoxy(10, 20);
  console::cprintf("%s", quiz::kRecitalKeys);
  set_title(recital, quiz::kRecitalTitle);
  return quiz::screen::type_recital(recital);
}

// The marks of a recital until a key; then the panel under the windows is cleared and the
// recital window goes.
void give_recital_feedback(WINDOW* wnd, WINDOW* recital, const quiz::Feedback& feedback) {
  quiz::screen::show_judged_recital(wnd, recital, feedback);
  console::getkey();
  console::window(10, 20, 70, 23);
  console::clrscr();
  hide_window(recital);
}

// The line the terminal keeps once the quiz's screen has gone, after `answered` answers;
// with practice, when the next verses are due.
void keep_summary(const quiz::Answers& answers, int answered) {
  const std::string next =
      practice_session ? quiz::next_due_note(practice_session->figures(), practice_session->today()) : "";
  pc::write_standard_output(quiz::summary_line(answers.score(), answered) + next + "\n");
}

// Q at the letters, or Esc on the answer line, after the `answers` given so far: the summary
// when there is one, and the end.
[[noreturn]] void quit_with(const quiz::Answers& answers) {
  if (answers.count > 0) keep_summary(answers, answers.count);
  end_with_banner(0);
}

// The statistics of the answers, then the lines `more` under them, until a key.
void show_statistics(const quiz::Test& test, const quiz::Answers& answers, const std::vector<std::string>& more) {
  const int score = answers.score();
  const float final_score = quiz::percentage(score, test.q_limit);
  console::window(1, 1, 80, 25);
  console::textbackground(0);
  console::clrscr();
  console::window(10, 4, 70, 21);
  console::textbackground(4);
  console::clrscr();
  console::window(1, 1, 80, 25);
  console::textcolor(0x82);
  console::gotoxy(35, 4);
  console::cprintf("%s", quiz::kStatisticsHeading);

  console::window(10, 4, 70, 21);
  console::textcolor(7);
  console::gotoxy(4, 7);
  console::cprintf("%s", quiz::answered_line(score, test.q_limit).c_str());
  console::gotoxy(4, 9);
  console::cprintf("%s", quiz::score_line(final_score).c_str());
  console::textcolor(6);
  console::textbackground(0);
  console::highvideo();
  console::gotoxy(4, 11);
  console::cprintf("%s", quiz::grade_message(final_score));
  if (!more.empty()) {
    console::textcolor(7);
    console::textbackground(4);
    for (std::size_t k = 0; k < more.size(); ++k) {
      console::gotoxy(4, 13 + static_cast<int>(k));
      console::cprintf("%s", more[k].c_str());
    }
  }
  console::getkey();
}

// The one line on standard error that says why the quiz starts in plain mode by itself.
void announce_plain_mode() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || term[0] == '\0') {
    std::fputs("talvquiz: TERM is not set; starting in plain mode\n", stderr);
  } else {
    std::fprintf(stderr, "talvquiz: TERM \"%s\" cannot show the screen; starting in plain mode\n", term);
  }
}

// The generator's seed: the low 16 bits of the clock's seconds.
unsigned clock_seed() { return static_cast<unsigned>(console::time(nullptr)) & 0xFFFFu; }

// The whole quiz in plain lines, with the options' test, practice and review; the exit
// status. The test is built as for the screen, without its progress screen, which draws
// nothing random, so a seed gives the same test and the same feedback in both faces.
int plain_quiz(quiz::plain::Quiz& plain) {
  if (const std::optional<quiz::Refusal> refusal = flow->build(clock_seed())) {
    plain.refuse(refusal->message.c_str());
    if (refusal->kind == quiz::Refusal::Kind::cannot_open && !verses::file_given()) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", how_to_make_a_verse_file().c_str());
    }
    return refusal->status();
  }
  flow->run(plain);
  plain.farewell();
  return 0;
}

// The quiz in plain lines on standard output, read from standard input, in the encoding of
// the locale the environment names; no terminal is touched.
[[noreturn]] void run_plain() {
  // A write past the file-size limit (ulimit -f) fails with EFBIG and is told as any other
  // failed write (the practice state's save, standard output into a file) instead of ending
  // the quiz at once; the terminal backend ignores the signal for the screen quiz likewise.
  std::signal(SIGXFSZ, SIG_IGN);
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::of_locale();
  quiz::plain::Quiz plain({stdin, stdout, ::isatty(STDIN_FILENO) == 0}, encoding);
  const int status = plain_quiz(plain);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("talvquiz: cannot write the quiz to standard output\n", stderr);
    std::exit(1);
  }
  std::exit(status);
}

// talvquiz --stats: the practice's figures and forecast of the verse file on standard
// output, no quiz; the exit status 0, or 1 when the verse file cannot be read.
[[noreturn]] void print_statistics() {
  std::FILE* file = practice_session ? verses::open_for_loading() : nullptr;
  if (file == nullptr) {
    std::printf("%s\n", quiz::cannot_open(verses::file_name()).c_str());
    if (!verses::file_given()) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", how_to_make_a_verse_file().c_str());
    }
    std::exit(1);
  }
  const practice::VerseKeys keys = practice_session->keys_of(file, {}, "stats");
  const bool read = std::ferror(file) == 0;
  practice_session->pick(keys, 0, 0, [file](int k) -> std::optional<verses::TALVO> {
    verses::TALVO record;
    if (!verses::read_record(file, k, record)) return std::nullopt;
    return record;
  });
  std::fclose(file);
  if (!read) {
    std::printf("Can't read %s\n", verses::file_name().c_str());
    std::exit(1);
  }
  std::fputs(quiz::practice_report(practice_session->figures(), practice_session->today(), practice_session->settings(),
                                   fitting::in_use_line(parameters_used))
                 .c_str(),
             stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("talvquiz: cannot write the statistics to standard output\n", stderr);
    std::exit(1);
  }
  std::exit(0);
}

// talvquiz --fit [FILE], --fit-all, with --reset: the parameters fitted to the reviews of the
// verse file, or of all of them, kept when they predict better; or back to the defaults. The
// exit status 0, or 1 when there are too few reviews, the verse file cannot be read or the
// fit cannot be kept.
[[noreturn]] void run_fit(const cmdline::Given& given, const practice::Settings& settings) {
  fitting::FitCommand command;
  command.dir = practice_place(given).dir;
  command.all = given.has("fit-all");
  command.reset = given.has("reset");
  command.retention = settings.retention;
  command.now = practice_clock();
  practice::VerseKeys keys;
  if (!command.all) {
    std::FILE* file = verses::open_for_loading();
    char* resolved = file == nullptr ? nullptr : ::realpath(verses::file_path().c_str(), nullptr);
    if (resolved == nullptr) {
      if (file != nullptr) std::fclose(file);
      std::printf("%s\n", quiz::cannot_open(verses::file_name()).c_str());
      if (!verses::file_given()) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", how_to_make_a_verse_file().c_str());
      }
      std::exit(1);
    }
    command.verse_path = resolved;
    std::free(resolved);
    command.verse_name = verses::file_name();
    const bool read = keys.add_file(file);
    std::fclose(file);
    if (!read) {
      std::printf("Can't read %s\n", verses::file_name().c_str());
      std::exit(1);
    }
    keys.sort();
    command.keys = &keys;
  }
  const fitting::Told told = fitting::run_fit(command);
  print_lines(stdout, told.out);
  std::fflush(stdout);
  print_lines(stderr, told.err);
  if (std::ferror(stdout) != 0) {
    std::fputs("talvquiz: cannot write the fit to standard output\n", stderr);
    std::exit(1);
  }
  std::exit(told.status);
}

// The answer given and the right one of a missed question whose choices are lines: the
// choices in their window, the two letters and the keys on the panel under it.
void show_missed_choice(WINDOW* choices, quiz::Mode mode, const quiz::UNIT& unit, const quiz::Answer& given) {
  bring_up_choices(choices, mode, unit);
  console::textcolor(0);
  console::gotoxy(19, 19);
  console::cprintf("%s%c    %s%c", quiz::kYourAnswer, given.letter, quiz::kRightAnswer, quiz::right_choice(unit));
  console::gotoxy(19, 21);
  console::cprintf("Space or PgDn: next   Backspace or PgUp: back");
  console::gotoxy(19, 22);
  console::cprintf("  (Esc or Q to end)");
}

// A missed recital: the verse's answer over the verse with its marks, the recital with its
// marks in the window under it, the legend, the share of words right and the words to work
// on, and the keys.
void show_missed_recital(WINDOW* wnd, WINDOW* recital, const quiz::UNIT& unit, const quiz::recite::Recital& given) {
  title_with_answer(wnd, unit);
  quiz::screen::show_marks(wnd, recital, given);
  console::window(1, 1, 80, 25);
  console::textbackground(4);
  console::window(3, 20, 78, 24);
  console::clrscr();
  console::window(1, 1, 80, 25);
  quiz::screen::show_verdict(given, 21);
  console::gotoxy(10, 22);
  console::cprintf("%s", quiz::fitted(quiz::weak_words_line(given), 68).c_str());
  console::textcolor(0);
  console::gotoxy(10, 23);
  console::cprintf("Space or PgDn: next   Backspace or PgUp: back");
  console::gotoxy(10, 24);
  console::cprintf("  (Esc or Q to end)");
}

// Missed question `number` of `missed` (test question `q`): what it showed, the answer given
// and the right one, and the keys.
void show_missed(const quiz::Test& test, const quiz::Answer& given, WINDOW* wnd, WINDOW* choices, int q, int number,
                 int missed) {
  const quiz::UNIT& unit = test.unit[q];

  console::window(3, 3, 78, 23);
  console::textbackground(4);
  console::textcolor(0);
  // Centred on the panel's top row, over the whole row so that no longer line stays.
  const std::string where = quiz::missed_line(number, missed, q, test.q_limit);
  std::string row((76 - where.size()) / 2, ' ');
  row += where;
  row.resize(75, ' ');
  console::gotoxy(1, 1);
  console::cprintf("%s", row.c_str());
  if (test.mode == quiz::Mode::recite) {
    show_missed_recital(wnd, choices, unit, given.recital);
    return;
  }
  show_question_text(wnd, test.mode, unit);
  if (choices != nullptr) {
    show_missed_choice(choices, test.mode, unit, given);
    return;
  }

  console::window(15, 12, 65, 18);
  console::textbackground(7);
  console::clrscr();
  console::textcolor(0);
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
  console::textcolor(4);
  console::gotoxy(5, 6);
  console::cprintf("Space or PgDn: next   Backspace or PgUp: back");
  console::gotoxy(5, 7);
  console::cprintf("  (Esc or Q to end)");
}

// After the statistics: the missed questions one at a time, on a screen like the question
// screen, until Esc or Q, or going on past the last one. With none missed, one line says so.
void run_review(const quiz::Test& test, const quiz::Answers& answers) {
  const std::vector<int> missed = quiz::missed_questions(test, answers);
  if (missed.empty()) {
    console::window(1, 1, 80, 25);
    console::textbackground(0);
    console::clrscr();
    console::window(3, 3, 78, 24);
    console::textbackground(4);
    console::textcolor(0);
    console::clrscr();
    console::gotoxy(14, 11);
    console::cprintf("%s", quiz::kNothingMissed);
    console::getkey();
    return;
  }
  WINDOW* wnd = set_up_question_screen(quiz::kReviewHeading, 24);
  WINDOW* choices = wide_choices(test.mode) ? open_choices_window(test.mode) : nullptr;
  if (test.mode == quiz::Mode::recite) choices = quiz::screen::establish_recital_window(quiz::kRecitedTitle);
  const int count = static_cast<int>(missed.size());
  int shown = 0;
  for (;;) {
    const int q = missed[static_cast<std::size_t>(shown)];
    show_missed(test, answers.answer[q], wnd, choices, q, shown, count);
    quiz::screen::ReviewMove move = quiz::screen::ReviewMove::none;
    while (move == quiz::screen::ReviewMove::none) move = quiz::screen::review_move(console::getkey());
    if (move == quiz::screen::ReviewMove::end || (move == quiz::screen::ReviewMove::next && shown + 1 == count)) break;
    if (move == quiz::screen::ReviewMove::next) ++shown;
    if (move == quiz::screen::ReviewMove::back && shown > 0) --shown;
  }
  if (choices != nullptr) delete_window(choices);
  delete_window(wnd);
}

// The screen's face of a run: the question screen with the verse window (and the choices
// window in the modes whose choices are lines), the answer box or the prompt under the
// choices, the feedback on the red panel; then the statistics, with the line the terminal
// keeps, and the review.
class ScreenFace final : public quiz::Face {
 public:
  // With practice, what it asks today under the heading.
  void start(const quiz::Test& test, const std::string& practice_line) override {
    wnd_ = set_up_question_screen();
    choices_ = wide_choices(test.mode) ? open_choices_window(test.mode) : nullptr;
    if (test.mode == quiz::Mode::recite) recital_ = quiz::screen::establish_recital_window(quiz::kRecitalTitle);
    if (practice_line.empty()) return;
    console::window(1, 1, 80, 25);
    console::textbackground(0);
    console::textcolor(7);
    console::gotoxy(static_cast<int>(80 - practice_line.size()) / 2 + 1, 2);
    console::cprintf("%s", practice_line.c_str());
  }
  // Before a recital the verse window is titled with the verse's answer, and Q at the pause
  // quits.
  bool show_question(const quiz::Test& test, int q, bool again) override {
    if (recital_ != nullptr) title_with_answer(wnd_, test.unit[q]);
    const int key = show_verse(wnd_, test, q, again);
    return recital_ == nullptr || console::toupper(key) != 'Q';
  }
  char choose(const quiz::Test& test, int q) override {
    return choices_ != nullptr ? ask_wide_choice(choices_, test.mode, test.unit[q]) : ask_answer(test.unit[q]);
  }
  std::optional<std::string> type_answer(const quiz::Test&, int) override { return ask_typed(); }
  std::vector<std::string> recite(const quiz::Test& test, int q) override {
    return recite_verse(wnd_, recital_, test.unit[q]);
  }
  void feedback(const quiz::Test& test, int q, const quiz::Feedback& feedback) override {
    if (feedback.recital != nullptr) {
      give_recital_feedback(wnd_, recital_, feedback);
      return;
    }
    give_feedback(test.mode, test.unit[q], feedback);
    if (choices_ != nullptr) hide_window(choices_);
  }
  // The question windows go as the statistics come.
  void statistics(const quiz::Test& test, const quiz::Answers& answers, const std::vector<std::string>& more) override {
    if (choices_ != nullptr) delete_window(choices_);
    if (recital_ != nullptr) delete_window(recital_);
    delete_window(wnd_);
    show_statistics(test, answers, more);
    keep_summary(answers, test.q_limit);
  }
  void review(const quiz::Test& test, const quiz::Answers& answers) override { run_review(test, answers); }

 private:
  WINDOW* wnd_ = nullptr;
  WINDOW* choices_ = nullptr;
  WINDOW* recital_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  const cmdline::Given given = cmdline::parse(argc, argv, kProgram);
  // The settings first: a wrong one ends the program before it has run on any verse file.
  const quiz::Settings settings = read_settings(given);
  check_fit_options(given);
  const practice::Settings practice_settings = read_practice_settings(given);
  if (given.operands.empty()) {
    // --fit-all reads no verse file, so it uses no sample either.
    if (!given.has("fit-all")) {
      use_sample_when_there_is_no_verse_file();
      std::atexit(tell_sample_used);
    }
  } else {
    verses::use_file(given.operands.front());
  }
  if (given.has("fit") || given.has("fit-all")) run_fit(given, practice_settings);
  if (given.has("stats")) {
    open_practice(given, practice_settings, false);
    std::atexit(end_practice);
    print_statistics();
  }
  if (given.has("practice")) {
    open_practice(given, practice_settings, true);
    std::atexit(end_practice);
  }
  flow.emplace(settings, practice_session ? &*practice_session : nullptr);
  std::atexit(tell_blank_left_out);
  if (given.has("plain")) run_plain();
  if (!pc::start_program_or_fall_back("talvquiz")) {
    announce_plain_mode();
    run_plain();
  }
  build_screen_test(clock_seed());
  if (settings.mode == quiz::Mode::recite) load_help(datadir::find("talvhelp.hlp").c_str());
  ScreenFace face;
  if (!flow->run(face)) quit_with(flow->answers());
  end_with_banner(0);
}
