// SPDX-License-Identifier: MIT
// The parameters fitted to the learner's own history, as the learner asks for them: the real
// talvquiz through pipes, its clock on day 0 of the practice tests (libfaketime), its state
// folder the test's own, holding a review file written in its format from a learner made up
// with known parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fitting/simulated_learner.h"
#include "practice/history.h"
#include "practice/keys.h"
#include "tests/harness/faked_time.h"
#include "tests/harness/plain_run.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

namespace fs = std::filesystem;
using tmuxtest::PlainRun;

constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";
constexpr const char* kPrompt = "Make your choice: ";

struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

class Fit : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("fit");
    state_ = dir_ + "/state";
    fs::create_directory(state_);
  }

  // TALVO.TXT of the numbered verses of `history` and `more` verses after them, the
  // history written as a machine's review file, its last day before day 0.
  void write_learner(const std::vector<fitting::VerseHistory>& history, int more = 0) {
    const int verses = static_cast<int>(history.size());
    tmuxtest::write_file(dir_ + "/TALVO.TXT", tmuxtest::numbered_file(verses + more));
    double last = 0;
    for (const fitting::VerseHistory& verse : history)
      for (const practice::Step& step : verse) last = std::max(last, step.day);
    const long first = tmuxtest::kDayZero - static_cast<long>(std::ceil(last) + 1) * tmuxtest::kDaySeconds;
    std::string text = std::string(practice::kReviewsHeading) + "\n";
    for (int v = 0; v < verses; ++v) {
      verses::TALVO record;
      const std::string bytes = tmuxtest::numbered_record(v);
      std::memcpy(&record, bytes.data(), sizeof record);
      for (const practice::Step& step : history[static_cast<std::size_t>(v)]) {
        const long time = first + std::lround(step.day * tmuxtest::kDaySeconds);
        text += practice::review_line({practice::verse_key(record), time, step.grade, "choice", {}});
      }
    }
    tmuxtest::write_file(state_ + "/learner-0000000000000001.reviews", text);
  }

  // talvquiz ARGS in the test's folder on day 0, its state folder the test's.
  Ran run(std::vector<std::string> args, int day = 0) const {
    std::vector<std::string> env = tmuxtest::on_day(day);
    env.push_back("XDG_STATE_HOME=" + dir_ + "/xdg");
    args.push_back("--state-dir=" + state_);
    PlainRun program(dir_, args, env);
    Ran ran;
    ran.status = program.wait_exit();
    ran.out = program.output();
    ran.err = program.error_output();
    return ran;
  }

  // A plain practice run that asks one new verse and answers it right: what it told after.
  Ran practise_one_new_verse() const {
    std::vector<std::string> env = tmuxtest::on_day(0);
    env.push_back("XDG_STATE_HOME=" + dir_ + "/xdg");
    PlainRun program(dir_, {"--plain", "--practice", "--new=1", "--questions=1", "--state-dir=" + state_}, env);
    EXPECT_TRUE(program.wait_for(kPause)) << program.output() << program.error_output();
    program.send("\n");
    EXPECT_TRUE(program.wait_for(kPrompt)) << program.output();
    const std::vector<std::string> lines = tmuxtest::split_lines(program.output());
    int verse = -1;
    for (const std::string& line : lines)
      if (tmuxtest::verse_number(line) >= 0) verse = tmuxtest::verse_number(line);
    char letter = 0;
    for (const std::string& line : lines)
      if (line.size() > 3 && line[1] == '.' && line.substr(3) == tmuxtest::numbered_answer(verse)) letter = line[0];
    EXPECT_NE(letter, 0) << program.output();
    program.send(std::string(1, letter) + "\n");
    Ran ran;
    ran.status = program.wait_exit();
    ran.out = program.output();
    ran.err = program.error_output();
    return ran;
  }

  std::string own_parameters() const {
    return state_ + "/" + practice::path_tag((fs::path(dir_) / "TALVO.TXT").string()) + ".parameters";
  }

  std::string dir_;
  std::string state_;
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A learner of a weaker memory than the defaults say.
fitting::simulation::Learner weak_learner() {
  fitting::simulation::Learner learner;
  learner.memory = fitting::simulation::weak_memory();
  return learner;
}

