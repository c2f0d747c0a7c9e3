// SPDX-License-Identifier: MIT
// The real talvquiz in plain mode, driven through pipes with no terminal at all: each run
// is a session leader of its own (setsid), so it has no controlling terminal to open, and
// its standard input, output and error are pipes held by the test. Then the fall-back to
// plain mode of a terminal that cannot address the cursor, in tmux.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/plain_run.h"
#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

using tmuxtest::trimmed;

// A finished run ends with these three lines, while a refused run prints them before its message.
// The tests compare them as an exact suffix, so a change of one character here fails many of them
// at once.
constexpr const char* kBanner =
    "Talvorine Quiz Version 2.1\nA verse quiz for the 80 x 25 screen\nFree to use and share\n";
// Printed once for each asking, before the choices. Output only grows during a run, so tests wait
// for its q-th occurrence to know that question q has been reached.
constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";
// Ends in a blank and no line feed, because the answer follows on the same line. Through pipes
// nothing echoes the input, yet the transcripts checked below hold the letter after this prompt,
// so the quiz writes it itself.
constexpr const char* kPrompt = "Make your choice: ";

using tmuxtest::PlainRun;

// Writes `bytes` unchanged as the verse file of a new scratch directory, so malformed records
// reach the quiz as they are. Returns the directory, which several tests also use to hold the
// practice state.
std::string dir_with_verses(const std::string& tag, const std::string& bytes) {
  const std::string dir = scratchtest::make_dir(tag);
  tmuxtest::write_file(dir + "/TALVO.TXT", bytes);
  return dir;
}

// The letter under which `answer` stands in the last four "X. ..." lines of `lines`.
char letter_of(const std::vector<std::string>& lines, const std::string& answer) {
  // The search runs backwards because the output holds all questions so far, and the same answer
  // may have stood under another letter earlier. In "C. Answer 2" the letter is at 0, the full
  // stop at 1 and the answer from 3 on. The size test keeps substr(3) within the line.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->size() >= 3 && (*it)[1] == '.' && (*it)[0] >= 'A' && (*it)[0] <= 'D' && it->substr(3) == answer)
      return (*it)[0];
  // 0 is not a letter, so callers assert that the result differs from 0 before they send it.
  return 0;
}

// The verse of the question shown last: the line after the last "n out of m".
int verse_shown(const std::vector<std::string>& lines, const std::string& count) {
  // The body sees i from size() - 1 down to 1, so lines[i - 1] exists and an empty list runs no
  // pass. The whole line must equal `count`: "1 right out of 4" and "Again: 1 out of 4" do not
  // match "1 out of 4".
  for (std::size_t i = lines.size(); i-- > 1;)
    if (lines[i - 1] == count) return tmuxtest::verse_number(lines[i]);
  // Callers assert that the result is at least 0 before they use it as an index or to build an
  // answer.
  return -1;
}

// ---------------------------------------------------------------------------------------
// Whole runs through pipes.

struct Missed {
  // Becomes the suffix of the test's name, for which GoogleTest takes only letters, digits and
  // underscores.
  const char* name;
  int wrong_question;  // 1 to 4, or 0 for none
  // The score as printed, with one decimal: 3 right of 4 is "75.0".
  const char* score;
  const char* grade;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const Missed& m, std::ostream* os) { *os << m.name; }

class PlainQuizRun : public testing::TestWithParam<Missed> {};

// The test reads every verse shown, finds its answer among the four printed and answers
// with its letter (or, for the question to miss, with another letter).
TEST_P(PlainQuizRun, AnsweredFromTheVerseFileEndsWithTheStatistics) {
  const Missed m = GetParam();
  PlainRun run(dir_with_verses("plain-run", tmuxtest::numbered_file(4)), {"--plain"});
  // Marks the verses already asked. With four verses and four questions, no repeat means that each
  // verse came up exactly once.
  std::vector<bool> asked(4, false);
  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    // The count q matters: waiting for just one occurrence would succeed at once from the second
    // question on, and the verse would be read from an output that may not hold the new question
    // yet.
    ASSERT_TRUE(run.wait_for(kPause, q)) << run.output();
    const int verse = verse_shown(tmuxtest::split_lines(run.output()), std::to_string(q) + " out of 4");
    // These two must be assertions that end the test, since `verse` indexes `asked` below.
    ASSERT_GE(verse, 0);
    ASSERT_LT(verse, 4);
    EXPECT_FALSE(asked[static_cast<std::size_t>(verse)]);
    asked[static_cast<std::size_t>(verse)] = true;
    run.send("\n");
    ASSERT_TRUE(run.wait_for(kPrompt, q));
    const char right = letter_of(tmuxtest::split_lines(run.output()), tmuxtest::numbered_answer(verse));
    ASSERT_NE(right, 0) << run.output();
    // The wrong letter is A, or B when A is right, so it is one of the four offered and is scored
    // as a mistake, not turned down as an invalid choice.
    const char letter = q == m.wrong_question ? (right == 'A' ? 'B' : 'A') : right;
    run.send(std::string(1, letter) + "\n");
    // Waiting for the feedback keeps the exchange in step: the next pass starts only once this
    // answer has been scored.
    ASSERT_TRUE(run.wait_for(" right out of " + std::to_string(q) + "\n"));
  }
  EXPECT_EQ(run.wait_exit(), 0);
  const int right = m.wrong_question == 0 ? 4 : 3;
  // The expected end in full. For the run that misses question 3 it begins "You answered 3
  // question(s) out of 4." and goes on with "This is a 75.0 score".
  const std::string end = "\nSTATISTICS\nYou answered " + std::to_string(right) + " question(s) out of 4.\nThis is a " +
                          m.score + " score\n" + m.grade + "\n\n" + kBanner;
  // Guards the subtraction below: both sizes are unsigned, so a shorter output would wrap round to
  // a huge position and substr would throw.
  ASSERT_GE(run.output().size(), end.size());
  EXPECT_EQ(run.output().substr(run.output().size() - end.size()), end);
  // The line with the correct answer belongs to missed questions, so it is expected 0 times in the
  // first run and once in the second.
  EXPECT_EQ(PlainRun::occurrences(run.output(), "Correct answer: "), 4 - right);
  EXPECT_EQ(run.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlainQuizRun,
    testing::Values(Missed{"all_right", 0, "100.0", "Great Job you know the talvorines very well."},
                    Missed{"third_missed", 3, "75.0", "You have a moderate understanding of the talvorines."}),
    [](const testing::TestParamInfo<Missed>& info) { return std::string(info.param.name); });

