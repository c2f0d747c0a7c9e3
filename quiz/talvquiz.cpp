// talvquiz: a multiple-choice quiz on the verses of the verse file. Loads the records,
// builds a test of up to 20 questions, asks them one by one in a framed verse window, and
// ends with a statistics screen; every way out shows the banner.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmdline/cmdline.h"
#include "console/console.h"
#include "editor/editor.h"
#include "pc/program.h"
#include "quiz/plain.h"
#include "quiz/quiz.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

const cmdline::Option kOptions[] = {
    {"plain", 0, "", "the quiz as plain text lines, answered on standard input"},
};

const cmdline::Program kProgram{
    .name = "talvquiz",
    .summary = "A multiple-choice quiz on the verses of TALVO.TXT.",
    .options = kOptions,
    .more_help =
        "Files: TALVO.TXT in the current directory (the name in any case), the verses;\n"
        "talvedit adds and changes them, talvconv makes a verse file from text.\n"
        "\n"
        "Keys: after a verse any key shows the answers; A, B, C or D answers, Q quits;\n"
        "after the feedback and on the statistics screen any key goes on.\n"
        "\n"
        "Plain mode (--plain, or by itself on a terminal without cursor addressing, such\n"
        "as TERM=dumb): the same quiz as lines of text, for screen readers, braille\n"
        "displays and scripts. After a verse a line (Enter) shows the answers; a line\n"
        "beginning with A, B, C or D answers, Q quits, and so does the end of the input.\n"
        "A scripted run: Enter, A, Enter, C; then the end of the input quits:\n"
        "  printf '\\nA\\n\\nC\\n' | talvquiz --plain\n"
        "\n"
        "The manual: man 6 talvquiz\n",
    .takes_directory = true,
};

verses::TALVO talvorine[quiz::kMaxRecords];
quiz::Test test;
quiz::Answers answers;
int score = 0;

void advertise() {
  console::textcolor(2);
  console::textbackground(0);
  console::clrscr();
  console::cprintf("\r\n%s\r\n%s\r\n%s\r\n", quiz::kBannerLines[0], quiz::kBannerLines[1], quiz::kBannerLines[2]);
  console::sleep(2);
}

[[noreturn]] void end_with_banner(int status) {
  console::window(1, 1, 80, 25);
  advertise();
  console::exit(status);
}

// Reads one whole key: a key without a character comes as 0 and then its scan code, and
// the scan code is taken too, so that it is never read as a key of its own.
int read_key() {
  const int c = console::getch();
  if (c == 0) console::getch();
  return c;
}

// As read_key, with the character echoed at the cursor.
int read_key_echoed() {
  const int c = console::getche();
  if (c == 0) console::getch();
  return c;
}

// Loads the verse file; the two failures end the program.
int load_verses() {
  std::FILE* fptr = verses::open_file("rb");
  if (fptr == nullptr) {
    advertise();
    console::printf("\n%s", quiz::kCannotOpen);
    console::exit(1);
  }
  const int n = quiz::load_records(fptr, talvorine);
  std::fclose(fptr);
  if (n < quiz::kMinRecords) {
    advertise();
    console::printf("\n%s", quiz::kTooFewRecords);
    console::exit(0);
  }
  return n;
}

// The heading, the red panel and, on it, the verse window.
WINDOW* set_up_question_screen() {
  console::window(1, 1, 80, 25);
  console::textbackground(0);
  console::textcolor(10);
  console::clrscr();
  console::gotoxy(22, 1);
  console::cprintf("TEST YOUR KNOWLEDGE OF THE TALVORINES");
  console::window(3, 3, 78, 24);
  console::textbackground(4);
  console::textcolor(0);
  console::clrscr();

  WINDOW* wnd = establish_window(9, 4, 7, 62);
  set_border(wnd, 3);
  set_title(wnd, "  View Talvorine  ");
  set_colors(wnd, ALL, 7, 0, 8);
  set_colors(wnd, ACCENT, 7, 0, 0);
  display_window(wnd);
  return wnd;
}

