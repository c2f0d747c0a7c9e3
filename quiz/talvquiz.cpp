// SPDX-License-Identifier: MIT
// talvquiz: a multiple-choice quiz on the verses of the verse file. Loads the records,
// builds a test of up to 20 questions, asks them one by one in a framed verse window, and
// ends with a statistics screen; every way out shows the banner. Options choose the
// test's length, draw from every record of the file, add a review of the missed
// questions, and practise: ask the verses due today by a model of memory, from the
// history of the user's answers kept from day to day (practice/), or print its figures.
// This file reads the command line and starts the run; the screen's face of the run is
// quiz/screen_face.h, the plain one quiz/plain.h.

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
#include "fitting/command.h"
#include "fitting/in_use.h"
#include "help/thelp.h"
#include "pc/program.h"
#include "practice/session.h"
#include "quiz/flow.h"
#include "quiz/palette.h"
#include "quiz/plain.h"
#include "quiz/practice.h"
#include "quiz/quiz.h"
#include "quiz/screen.h"
#include "quiz/screen_face.h"
#include "verses/verses.h"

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

// The practice of the run, or null without --practice.
practice::Session* practice_in_use() { return practice_session ? &*practice_session : nullptr; }

// The sample verse file, when the quiz runs on it because the user has none: said at the end.
std::string sample_used;

void advertise() {
  console::textcolor(quiz::palette::kBannerInk);
  console::textbackground(quiz::palette::kBannerPaper);
  console::clrscr();
  console::cprintf("\r\n%s\r\n%s\r\n%s\r\n", quiz::kBannerLines[0], quiz::kBannerLines[1], quiz::kBannerLines[2]);
  console::sleep_or_key(2);
}

[[noreturn]] void end_with_banner(int status) {
  console::window(1, 1, 80, 25);
  advertise();
  console::exit(status);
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

// Q at the letters, or Esc on the answer line, after the `answers` given so far: the summary
// when there is one, and the end.
[[noreturn]] void quit_with(const quiz::Answers& answers) {
  if (answers.count > 0) quiz::screen::keep_summary(answers, answers.count, practice_in_use());
  end_with_banner(0);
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
  flow.emplace(settings, practice_in_use());
  std::atexit(tell_blank_left_out);
  if (given.has("plain")) run_plain();
  if (!pc::start_program_or_fall_back("talvquiz")) {
    announce_plain_mode();
    run_plain();
  }
  build_screen_test(clock_seed());
  if (settings.mode == quiz::Mode::recite) load_help(datadir::find("talvhelp.hlp").c_str());
  quiz::screen::ScreenFace face(practice_in_use());
  if (!flow->run(face)) quit_with(flow->answers());
  end_with_banner(0);
}