TEST(PlainQuizPipes, QAtOnceEndsWithTheBannerAndStatusZero) {
  PlainRun run(dir_with_verses("plain-q", tmuxtest::numbered_file(5)), {"--plain"});
  // The first line feed answers the pause and "Q" answers the prompt. Both are sent before the
  // quiz asks, as the pipe holds them until they are read.
  run.send("\nQ\n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(run.output().starts_with("TEST YOUR KNOWLEDGE OF THE TALVORINES\n\n1 out of 5\n")) << run.output();
  // The capital Q comes back as typed, straight after the prompt.
  EXPECT_TRUE(run.output().ends_with(std::string(kPrompt) + "Q\n\n" + kBanner)) << run.output();
  EXPECT_EQ(run.output().find("STATISTICS"), std::string::npos);
}

TEST(PlainQuizPipes, TheEndOfTheInputQuitsAsQ) {
  PlainRun run(dir_with_verses("plain-eof", tmuxtest::numbered_file(4)), {"--plain"});
  ASSERT_TRUE(run.wait_for(kPause));
  // Closing the writing end gives the quiz an end of file at the pause. The expected output
  // therefore goes from the pause to the banner, with no choices and no prompt between.
  run.close_input();
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(run.output().ends_with(std::string(kPause) + "\n\n" + kBanner)) << run.output();
}

// The options of the screen quiz work in plain mode too: two questions, the second missed
// and asked again by practice, practice's figures, then the review of the one missed.
TEST(PlainQuizPipes, TakesTheQuestionsReviewAndPracticeOptions) {
  const std::string dir = dir_with_verses("plain-options", tmuxtest::numbered_file(6));
  // The practice history goes under the scratch directory, so the run starts with none and leaves
  // the history of the user who runs the tests alone.
  PlainRun run(dir, {"--plain", "-n", "2", "--review", "--practice"}, {"XDG_STATE_HOME=" + dir + "/state"});
  int missed = -1;
  std::string given;
  for (int q = 1; q <= 2; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    ASSERT_TRUE(run.wait_for(kPause, q)) << run.output();
    const int verse = verse_shown(tmuxtest::split_lines(run.output()), std::to_string(q) + " out of 2");
    ASSERT_GE(verse, 0);
    run.send("\n");
    ASSERT_TRUE(run.wait_for(kPrompt, q));
    const char right = letter_of(tmuxtest::split_lines(run.output()), tmuxtest::numbered_answer(verse));
    ASSERT_NE(right, 0) << run.output();
    const char letter = q == 2 ? (right == 'A' ? 'B' : 'A') : right;
    if (q == 2) {
      missed = verse;
      // There is no break, so the last match wins. The output still holds the choices of question
      // 1, and the line wanted is the one printed latest.
      for (const std::string& line : tmuxtest::split_lines(run.output()))
        if (line.size() > 3 && line[0] == letter && line[1] == '.') given = line;
    }
    run.send(std::string(1, letter) + "\n");
    ASSERT_TRUE(run.wait_for(" right out of " + std::to_string(q) + "\n"));
    if (q == 2) {
      ASSERT_TRUE(run.wait_for("\nAgain: 2 out of 2\n")) << run.output();
      // The letter found for the first asking is sent again without reading the choices anew, so
      // this step depends on the repeat keeping each answer under its letter.
      run.send("\n" + std::string(1, right) + "\n");
    }
  }
  EXPECT_EQ(run.wait_exit(), 0);
  const std::string& out = run.output();
  // The repeat answered right does not mend the score: it stays 1 of 2, or 50.0. Nor does it count
  // as another review, since three answers were given and the figure is 2.
  EXPECT_NE(out.find("You answered 1 question(s) out of 2.\nThis is a 50.0 score\n"
                     "You have a moderate understanding of the talvorines.\nReviewed today: 2\n"
                     "Due tomorrow: 1, in the next 7 days: 2\n"),
            std::string::npos)
      << out;
  // The searches below start from this position, so they cannot match text printed while the
  // questions were asked.
  const std::size_t review = out.find("REVIEW OF THE QUESTIONS YOU MISSED\n\nMissed 1 of 1: question 2 of 2\n");
  ASSERT_NE(review, std::string::npos) << out;
  EXPECT_NE(out.find("Your answer:  " + given + "\n", review), std::string::npos) << out;
  const std::size_t right = out.find("Right answer: ", review);
  ASSERT_NE(right, std::string::npos) << out;
  // "Right answer: " is 14 characters long, so right + 15 skips the label and the letter after it.
  // What is compared starts at the full stop, and the letter itself is left unchecked.
  EXPECT_EQ(out.substr(right + 15, out.find('\n', right) - right - 15), ". " + tmuxtest::numbered_answer(missed));
  EXPECT_EQ(run.error_output(), "");
  std::vector<std::string> states;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/state/talvorine"))
    states.push_back(e.path().filename().string());
  // A directory iterator gives its entries in no set order, and the checks below go by position.
  std::sort(states.begin(), states.end());
  ASSERT_EQ(states.size(), 2u) << "this machine's reviews and its id";
  EXPECT_EQ(states[0], "machine-id");
  EXPECT_TRUE(states[1].ends_with(".reviews")) << states[1];
}

// In the C locale the accented letters of the code page are written as the screen quiz
// shows them there, without their accents: "Cafe creme" for "Café crème".
TEST(PlainQuizPipes, TheCLocaleFoldsAccentedLettersAsTheScreenDoes) {
  // 0x82 and 0x8A are é and è in code page 437. A hex escape takes as many hex digits as follow,
  // so it matters that a blank and an "m", neither of them a hex digit, come next.
  std::string bytes = tmuxtest::record({"Caf\x82 cr\x8Ame", "au lait"}, "Caf\x82 cr\x8Ame");
  // Three more records make four, the fewest the quiz accepts. With just four answers in the file
  // each question must offer all of them, so the accented one appears whichever verse is drawn.
  for (int i = 1; i <= 3; ++i) bytes += tmuxtest::numbered_record(i);
  PlainRun run(dir_with_verses("plain-c-locale", bytes), {"--plain"}, {"LC_ALL=C"});
  run.send("\n");
  ASSERT_TRUE(run.wait_for(kPrompt)) << run.output();
  run.send("q\n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(run.output().find(". Cafe creme"), std::string::npos) << run.output();
  // A question mark is what the C locale shows for a character it cannot express, so none may
  // stand where an accent was to be folded away.
  EXPECT_EQ(run.output().find('?'), std::string::npos) << run.output();
  for (const char c : run.output()) EXPECT_LT(static_cast<unsigned char>(c), 128u) << run.output();
}

// Long options may be abbreviated to any beginning that is theirs alone.
TEST(PlainQuizPipes, TakesAbbreviatedLongOptions) {
  // The file has six verses, so the "1 out of 3" expected below shows that the shortened option
  // was recognised and that its value was read too.
  PlainRun run(dir_with_verses("plain-abbreviated", tmuxtest::numbered_file(6)), {"--quest=3", "--pla"});
  run.send("\nq\n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_TRUE(run.output().starts_with("TEST YOUR KNOWLEDGE OF THE TALVORINES\n\n1 out of 3\n")) << run.output();
  EXPECT_EQ(run.error_output(), "");
}

TEST(PlainQuizPipes, WorksInTheDirectoryOfDashC) {
  const std::string dir = dir_with_verses("plain-c", tmuxtest::numbered_file(4));
  // The run starts in "/", so the four questions counted below can come only from the file in the
  // directory given with -C.
  PlainRun run("/", {"-C", dir, "--plain"});
  run.send("\nq\n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(run.output().find("1 out of 4\nVerse "), std::string::npos) << run.output();
}

// The screen version's messages and statuses: the refusal under the banner.
struct Refusal {
  const char* name;
  // When false, no verse file is written and `records` goes unused.
  bool has_file;
  int records;
  const char* message;
  // A missing file is a failure with status 1, while a file with too few records is refused with
  // status 0.
  int status;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class PlainQuizRefuses : public testing::TestWithParam<Refusal> {};

TEST_P(PlainQuizRefuses, WithTheScreenQuizsMessageAndStatus) {
  const Refusal r = GetParam();
  // The quiz also looks for a sample in the installed data directory. With one there it would run
  // instead of refusing, so the case without a file cannot be tried on such a machine.
  if (!r.has_file && std::filesystem::exists(std::string(TALV_INSTALLED_DATA_DIR) + "/TALVO.TXT"))
    GTEST_SKIP() << "a sample verse file is installed in " << TALV_INSTALLED_DATA_DIR;
  const std::string dir = r.has_file ? dir_with_verses("plain-few", tmuxtest::numbered_file(r.records))
                                     : scratchtest::make_dir("plain-none");
  // Without a verse file the quiz would run on the sample beside the program: a copy of it
  // that has none beside it stands for a quiz without a sample.
  PlainRun run(dir, {"--plain"}, {}, r.has_file ? TALVQUIZ_PATH : tmuxtest::copy_without_data(TALVQUIZ_PATH));
  EXPECT_EQ(run.wait_exit(), r.status);
  // Here the banner comes first and the message under it, the reverse of a finished run, where the
  // banner closes the output.
  EXPECT_EQ(run.output(), std::string(kBanner) + "\n" + r.message + "\n");
  if (r.has_file) {
    EXPECT_EQ(run.error_output(), "");
  } else {
    // rfind with position 0 tries just the start of the text, so a result of 0 means "begins
    // with". The path is compared in canonical form, with any symbolic links of the scratch
    // directory resolved.
    EXPECT_EQ(
        run.error_output().rfind("talvquiz: TALVO.TXT was looked for in " + std::filesystem::canonical(dir).string() +
                                     "; make one there with talvedit, or from the sample verses with: talvconv",
                                 0),
        0u)
        << run.error_output();
    EXPECT_EQ(std::count(run.error_output().begin(), run.error_output().end(), '\n'), 1) << "one line";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlainQuizRefuses,
    testing::Values(Refusal{"no_file", false, 0, "Can't open file TALVO.TXT", 1},
                    Refusal{"empty_file", true, 0, "You must have at least 4 records in TALVO.TXT", 0},
                    Refusal{"three_records", true, 3, "You must have at least 4 records in TALVO.TXT", 0}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Ten verses and ten blank records (all NUL, as a crash can leave them) between them: the
// quiz asks only the ten, offers no blank choice, and says in one line that it left the
// blank ones out; three verses among them are refused as too few, with the same line.
TEST(PlainQuizPipes, BlankRecordsAreLeftOutAndSaidSo) {
  // One record is 320 bytes, 300 of verse and 20 of answer, as hostile_records() also builds it.
  // The count constructor is needed because a string literal would end at its first NUL.
  const std::string blank(320, '\0');
  for (const int verses : {10, 3}) {
    SCOPED_TRACE(std::to_string(verses) + " verses");
    std::string file;
    // Each verse has a blank record before it. Ten verses make 20 records and leave nothing for
    // the next loop. Three verses make six, and that loop adds seven more blanks, so the file has
    // ten blank ones either way.
    for (int i = 0; i < verses; ++i) file += blank + tmuxtest::numbered_record(i);
    for (int i = verses; i < 10; ++i) file += blank;
    PlainRun run(dir_with_verses("plain-blank", file), {"--plain"});
    std::string answers;
    for (int q = 0; q < verses; ++q) answers += "\nA\n";
    run.send(answers);
    // With the input closed, a quiz that asked more than `verses` questions would read the end of
    // file and quit, not wait for an answer that never comes.
    run.close_input();
    EXPECT_EQ(run.wait_exit(), 0);
    const std::vector<std::string> lines = tmuxtest::split_lines(run.output());
    if (verses == 10) {
      EXPECT_NE(run.output().find("\n1 out of 10\n"), std::string::npos) << run.output();
      // Quitting skips the statistics, so this text shows that the run got through all of its
      // questions.
      EXPECT_NE(run.output().find("You answered "), std::string::npos) << "every question was asked";
      int choices = 0;
      for (const std::string& line : lines) {
        if (line.size() < 2 || line[1] != '.' || line[0] < 'A' || line[0] > 'D') continue;
        ++choices;
        EXPECT_NE(trimmed(line.substr(2)), "") << "a blank choice: " << line;
      }
      // Ten questions with four choices each. The count also keeps the loop above from passing
      // because it found no choice line to check.
      EXPECT_EQ(choices, 40);
    } else {
      EXPECT_NE(run.output().find("You must have at least 4 records in TALVO.TXT"), std::string::npos)
          << run.output();
    }
    // The number is 10 in both runs, since the refusal for too few verses reports the blank
    // records just as a whole quiz does.
    EXPECT_EQ(run.error_output(), "talvquiz: left out 10 blank records of TALVO.TXT (no verse and no answer)\n");
  }
}

TEST(PlainQuizPipes, AnEmptyDirectoryRunsOnTheSampleAndSaysSoInOneLine) {
  const std::string dir = scratchtest::make_dir("plain-sample");
  PlainRun run(dir, {"--plain"});
  run.send("\nq\n");
  EXPECT_EQ(run.wait_exit(), 0);
  // The sample holds 20 verses or more, and the test made from it is 20 questions long.
  EXPECT_NE(run.output().find("\n1 out of 20\n"), std::string::npos) << run.output();
  EXPECT_EQ(run.error_output().rfind("talvquiz: no TALVO.TXT in " + std::filesystem::canonical(dir).string() +
                                         ", so the quiz used the sample verses ",
                                     0),
            0u)
      << run.error_output();
  // The directory of the sample depends on where the program stands, so the message is checked
  // around it: the start above, the end here.
  EXPECT_NE(run.error_output().find("/TALVO.TXT (read only); make one there with talvedit"), std::string::npos)
      << run.error_output();
  EXPECT_EQ(std::count(run.error_output().begin(), run.error_output().end(), '\n'), 1) << "one line";
}

// Output that cannot be written is a failure, not a quiz that ran.
TEST(PlainQuizPipes, AnOutputThatCannotBeWrittenEndsWithStatusOne) {
  const std::string dir = dir_with_verses("plain-full", tmuxtest::numbered_file(4));
  // Writing to /dev/full fails as on a full disk. The shell passes the two backslash sequences on
  // to printf, which turns them into line feeds. The pipeline's status is that of its last
  // command, which is how the quiz's own status reaches std::system.
  const std::string command = "cd " + tmuxtest::shell_quote(dir) + " && printf '\\nq\\n' | setsid " + TALVQUIZ_PATH +
                              " --plain >/dev/full 2>stderr.txt";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, not an exit code, so WEXITSTATUS has a meaning only after
  // this check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(tmuxtest::read_file(dir + "/stderr.txt"), "talvquiz: cannot write the quiz to standard output\n");
}

// Without --plain and without a terminal the quiz still refuses as before.
TEST(PlainQuizPipes, WithoutPlainAndWithoutATerminalTheQuizRefuses) {
  // TERM=dumb would start plain mode on a real terminal, but here there is none at all. The
  // variable alone must not bring on the fall-back, and the refusal has status 2.
  PlainRun run(dir_with_verses("plain-not", tmuxtest::numbered_file(4)), {}, {"TERM=dumb"});
  EXPECT_EQ(run.wait_exit(), 2);
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.error_output(),
            "talvquiz: there is no terminal to run in (no controlling terminal, and neither standard input nor "
            "standard output is a terminal); talvquiz --plain runs without one\n");
}

// ---------------------------------------------------------------------------------------
// The options of the screen quiz in plain mode.

// What a run answered with `letter` throughout shows: for each question the verse asked
// and whether the letter was its answer's. The test finds the right letter from the
// verse file's own answers.
struct Asked {
  int verse;
  // 0 when the answer was not found among the choices, as when a killed run stopped before
  // printing them.
  char right;
};

// Rebuilds the questions from a whole transcript. A heading counts only if its number is the next
// one due, which is asked.size() + 1, so practice's "Again: ..." lines are passed over and the
// entries stand in the order asked.
std::vector<Asked> questions_asked(const std::string& output, int q_limit) {
  const std::vector<std::string> lines = tmuxtest::split_lines(output);
  std::vector<Asked> asked;
  // Written as i + 1 < size() because lines[i + 1] is read below, and because size() - 1 would
  // wrap round on an empty list.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != std::to_string(asked.size() + 1) + " out of " + std::to_string(q_limit)) continue;
    const int verse = tmuxtest::verse_number(lines[i + 1]);
    const std::string right = tmuxtest::numbered_answer(verse);
    char letter = 0;
    // The choices are sought in the 16 lines from the heading on. That is enough to reach all
    // four, and the bound keeps the search from wandering far into later questions, where the same
    // answer can stand under another letter.
    for (std::size_t k = i; k < lines.size() && k < i + 16 && letter == 0; ++k)
      if (lines[k].size() > 3 && lines[k].substr(3) == right && lines[k][1] == '.') letter = lines[k][0];
    // The question is recorded even without a letter, so the length of the result remains the
    // number of questions asked.
    asked.push_back({verse, letter});
  }
  return asked;
}

// Builds input that can be sent in one go: an empty line for the pause, then the letter. For 'B'
// and 2 that is "\nB\n\nB\n".
std::string answering(char letter, int questions) {
  std::string input;
  for (int q = 0; q < questions; ++q) input += "\n" + std::string(1, letter) + "\n";
  return input;
}

TEST(PlainQuizOptions, QuestionsSetsTheLengthOfTheTest) {
  PlainRun run(dir_with_verses("plain-n", tmuxtest::numbered_file(6)), {"--plain", "-n", "2"});
  run.send(answering('B', 2));
  EXPECT_EQ(run.wait_exit(), 0);
  // The size alone would not show a third question, since questions_asked() matches headings that
  // end in "out of 2". The search for "3 out of" below covers that.
  EXPECT_EQ(questions_asked(run.output(), 2).size(), 2u) << run.output();
  EXPECT_EQ(run.output().find("3 out of"), std::string::npos);
  EXPECT_NE(run.output().find(" question(s) out of 2.\n"), std::string::npos);
}

TEST(PlainQuizOptions, AllDrawsFromTheWholeFile) {
  PlainRun run(dir_with_verses("plain-all", tmuxtest::numbered_file(4)), {"--all", "--plain"});
  run.send(answering('C', 4));
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(questions_asked(run.output(), 4).size(), 4u) << run.output();
  EXPECT_NE(run.output().find("STATISTICS"), std::string::npos);
}

// The question modes through pipes, with --all: typed answers read from standard input (in
// the C locale, its bytes), the next line and the verse of an answer among four lines.
TEST(PlainQuizOptions, TheQuestionModesAskTheirQuestions) {
  const std::string dir = dir_with_verses("plain-modes", tmuxtest::numbered_file(5));
  {
    PlainRun run(dir, {"--plain", "--type", "--all", "-n", "2"}, {"LC_ALL=C"});
    for (int q = 1; q <= 2; ++q) {
      ASSERT_TRUE(run.wait_for(kPause, q));
      const std::string& out = run.output();
      // rfind takes the latest heading. The verse number is then read from the text that follows
      // its line feed.
      const std::size_t count = out.rfind(std::to_string(q) + " out of 2\n");
      ASSERT_NE(count, std::string::npos);
      const int verse = tmuxtest::verse_number(out.substr(out.find('\n', count) + 1));
      ASSERT_GE(verse, 0);
      // The typed answer is bent on purpose: a blank in front, a full stop behind and, through
      // typed[1], a small first letter. Both must still count as right, which the "2 right out of
      // 2" below checks.
      std::string typed = " " + tmuxtest::numbered_answer(verse) + ".";
      typed[1] = 'a';
      run.send("\n" + typed + "\n");
    }
    EXPECT_EQ(run.wait_exit(), 0);
    // The feedback shows the typed answer without the leading blank but with the small "a" as
    // typed.
    EXPECT_EQ(PlainRun::occurrences(run.output(), "Your answer:  answer "), 2) << run.output();
    EXPECT_NE(run.output().find("\n2 right out of 2\n"), std::string::npos) << run.output();
  }
  for (const char* mode : {"--lines", "--reverse"}) {
    SCOPED_TRACE(mode);
    PlainRun run(dir, {"--plain", mode, "--all", "-n", "3"});
    run.send(answering('A', 3));
    EXPECT_EQ(run.wait_exit(), 0);
    // Each expected text runs on into "\nA. ", so the choices must follow directly under the
    // question of that mode.
    EXPECT_EQ(PlainRun::occurrences(run.output(), std::string(mode) == "--lines" ? "\nWhich line comes next?\nA. "
                                                                                 : "\nWhich verse is it?\nA. "),
              3)
        << run.output();
    EXPECT_NE(run.output().find(" question(s) out of 3.\n"), std::string::npos);
  }
  // The modes exclude one another. This is an error of usage with status 2, told before any
  // question, so no input is sent.
  PlainRun both(dir, {"--plain", "--lines", "--reverse"});
  EXPECT_EQ(both.wait_exit(), 2);
  EXPECT_EQ(both.error_output(),
            "talvquiz: only one of --type, --lines, --reverse and --recite can be given\n"
            "Try 'talvquiz --help' for more information.\n");
}

// The recitals of the screen's test as lines: each verse recited right from the verse file
// under its answer, the last with a word typed wrong and one left out, the marks written in,
// the words of the run under the statistics and the review of the one below the bar.
TEST(PlainQuizOptions, ReciteMarksEachWordInText) {
  PlainRun run(dir_with_verses("plain-recite", tmuxtest::recite_file()), {"--plain", "--recite", "--review"});
  const std::vector<tmuxtest::ReciteVerse>& verses = tmuxtest::recite_verses();
  int slipped = -1;
  int words = 0;
  for (int q = 1; q <= 4; ++q) {
    SCOPED_TRACE("question " + std::to_string(q));
    // The hint is part of the text waited for, so the match is the pause directly after "(Q to
    // quit)".
    ASSERT_TRUE(run.wait_for("(Q to quit)\n" + std::string(kPause), q));
    const std::vector<std::string> lines = tmuxtest::split_lines(run.output());
    // The reverse iterators find the latest heading. On them heading - 1 is the line after it in
    // the text, which is the verse's answer. That line exists because the pause waited for above
    // is printed after the heading.
    const auto heading = std::find(lines.rbegin(), lines.rend(), std::to_string(q) + " out of 4");
    ASSERT_NE(heading, lines.rend());
    const auto verse = std::find_if(verses.begin(), verses.end(),
                                    [&](const tmuxtest::ReciteVerse& v) { return v.answer == *(heading - 1); });
    ASSERT_NE(verse, verses.end()) << "no answer heads the question: " << *(heading - 1);
    words += tmuxtest::word_count(*verse);
    std::vector<std::string> recited = verse->lines;
    // The slips come in the last question, so the first three are counted as right and the final
    // score is known to be 3 of 4.
    if (q == 4) {
      slipped = static_cast<int>(verse - verses.begin());
      recited = tmuxtest::recited_with_two_slips(*verse);
    }
    // The first line feed passes the pause. An extra empty line after the verse, added when this
    // is sent, ends the recital.
    std::string input = "\n";
    for (const std::string& line : recited) input += line + "\n";
    // The output's size before the recital. The search below starts there, so it sees only the
    // feedback to this one.
    const std::size_t before = run.output().size();
    run.send(input + "\n");
    // A recital with two slips counts as a wrong answer, so the number right stays at 3 after
    // question 4.
    const std::string count = std::to_string(q == 4 ? 3 : q) + " right out of " + std::to_string(q) + "\n";
    ASSERT_TRUE(run.wait_for("\n" + count));
    const std::string n = std::to_string(tmuxtest::word_count(*verse));
    if (q < 4) {
      // A recital without a slip is shown back unmarked, line for line, with "n of n words, 100 %"
      // under it.
      std::string marked;
      for (const std::string& line : verse->lines) marked += line + "\n";
      EXPECT_NE(run.output().find(marked + n + " of " + n + " words, 100 %\n" + count, before), std::string::npos)
          << run.output().substr(before);
    }
  }
  EXPECT_EQ(run.wait_exit(), 0);
  const tmuxtest::ReciteVerse& v = verses[static_cast<std::size_t>(slipped)];
  // Takes the first line apart to rebuild the expected marks. With a line such as "Rise now,
  // friend" the first word is "Rise", the second runs from 5 to 8 and is "now", and the result is
  // "Rise [wrong: now → Zebra], friend". The comma ends the word and stays outside the mark.
  const std::string first = v.lines[0].substr(0, v.lines[0].find(' '));
  const std::size_t second = v.lines[0].find(' ') + 1;
  const std::size_t second_end = v.lines[0].find_first_of(" ,", second);
  const std::string wrong = v.lines[0].substr(second, second_end - second);
  // The word left out is the first of the second line. Its mark takes the word's place, and the
  // rest of the line follows with its blank.
  const std::string missing = v.lines[1].substr(0, v.lines[1].find(' '));
  // The three bytes are the arrow U+2192 in UTF-8. The blank after them ends the last hex escape.
  const std::string marked = first + " [wrong: " + wrong + " \xe2\x86\x92 Zebra]" + v.lines[0].substr(second_end) +
                             "\n[missing: " + missing + "]" + v.lines[1].substr(missing.size()) + "\n";
  const int n = tmuxtest::word_count(v);
  // The wrong word and the missing one both count against the share, and the division drops the
  // fraction: with 12 words it would be "10 of 12 words, 83 %".
  const std::string share =
      std::to_string(n - 2) + " of " + std::to_string(n) + " words, " + std::to_string(100 * (n - 2) / n) + " %\n";
  EXPECT_NE(run.output().find(marked + share + "3 right out of 4\n"), std::string::npos) << run.output();
  EXPECT_NE(run.output().find("You answered 3 question(s) out of 4.\nThis is a 75.0 score\n"), std::string::npos);
  // `words` adds up all four recitals, so the total lacks just the two slips of the last one.
  EXPECT_NE(run.output().find("\nAll recitals: " + std::to_string(words - 2) + " of " + std::to_string(words) +
                              " words, " + std::to_string(100 * (words - 2) / words) + " %\n"),
            std::string::npos)
      << run.output();
  const std::vector<std::string> typed = tmuxtest::recited_with_two_slips(v);
  // The review repeats the marked verse, then gives the recital as it was typed, then the share
  // and the two words in the order of the verse.
  EXPECT_NE(
      run.output().find("Missed 1 of 1: question 4 of 4\n" + v.answer + "\n" + marked + "Your recital:\n" + typed[0] +
                        "\n" + typed[1] + "\n" + share + "Words to work on: " + wrong + ", " + missing + "\n"),
      std::string::npos)
      << run.output();
}

// The review lists every question answered wrong, in the order asked, after the statistics.
TEST(PlainQuizOptions, ReviewListsTheMissedQuestionsAsLines) {
  PlainRun run(dir_with_verses("plain-review", tmuxtest::numbered_file(4)), {"--plain", "--review"});
  // The same letter goes to all questions, and the order of the choices varies from run to run, so
  // which ones are missed is worked out from the transcript afterwards.
  run.send(answering('A', 4));
  EXPECT_EQ(run.wait_exit(), 0);
  const std::vector<Asked> asked = questions_asked(run.output(), 4);
  ASSERT_EQ(asked.size(), 4u) << run.output();
  std::vector<int> missed;
  // Kept as indexes from 0. The headings below add 1.
  for (int q = 0; q < 4; ++q)
    if (asked[static_cast<std::size_t>(q)].right != 'A') missed.push_back(q);
  const std::size_t review = run.output().find("\n\nREVIEW OF THE QUESTIONS YOU MISSED\n");
  // The right answer can happen to stand under A in all four questions. The quiz then says that
  // there is nothing to review, and the test checks that instead.
  if (missed.empty()) {
    EXPECT_EQ(review, std::string::npos);
    EXPECT_NE(run.output().find("\n\nNo question was missed: there is nothing to review.\n\n"), std::string::npos);
    return;
  }
  ASSERT_NE(review, std::string::npos) << run.output();
  EXPECT_GT(review, run.output().find("STATISTICS"));
  const std::vector<std::string> lines = tmuxtest::split_lines(run.output().substr(review));
  // Not reset between the missed questions, so each heading must come after the one before it.
  // This is what checks the order. With questions 2 and 4 missed, the second heading is "Missed 2
  // of 2: question 4 of 4".
  std::size_t at = 0;
  for (std::size_t m = 0; m < missed.size(); ++m) {
    const Asked& a = asked[static_cast<std::size_t>(missed[m])];
    const std::string heading = "Missed " + std::to_string(m + 1) + " of " + std::to_string(missed.size()) +
                                ": question " + std::to_string(missed[m] + 1) + " of 4";
    while (at < lines.size() && lines[at] != heading) ++at;
    ASSERT_LT(at, lines.size()) << heading << "\n" << run.output();
    EXPECT_EQ(tmuxtest::verse_number(lines[at + 1]), a.verse);
    // The first such line after the heading belongs to this question, and the right answer is
    // expected on the line directly after it.
    const auto given = std::find_if(lines.begin() + static_cast<long>(at), lines.end(),
                                    [](const std::string& l) { return l.starts_with("Your answer:  "); });
    ASSERT_NE(given, lines.end());
    EXPECT_TRUE(given->starts_with("Your answer:  A. Answer ")) << *given;
    EXPECT_EQ(*(given + 1), "Right answer: " + std::string(1, a.right) + ". " + tmuxtest::numbered_answer(a.verse));
  }
  EXPECT_TRUE(run.output().ends_with(std::string("\n\n") + kBanner));
}

// Practice in a question mode on a file of which the mode can ask only some verses: run
// after run (the first with the new verses, the others ahead of their days) it asks those
// alone, while the others stay counted among the file's verses.
TEST(PlainQuizOptions, PracticeInAModeAsksOnlyTheVersesTheModeCanAsk) {
  constexpr int kAskable = 4;
  constexpr int kOthers = 8;
  const struct {
    const char* option;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    std::string (*other)(int i);  // a verse the mode cannot ask
  } modes[] = {
      {"--lines", [](int i) { return tmuxtest::record({"Verse " + std::to_string(i) + " of one line"}, "Alone"); }},
      {"--reverse",
       [](int i) {
         return tmuxtest::record({"Verse " + std::to_string(i) + " without an answer", "and more"}, "");
       }},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.option);
    std::string bytes = tmuxtest::numbered_file(kAskable);
    // The other verses are numbered on from 4 to 11, so a number shown below tells which kind was
    // asked.
    for (int i = kAskable; i < kAskable + kOthers; ++i) bytes += m.other(i);
    const std::string dir = dir_with_verses("plain-practice-mode", bytes);
    // The three runs share this state directory, so each later one finds the history of those
    // before it.
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + dir + "/state"};
    for (int run_number = 1; run_number <= 3; ++run_number) {
      SCOPED_TRACE("run " + std::to_string(run_number));
      std::vector<std::string> args = {"--plain", "--practice", m.option};
      // Without this option the later runs would find verses that are not due yet, as all runs
      // happen one after the other.
      if (run_number > 1) args.push_back("--ahead");
      PlainRun run(dir, args, env);
      // A verse answered wrong is asked twice more, so four verses need at most 12 answers. Input
      // left over goes unread.
      run.send(answering('A', 3 * kAskable));
      ASSERT_EQ(run.wait_exit(), 0) << run.output();
      EXPECT_EQ(run.error_output(), "");
      const std::vector<std::string> lines = tmuxtest::split_lines(run.output());
      int asked = 0;
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != std::to_string(asked + 1) + " out of " + std::to_string(kAskable)) continue;
        ++asked;
        int verse = -1;
        // With --lines the question shows the verse, whose first line begins "Verse". With
        // --reverse it shows the answer, which begins "Answer". A line of any other form gives -1
        // and fails the check below.
        if (std::sscanf(lines[i + 1].c_str(), std::string(m.option) == "--lines" ? "Verse %d" : "Answer %d", &verse) !=
            1)
          verse = -1;
        EXPECT_TRUE(verse >= 0 && verse < kAskable) << "asked: " << lines[i + 1];
      }
      EXPECT_EQ(asked, kAskable) << run.output();
      // The first run reports 0 of 12 verses and the later ones 4 of 12. Having been asked is
      // enough to count, whatever the answers were, and the eight others stay in the total.
      const std::string learned = "; " + std::to_string(run_number == 1 ? 0 : kAskable) + " of " +
                                  std::to_string(kAskable + kOthers) + " verses learned\n";
      EXPECT_NE(run.output().find(learned), std::string::npos) << "every verse of the file is counted: " << run.output();
    }
  }
}

// A practice run killed at a spread of points, each as it saves an answer, and at its end:
// the history reads back at the next run with every answer whose feedback was shown (and
// at most the one being saved besides).
TEST(PlainQuizOptions, PracticeKilledAtAnyPointKeepsEveryAnswerShown) {
  constexpr int kQuestions = 12;
  for (const int shown : {0, 1, 3, 7, kQuestions - 1, kQuestions}) {
    SCOPED_TRACE("killed after " + std::to_string(shown) + " answers were shown");
    const std::string dir = dir_with_verses("plain-killed", tmuxtest::numbered_file(2 * kQuestions));
    const std::vector<std::string> env = {"XDG_STATE_HOME=" + dir + "/state"};
    std::vector<Asked> asked;
    {
      PlainRun run(dir, {"--plain", "--practice", "--new=12", "-n", std::to_string(kQuestions)}, env);
      for (int q = 1; q <= shown; ++q) {
        run.send(answering('D', 1));
        // An answer counts as shown only once its feedback has been read, so `shown` is exact at
        // the time of the kill.
        ASSERT_TRUE(run.wait_for(" right out of ", q)) << run.output();
      }
      // The next answer is being saved, or the run ends (after the wrong ones asked again).
      if (shown < kQuestions) {
        // This answer is sent without waiting for its feedback, so the kill can land before,
        // during or after its save.
        run.send(answering('D', 1));
      } else {
        // Each of the 12 questions can come up twice more if it was answered wrong, so 24 further
        // answers are enough. The banner then marks the end of the run.
        run.send(answering('D', 2 * kQuestions));
        ASSERT_TRUE(run.wait_for(kBanner)) << run.output();
      }
      run.kill();
      asked = questions_asked(run.output(), kQuestions);
    }
    int right_shown = 0;
    for (int q = 0; q < shown; ++q) right_shown += asked[static_cast<std::size_t>(q)].right == 'D' ? 1 : 0;
    // The most right answers the history may hold: those shown, and one more if the question in
    // flight had been printed and D was its answer. The size is checked first because the kill may
    // have come before that question was written.
    const int right_next = right_shown + (shown < kQuestions && asked.size() > static_cast<std::size_t>(shown) &&
                                                  asked[static_cast<std::size_t>(shown)].right == 'D'
                                              ? 1
                                              : 0);

    // A second run on the same history must read it without a complaint. It quits at its first
    // question, so it adds no answer to the file counted below.
    PlainRun next(dir, {"--plain", "--practice", "-n", "1"}, env);
    next.send("\nQ\n");
    ASSERT_EQ(next.wait_exit(), 0);
    EXPECT_EQ(next.error_output(), "") << "the reviews always read";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir + "/state/talvorine"))
      if (e.path().string().ends_with(".reviews")) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u) << "this machine's file";
    int right = 0;
    int wrong = 0;
    for (const std::string& line : tmuxtest::split_lines(tmuxtest::read_file(files[0]))) {
      std::istringstream words(line);
      std::vector<std::string> fields;
      for (std::string word; words >> word;) fields.push_back(word);
      // Lines with fewer than four fields are not reviews and are passed over. In the others the
      // third field tells how the answer went, "3" for right and "1" for wrong.
      if (fields.size() < 4) continue;
      right += fields[2] == "3" ? 1 : 0;
      wrong += fields[2] == "1" ? 1 : 0;
    }
    // After a full run the repeats may have been recorded too, so only the lower bounds can be
    // checked.
    if (shown == kQuestions) {
      EXPECT_GE(right, right_shown);
      EXPECT_GE(right + wrong, kQuestions);
      continue;
    }
    // With three answers shown, two of them right, and D also right for the fourth, the file must
    // hold two or three right answers and three or four in all.
    EXPECT_GE(right, right_shown);
    EXPECT_LE(right, right_next);
    EXPECT_GE(right + wrong, shown);
    EXPECT_LE(right + wrong, shown + 1);
  }
}