// The parameter file's text with the defaults but for a first right answer that lasts
// `days` days (and, with `w7`, the difficulty's pull set to it).
std::string parameters_text(double days, double w7 = 0.001) {
  std::string text = "talvorine parameters 1\nfitted 1799100000\nreviews 1234\nw";
  for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
    const double w = i == 2 ? days : i == 7 ? w7 : practice::kDefaultParameters[i];
    text += " " + std::to_string(w);
  }
  return text + "\n";
}

// ---------------------------------------------------------------------------------------

TEST_F(Fit, AFitThatPredictsBetterIsKeptNamedByTheStatisticsAndResetToTheDefaults) {
  write_learner(fitting::simulation::practise(weak_learner(), 3000));
  const Ran fit = run({"--fit"});
  EXPECT_EQ(fit.status, 0) << fit.err;
  EXPECT_EQ(fit.err, "");
  const std::vector<std::string> lines = tmuxtest::split_lines(fit.out);
  ASSERT_GE(lines.size(), 10u) << fit.out;
  EXPECT_EQ(lines[0], "The memory model fitted to TALVO.TXT's reviews, checked on the latest fifth:");
  EXPECT_TRUE(lines[1].starts_with("Reviews predicted: ")) << fit.out;
  EXPECT_TRUE(lines[4].starts_with("  default parameters ")) << fit.out;
  EXPECT_TRUE(lines[5].starts_with("  fitted parameters ")) << fit.out;
  EXPECT_TRUE(lines[6].starts_with("  gain of the fit ") && lines[6].ends_with(" (2 standard errors)")) << fit.out;
  EXPECT_TRUE(has(fit.out, "\n  interval after a first right answer:")) << fit.out;
  EXPECT_TRUE(has(fit.out, "so it is kept\n(" + own_parameters() + "):\n"
                           "practice on TALVO.TXT schedules with it from now on.\n"))
      << fit.out;
  for (const std::string& line : lines) EXPECT_LT(line.size(), 80u + own_parameters().size()) << line;
  ASSERT_TRUE(fs::exists(own_parameters()));

  const Ran stats = run({"--stats"});
  EXPECT_EQ(stats.status, 0);
  EXPECT_TRUE(has(stats.out, "\nParameters: fitted to this verse file's ")) << stats.out;
  EXPECT_TRUE(has(stats.out, " reviews on Tue 5 Jan 2027\n\nDue in the next 30 days:\n")) << stats.out;

  const Ran reset = run({"--fit", "--reset"});
  EXPECT_EQ(reset.status, 0);
  EXPECT_EQ(reset.out, "The parameters fitted to TALVO.TXT's reviews are gone:\n"
                       "practice on TALVO.TXT schedules with the defaults.\n");
  EXPECT_FALSE(fs::exists(own_parameters()));
  EXPECT_TRUE(has(run({"--stats"}).out, "\nParameters: the defaults\n"));
}

// The fit to every verse file's reviews is used by one without a fit of its own.
TEST_F(Fit, AFitToAllIsUsedByAVerseFileWithoutItsOwn) {
  write_learner(fitting::simulation::practise(weak_learner(), 3000));
  const Ran fit = run({"--fit-all"});
  EXPECT_EQ(fit.status, 0) << fit.err;
  EXPECT_TRUE(has(fit.out, "The memory model fitted to all your reviews")) << fit.out;
  EXPECT_TRUE(fs::exists(state_ + "/all.parameters"));
  tmuxtest::write_file(dir_ + "/OTHER.TXT", tmuxtest::numbered_file(6));
  EXPECT_TRUE(has(run({"--stats", "OTHER.TXT"}).out, "\nParameters: fitted to all your ")) << "no fit of its own";
  EXPECT_EQ(run({"--fit-all", "--reset"}).status, 0);
  EXPECT_TRUE(has(run({"--stats", "OTHER.TXT"}).out, "\nParameters: the defaults\n"));
}