// The question's number and verse, then a pause until the user has thought of an answer.
void show_verse(WINDOW* wnd, const quiz::UNIT& unit, int count) {
  console::window(3, 3, 78, 23);
  console::textbackground(4);
  console::textcolor(0);
  console::gotoxy(33, 1);
  console::cprintf("%i out of %i", count + 1, test.q_limit);
  text_display(wnd, unit.line_1, 300);

  console::window(15, 12, 65, 18);
  console::textbackground(4);
  console::clrscr();
  console::gotoxy(1, 4);
  console::cprintf("Try to guess by yourself, and then strike a key...");
  read_key();
}

void show_answer(int x, int y, char letter, const verses::TALVO* record) {
  console::gotoxy(x, y);
  console::cprintf("%c. %s", letter, verses::shown_answer(*record).c_str());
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

  char response = 'Z';
  while (response != 'A' && response != 'B' && response != 'C' && response != 'D' && response != 'Q') {
    console::textcolor(4);
    console::gotoxy(5, 7);
    console::cprintf("  (Q to quit)");
    console::gotoxy(5, 6);
    console::cprintf("Make your choice:  ");
    response = static_cast<char>(console::toupper(read_key_echoed()));
  }
  return response;
}

// Praise or consolation with the right answer, and the running count, until a key.
void give_feedback(const quiz::UNIT& unit, bool right, int count) {
  console::window(1, 1, 80, 25);
  console::textbackground(4);
  console::textcolor(10);
  console::gotoxy(40, 20);
  if (right) {
    console::cprintf("%s", quiz::right_ans[console::rand() % 3]);
    ++score;
  } else {
    console::cprintf("%s", quiz::wrong_ans[console::rand() % 3]);
    console::gotoxy(30, 22);
    console::cprintf("Correct answer: %s", verses::shown_answer(*unit.correct).c_str());
  }
  console::gotoxy(40, 24);
  console::cprintf("%i right out of %i", score, count + 1);
  read_key();

  console::window(10, 20, 70, 23);
  console::clrscr();
}

void run_questions() {
  WINDOW* wnd = set_up_question_screen();
  for (int count = 0; count < test.q_limit; ++count) {
    const quiz::UNIT& unit = test.unit[count];
    show_verse(wnd, unit, count);
    const char response = ask_answer(unit);
    if (response == 'Q') end_with_banner(0);
    give_feedback(unit, answers.record(unit, response), count);
  }
  delete_window(wnd);
}

void show_statistics() {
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
  console::cprintf("STATISTICS");

  console::window(10, 4, 70, 21);
  console::textcolor(7);
  console::gotoxy(4, 7);
  console::cprintf("You answered %i question(s) out of %i.", score, test.q_limit);
  console::gotoxy(4, 9);
  console::cprintf("This is a %s score", quiz::percentage_text(final_score).c_str());
  console::textcolor(6);
  console::textbackground(0);
  console::highvideo();
  console::gotoxy(4, 11);
  console::cprintf("%s", quiz::grade_message(final_score));
  read_key();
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

// The quiz in plain lines on standard output, read from standard input; no terminal is
// touched. Text goes out in the encoding of the user's locale (its character type only, so
// that the percentage keeps its decimal point).
[[noreturn]] void run_plain() {
  std::setlocale(LC_CTYPE, "");
  const quiz::plain::Encoding encoding = quiz::plain::Encoding::of_locale();
  const int status = quiz::plain::run({stdin, stdout, ::isatty(STDIN_FILENO) == 0}, encoding, clock_seed());
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("talvquiz: cannot write the quiz to standard output\n", stderr);
    std::exit(1);
  }
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  const cmdline::Given given = cmdline::parse(argc, argv, kProgram);
  if (given.has("plain")) run_plain();
  if (!pc::start_program_or_fall_back("talvquiz")) {
    announce_plain_mode();
    run_plain();
  }
  const int n = load_verses();
  quiz::generate_test(talvorine, n, clock_seed(), test);
  run_questions();
  show_statistics();
  end_with_banner(0);
}