// Practice under a file-size limit (ulimit -f 0) that nothing can be saved within: the
// quiz goes on to its end, and the failed save is told in one line, with no temporary file
// left behind.
TEST(PlainQuizOptions, PracticePastTheFileSizeLimitIsToldAndTheQuizEnds) {
  const std::string dir = dir_with_verses("plain-fsize", tmuxtest::numbered_file(6));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit becomes 0. The hard limit is kept, since an ordinary process could not
  // raise it again afterwards.
  const struct rlimit none = {0, saved.rlim_max};
  // The limit is set just before the run starts, so that the quiz inherits it, and lifted in the
  // test directly after. The verse file must already be written by then. The limit concerns files
  // and not pipes, so the quiz's output still gets through.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  PlainRun run(dir, {"--plain", "--practice", "-n", "2"}, {"XDG_STATE_HOME=" + dir + "/state"});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  run.send(answering('D', 2));
  // A question answered wrong would be asked again. It then meets the end of the input, and the
  // run still ends with the banner.
  run.close_input();
  ASSERT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_TRUE(run.output().ends_with(std::string("\n\n") + kBanner)) << run.output();
  const std::string states = dir + "/state/talvorine";
  // The machine's id is the first thing to be saved, so it is the file named. A write past the
  // limit also raises SIGXFSZ, which ends a process by default, so getting as far as this message
  // shows that the quiz withstands the signal.
  EXPECT_EQ(run.error_output(), "talvquiz: cannot save the machine's id " + states + "/machine-id (" +
                                    std::strerror(EFBIG) + "); this run's practice is not saved\n");
  EXPECT_TRUE(std::filesystem::is_empty(states));
}