TEST_F(Fit, TooFewReviewsAreRefusedWithStatus1) {
  write_learner(fitting::simulation::practise(weak_learner(), 150));
  const Ran fit = run({"--fit"});
  EXPECT_EQ(fit.status, 1);
  EXPECT_EQ(fit.out, "");
  EXPECT_TRUE(fit.err.starts_with("talvquiz: too few reviews to fit the parameters to TALVO.TXT's reviews: ")) << fit.err;
  EXPECT_TRUE(fit.err.ends_with(" reviews a day or more after the one before, and a fit needs at least 400\n"))
      << fit.err;
  EXPECT_EQ(std::count(fit.err.begin(), fit.err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(own_parameters()));
}

// --fit-all reads no verse file: without TALVO.TXT here it says nothing of the sample verses.
TEST_F(Fit, AFitToAllNeedsNoVerseFile) {
  const std::string elsewhere = scratchtest::make_dir("fit-elsewhere");
  std::vector<std::string> env = tmuxtest::on_day(0);
  env.push_back("XDG_STATE_HOME=" + elsewhere + "/xdg");
  PlainRun program(elsewhere, {"--fit-all", "--state-dir=" + state_}, env);
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_EQ(program.error_output(),
            "talvquiz: too few reviews to fit the parameters to all your reviews: 0 reviews a day or more after the "
            "one before, and a fit needs at least 400\n");
}

// A practice run schedules with the verse file's fit: a first right answer lasts as long
// as the fit says (6 days, where the defaults say 2). A parameter file with a value out of
// bounds is passed over with one line and left as it is: the defaults schedule.
TEST_F(Fit, PracticeSchedulesWithTheFitAndPassesOverOneOutOfBounds) {
  tmuxtest::write_file(dir_ + "/TALVO.TXT", tmuxtest::numbered_file(4));
  tmuxtest::write_file(own_parameters(), parameters_text(6));
  const Ran fitted = practise_one_new_verse();
  EXPECT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_TRUE(has(fitted.out, "\nNext: in 6 days\n")) << fitted.out;
  EXPECT_EQ(fitted.err, "");

  const std::string out_of_bounds = parameters_text(6, 0.9);
  tmuxtest::write_file(own_parameters(), out_of_bounds);
  for (const auto& entry : fs::directory_iterator(state_))  // so that a new verse is due again today
    if (entry.path().extension() == ".reviews") fs::remove(entry.path());
  const Ran passed_over = practise_one_new_verse();
  EXPECT_EQ(passed_over.status, 0);
  EXPECT_TRUE(has(passed_over.out, "\nNext: in 2 days\n")) << passed_over.out;
  EXPECT_EQ(passed_over.err, "talvquiz: cannot use the fitted parameters " + own_parameters() +
                                 " (w7 is 0.9, out of its range 0.001 to 0.75); the default parameters are used\n");
  EXPECT_EQ(tmuxtest::read_file(own_parameters()), out_of_bounds);
  const Ran stats = run({"--stats"});
  EXPECT_TRUE(has(stats.out, "\nParameters: the defaults\n")) << stats.out;
  EXPECT_EQ(stats.err, passed_over.err);
}

TEST_F(Fit, OptionsThatDoNotGoTogetherAreRefused) {
  tmuxtest::write_file(dir_ + "/TALVO.TXT", tmuxtest::numbered_file(4));
  const struct {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"--reset"}, "option '--reset' goes with --fit or --fit-all"},
      {{"--fit", "--stats"}, "options '--fit' and '--stats' cannot be given together"},
      {{"--fit", "--practice"}, "options '--fit' and '--practice' cannot be given together"},
      {{"--fit", "--fit-all"}, "options '--fit' and '--fit-all' cannot be given together"},
      {{"--fit-all", "TALVO.TXT"}, "option '--fit-all' takes no FILE: it fits to the reviews of every verse file"},
      {{"--fit", "--new=3"}, "option '--new' goes with --practice or --stats"},
  };
  for (const auto& c : cases) {
    const Ran ran = run(c.args);
    EXPECT_EQ(ran.status, 2) << c.told;
    EXPECT_EQ(ran.err, "talvquiz: " + c.told + "\nTry 'talvquiz --help' for more information.\n");
    EXPECT_EQ(ran.out, "");
  }
  EXPECT_FALSE(fs::exists(own_parameters()));
}

}  // namespace