TEST(PlainQuizOptions, QuittingSkipsTheStatisticsAndTheReview) {
  PlainRun run(dir_with_verses("plain-review-q", tmuxtest::numbered_file(4)), {"--plain", "--review"});
  // One question is answered with B. The next is quit at its prompt, after its pause has been
  // passed.
  run.send("\nB\n\nq\n");
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_EQ(run.output().find("STATISTICS"), std::string::npos);
  EXPECT_EQ(run.output().find("REVIEW"), std::string::npos);
  EXPECT_EQ(run.output().find("nothing to review"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Only printable bytes and line feeds, whatever the verse file holds.

// Records whose verses and answers hold every control byte and every byte from 128 to 255.
std::string hostile_records() {
  std::string bytes;
  for (int i = 0; i < 8; ++i) {
    std::string text(300, ' ');
    // 300 bytes counted modulo 256 take in each byte value at least once. The heading written over
    // the first nine loses nothing: in record 0 it covers the values 0 to 8, which come again at
    // positions 256 to 264.
    for (int k = 0; k < 300; ++k) text[static_cast<std::size_t>(k)] = static_cast<char>((i * 300 + k) % 256);
    text.replace(0, 9, "Verse 0" + std::to_string(i) + " ");
    std::string answer(20, '\0');
    // Each answer starts 32 values after the one before, at 0, 32 and so on up to 224, so all
    // eight are different.
    for (int k = 0; k < 19; ++k) answer[static_cast<std::size_t>(k)] = static_cast<char>((i * 32 + k) % 256);
    // In the odd records the field is full to its last byte, so a reader has to stop at the width
    // of the field. That last byte is ESC, which must not reach the output either.
    if (i % 2 == 1) answer[19] = '\x1b';  // a field without its NUL
    bytes += text + answer;
  }
  return bytes;
}

class PlainQuizBytes : public testing::TestWithParam<const char*> {};

TEST_P(PlainQuizBytes, OutputHoldsNoControlByteButTheLineFeed) {
  const std::string locale = GetParam();
  PlainRun run(dir_with_verses("plain-bytes", hostile_records()), {"--plain"}, {"LC_ALL=" + locale});
  std::string input;
  for (int q = 0; q < 8; ++q) input += "\nC\n";
  run.send(input);
  EXPECT_EQ(run.wait_exit(), 0);
  EXPECT_NE(run.output().find("STATISTICS"), std::string::npos);
  for (const char c : run.output()) {
    // A plain char may be signed, and bytes from 128 on would then be negative and look like
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    ASSERT_TRUE(c == '\n' || (byte >= 32 && byte != 127)) << "byte " << static_cast<int>(byte);
    if (locale == "C") {
      ASSERT_LT(byte, 128) << "the C locale's character set is ASCII";
    }
  }
  if (locale == "C.UTF-8") {
    EXPECT_NE(run.output().find("\u263A"), std::string::npos) << "byte 1 as its glyph";
    EXPECT_NE(run.output().find("\u2554"), std::string::npos) << "byte 201 as its glyph";
  } else {
    // Many of the bytes have no counterpart in ASCII, so the C locale must show question marks for
    // them.
    EXPECT_NE(run.output().find('?'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, PlainQuizBytes, testing::Values("C.UTF-8", "C"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // "C.UTF-8" holds characters that a test name may not have, so it is
                           // renamed.
                           return std::string(info.param) == "C" ? std::string("C") : std::string("UTF_8");
                         });

// The verse files of the fuzz corpus, each in both locales.
TEST(PlainQuizBytes, FuzzCorpusVerseFilesGiveOnlyPrintableLines) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(TALV_FUZZ_VERSES_DIR)) files.push_back(e.path());
  // Without this an empty corpus directory would let the test pass with nothing tried.
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    for (const std::string locale : {"C.UTF-8", "C"}) {
      SCOPED_TRACE(file.filename().string() + " in " + locale);
      PlainRun run(dir_with_verses("plain-corpus", tmuxtest::read_file(file.string())), {"--plain"},
                   {"LC_ALL=" + locale});
      std::string input;
      // Twenty answers, and the input stays open: a run with more questions than that would wait
      // for the next one, not quit.
      for (int q = 0; q < 20; ++q) input += "\nA\n";
      run.send(input);
      EXPECT_EQ(run.wait_exit(), 0);
      // The corpus holds files of any kind, so a run may end in a finished quiz or in one of the
      // two refusals. The status is 0 in each case.
      EXPECT_TRUE(run.output().ends_with("Free to use and share\n") ||
                  run.output().ends_with("You must have at least 4 records in TALVO.TXT\n") ||
                  run.output().ends_with("You must have at least 4 different answers in TALVO.TXT\n"))
          << run.output();
      for (const char c : run.output()) {
        const auto byte = static_cast<unsigned char>(c);
        ASSERT_TRUE(c == '\n' || (byte >= 32 && byte != 127)) << "byte " << static_cast<int>(byte);
        if (locale == "C") {
          ASSERT_LT(byte, 128);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// A terminal that cannot address the cursor.

TEST(PlainQuizFallBack, DumbTerminalGetsTheNoticeAndAPlainQuiz) {
  const std::string dir = dir_with_verses("plain-dumb", tmuxtest::numbered_file(4));
  tmuxtest::Options options;
  options.env = {"TERM=dumb"};
  // Everything the quiz writes goes to the pane, so the test reads what the user sees; the
  // answers are typed into the terminal, which echoes them.
  tmuxtest::Session session(std::string("exec ") + TALVQUIZ_PATH + " >/dev/tty 2>&1", dir, options);
  ASSERT_TRUE(session.wait_for(kPause)) << session.tmux("capture-pane -p");
  std::vector<std::string> screen = session.screen();
  // The notice takes row 0, so the quiz starts on row 1 and the rows below are all counted with
  // that shift.
  EXPECT_EQ(trimmed(screen[0]), "talvquiz: TERM \"dumb\" cannot show the screen; starting in plain mode");
  EXPECT_EQ(trimmed(screen[1]), "TEST YOUR KNOWLEDGE OF THE TALVORINES");
  EXPECT_EQ(trimmed(screen[2]), "");
  EXPECT_EQ(trimmed(screen[3]), "1 out of 4");
  const int verse = tmuxtest::verse_number(screen[4]);
  EXPECT_GE(verse, 0);
  EXPECT_EQ(trimmed(screen[8]), kPause);
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for(kPrompt));
  // A letter that is no choice must bring a message and the prompt again, without ending the
  // question.
  session.send_text("x");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for("Please type A, B, C or D, or Q to quit."));
  session.send_text("q");
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_exit(), 0);
  // The program's exit and the pane's last update are separate events, so the test waits for the
  // banner to appear before it reads the rows again.
  ASSERT_TRUE(session.wait_for("Free to use and share"));
  screen = session.screen();
  EXPECT_EQ(trimmed(screen[9]).substr(0, 3), "A. ");
  EXPECT_EQ(trimmed(screen[13]), "(Q to quit)");
  // The "x" here and the "q" two rows down are each seen once, echoed by the terminal.
  EXPECT_EQ(trimmed(screen[14]), "Make your choice: x");
  EXPECT_EQ(trimmed(screen[15]), "Please type A, B, C or D, or Q to quit.");
  EXPECT_EQ(trimmed(screen[16]), "Make your choice: q");
  EXPECT_EQ(trimmed(screen[17]), "");
  EXPECT_EQ(trimmed(screen[18]), "Talvorine Quiz Version 2.1");
  for (const std::string& row : session.screen_with_escapes())
    EXPECT_EQ(row.find('\x1b'), std::string::npos) << "no colour or attribute anywhere: " << row;
}

struct Terminal {
  const char* name;
  // Goes between "exec " and the program's path, so it must end in a blank: "exec env TERM=vt52 "
  // and then the path.
  const char* command_prefix;  // how TERM is set or removed for the program
  const char* notice;
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class PlainQuizFallBackOn : public testing::TestWithParam<Terminal> {};

TEST_P(PlainQuizFallBackOn, TerminalsWithoutUsableCursorAddressing) {
  const Terminal t = GetParam();
  const std::string dir = dir_with_verses("plain-term", tmuxtest::numbered_file(4));
  // The order of the redirections matters. Standard error is first joined to the captured standard
  // output, and only then is standard output sent to the terminal. The notice is therefore found
  // in standard_output() below, and standard_error() is empty.
  tmuxtest::Session session(std::string("exec ") + t.command_prefix + TALVQUIZ_PATH + " 2>&1 >/dev/tty", dir);
  ASSERT_TRUE(session.wait_for(kPause)) << session.tmux("capture-pane -p");
  session.send_keys({"Enter"});
  ASSERT_TRUE(session.wait_for(kPrompt));
  session.send_text("Q");
  session.send_keys({"Enter"});
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.standard_error(), "");
  EXPECT_EQ(session.standard_output(), std::string(t.notice) + "\n") << "the notice is one line on standard error";
}

// A TERM that is removed and one that is empty get the same notice.
INSTANTIATE_TEST_SUITE_P(
    Types, PlainQuizFallBackOn,
    testing::Values(Terminal{"no_TERM", "env -u TERM ", "talvquiz: TERM is not set; starting in plain mode"},
                    Terminal{"empty_TERM", "env TERM= ", "talvquiz: TERM is not set; starting in plain mode"},
                    Terminal{"vt52", "env TERM=vt52 ",
                             "talvquiz: TERM \"vt52\" cannot show the screen; starting in plain mode"}),
    [](const testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

// The plain mode a dumb terminal starts in takes the options as --plain does: the test's
// length, practice (a wrong answer asked again, its figures) and the review.
TEST(PlainQuizFallBack, TakesTheOptions) {
  const std::string dir = dir_with_verses("plain-dumb-options", tmuxtest::numbered_file(4));
  tmuxtest::Options options;
  options.env = {"TERM=dumb", "XDG_STATE_HOME=" + dir + "/state"};
  tmuxtest::Session session(std::string(TALVQUIZ_PATH) + " -n 1 --review --practice", dir, options);
  // Polls the captured output until `text` has occurred `times` times. The count is over the whole
  // run, so each asking waits for one occurrence more than the last.
  const auto written = [&](const std::string& text, int times = 1) {
    return tmuxtest::poll_until(tmuxtest::kWaitMs,
                                [&] { return PlainRun::occurrences(session.standard_output(), text) >= times; });
  };
  // A wrong answer is asked twice again: A is answered each time.
  bool right = false;
  // Runs once if A is right at the first asking, and three times otherwise.
  for (int asking = 1; asking <= 3 && !right; ++asking) {
    ASSERT_TRUE(written(kPause, asking)) << session.standard_output();
    session.send_keys({"Enter"});
    ASSERT_TRUE(written(kPrompt, asking));
    session.send_text("A");
    session.send_keys({"Enter"});
    ASSERT_TRUE(written(" right out of 1\n", asking));
    // Only the first asking can set this, as the score comes from it and the repeats leave it
    // alone. It also decides which of the two review texts is expected below.
    right = asking == 1 && session.standard_output().find("\n1 right out of 1\n") != std::string::npos;
  }
  EXPECT_EQ(session.wait_exit(), 0);
  const std::string output = session.standard_output();
  EXPECT_NE(output.find("\n1 out of 1\n"), std::string::npos) << output;
  // One verse was practised, so the figure is 1 even when it was asked three times.
  EXPECT_NE(output.find("\nReviewed today: 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find(right ? "\nNo question was missed: there is nothing to review.\n"
                              : "\nREVIEW OF THE QUESTIONS YOU MISSED\n\nMissed 1 of 1: question 1 of 1\n"),
            std::string::npos)
      << output;
  EXPECT_EQ(session.standard_error(), "talvquiz: TERM \"dumb\" cannot show the screen; starting in plain mode\n");
}

// talvedit has no plain mode: it keeps refusing such a terminal.
TEST(PlainQuizFallBack, TalveditKeepsRefusingADumbTerminal) {
  tmuxtest::Options options;
  options.env = {"TERM=dumb"};
  tmuxtest::Session session(TALVEDIT_PATH, dir_with_verses("plain-edit", tmuxtest::numbered_file(4)), options);
  EXPECT_EQ(session.wait_exit(), 2);
  EXPECT_EQ(session.standard_error(),
            "talvedit: the terminal type \"dumb\" does not take the cursor and colour sequences of ANSI terminals\n");
  EXPECT_EQ(session.standard_output(), "");
}

}  // namespace
