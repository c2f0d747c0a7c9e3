// SPDX-License-Identifier: MIT
#include "quiz/flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "pc/scripted.h"
#include "practice/session.h"
#include "quiz/quiz.h"
#include "tests/harness/scratch_dir.h"
#include "verses/verses.h"

namespace {

// A record of `lines` lines whose text and answer carry its number.
verses::TALVO numbered_record(int i, int lines) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  for (int k = 0; k < lines; ++k) {
    const std::string line = "Verse " + std::to_string(i) + " line " + std::to_string(k + 1);
    std::memcpy(r.text[k], line.data(), line.size());
  }
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

// A face that answers from a script and writes down what it is told, a line a report.
// A reply per question: a letter ('Q' quits), a typed answer, "esc" (quits the answer
// line), the lines of a recital separated by '|', or "stop" (quits at the pause); replies
// to a question asked again after a wrong answer follow its first, after a '#' ("B#A": B,
// then A when asked again).
class FakeFace final : public quiz::Face {
 public:
  explicit FakeFace(std::vector<std::string> replies) : replies_(std::move(replies)) {}

  void start(const quiz::Test& test, const std::string& practice_line) override {
    log.push_back("start " + std::to_string(test.q_limit) + (practice_line.empty() ? "" : " " + practice_line));
  }
  bool show_question(const quiz::Test&, int q, bool again) override {
    log.push_back((again ? "again " : "show ") + std::to_string(q));
    if (again) ++asked_[q];
    return reply(q) != "stop";
  }
  char choose(const quiz::Test&, int q) override {
    log.push_back("choose " + std::to_string(q));
    return reply(q)[0];
  }
  std::optional<std::string> type_answer(const quiz::Test&, int q) override {
    log.push_back("type " + std::to_string(q));
    if (reply(q) == "esc") return std::nullopt;
    return reply(q);
  }
  std::vector<std::string> recite(const quiz::Test&, int q) override {
    log.push_back("recite " + std::to_string(q));
    const std::string recital = reply(q);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < recital.size();) {
      const std::size_t end = std::min(recital.find('|', at), recital.size());
      lines.push_back(recital.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  void feedback(const quiz::Test&, int q, const quiz::Feedback& f) override {
    log.push_back("feedback " + std::to_string(q) + (f.right ? " right" : " wrong") + (f.near_miss ? " near" : "") +
                  " " + std::to_string(f.score) + "/" + std::to_string(f.answered) +
                  (f.recital != nullptr ? " " + quiz::recite::share_text(f.recital->tally) : "") +
                  (f.comes_back.empty() ? "" : ", " + f.comes_back));
    said.push_back(f.said);
    fed_right.push_back(f.right);
  }
  void statistics(const quiz::Test&, const quiz::Answers& answers, const std::vector<std::string>& more) override {
    log.push_back("statistics " + std::to_string(answers.score()) + "/" + std::to_string(answers.count) +
                  (more.empty() ? "" : " " + more.front()));
  }
  void review(const quiz::Test& test, const quiz::Answers& answers) override {
    log.push_back("review " + std::to_string(quiz::missed_questions(test, answers).size()));
  }

  std::vector<std::string> log;
  std::vector<const char*> said;
  std::vector<bool> fed_right;

 private:
  // The reply to question `q` as often as it has been asked again.
  std::string reply(int q) {
    std::string replies = replies_.at(static_cast<std::size_t>(q));
    for (int n = asked_[q]; n > 0 && replies.find('#') != std::string::npos; --n) replies.erase(0, replies.find('#') + 1);
    return replies.substr(0, replies.find('#'));
  }
  std::vector<std::string> replies_;
  std::map<int, int> asked_;
};

// The letter of the right choice, or of a wrong one.
std::string letter(const quiz::UNIT& u, bool right) {
  const char good = quiz::right_choice(u);
  return std::string(1, right ? good : (good == 'A' ? 'B' : 'A'));
}

struct Script {
  const char* name;
  quiz::Mode mode;
  // Per question: 'r' right, 'w' wrong, 'a' wrong and right when asked again, 'n' a near
  // miss (typed), 'q' quit at the answer,
  // 's' quit at the pause.
  const char* answers;
  std::vector<std::string> log;  // what the face is told
  bool to_the_end;
  int score;
};

void PrintTo(const Script& r, std::ostream* os) { *os << r.name; }

class FlowRun : public testing::TestWithParam<Script> {
 protected:
  void SetUp() override {
    console::scripted::install();
    for (int i = 0; i < 6; ++i) records_.push_back(numbered_record(i, 2));
  }
  std::vector<verses::TALVO> records_;
};

// The reports in their order, the practice hook told of each answer before its feedback,
// the running score in every feedback and the praise or consolation drawn from the
// generator as the building left it, one draw an answer.
TEST_P(FlowRun, ReportsEachStepInOrderWithTheScoreAndTheFeedbackDrawn) {
  const Script r = GetParam();
  const int questions = static_cast<int>(std::strlen(r.answers));
  quiz::Records table(records_.data(), static_cast<int>(records_.size()));
  quiz::Test test{};
  quiz::Random random(41);
  quiz::generate_test(table, random, test, questions, r.mode);
  ASSERT_EQ(test.q_limit, questions);

  std::vector<std::string> replies;
  for (int q = 0; q < questions; ++q) {
    const quiz::UNIT& u = test.unit[q];
    const bool recited = r.mode == quiz::Mode::recite;
    const bool typed = r.mode == quiz::Mode::type || recited;
    const std::string right = recited ? quiz::line_text(u.correct->text[0]) + "|" + quiz::line_text(u.correct->text[1])
                                      : verses::answer_of(*u.correct);
    switch (r.answers[q]) {
      case 'r': replies.push_back(typed ? right : letter(u, true)); break;
      case 'w': replies.push_back(typed ? "nothing like it" : letter(u, false)); break;
      case 'a': replies.push_back(typed ? "nothing like it#" + right : letter(u, false) + "#" + letter(u, true)); break;
      case 'n': replies.push_back(right.substr(1)); break;
      case 'q': replies.push_back(typed ? "esc" : "Q"); break;
      default: replies.push_back("stop");
    }
  }
  FakeFace face(replies);
  quiz::Answers answers;
  const bool to_the_end = quiz::ask_questions(
      test, answers, face, random, [&](const quiz::UNIT& u, const quiz::Answer& given, int grade, bool again) {
        EXPECT_EQ(given.right, grade >= 2) << "the answer handed on is the one graded";
        face.log.push_back("hook " + std::to_string(&u - test.unit) + " grade " + std::to_string(grade));
        return std::string(again ? "again" : "later");
      });
  EXPECT_EQ(face.log, r.log);
  EXPECT_EQ(to_the_end, r.to_the_end);
  EXPECT_EQ(answers.score(), r.score);

  quiz::Test again{};
  quiz::Random drawn(41);
  quiz::generate_test(table, drawn, again, questions, r.mode);  // the generator as the building left it
  for (std::size_t k = 0; k < face.said.size(); ++k) {
    const int draw = drawn.rand() % 3;
    EXPECT_STREQ(face.said[k], face.fed_right[k] ? quiz::right_ans[draw] : quiz::wrong_ans[draw]) << "feedback " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FlowRun,
    testing::Values(Script{"all_right",
                           quiz::Mode::choice,
                           "rr",
                           {"start 2", "show 0", "choose 0", "hook 0 grade 3", "feedback 0 right 1/1, later", "show 1",
                            "choose 1", "hook 1 grade 3", "feedback 1 right 2/2, later"},
                           true,
                           2},
                    Script{"wrong_then_quit_at_the_letters",
                           quiz::Mode::choice,
                           "wrq",
                           {"start 3", "show 0", "choose 0", "hook 0 grade 1", "feedback 0 wrong 0/1, again", "show 1",
                            "choose 1", "hook 1 grade 3", "feedback 1 right 1/2, later", "show 2", "choose 2"},
                           false,
                           1},
                    Script{"quit_at_the_pause",
                           quiz::Mode::lines,
                           "ws",
                           {"start 2", "show 0", "choose 0", "hook 0 grade 1", "feedback 0 wrong 0/1, again", "show 1"},
                           false,
                           0},
                    Script{"asked_again_until_right",
                           quiz::Mode::choice,
                           "ar",
                           {"start 2", "show 0", "choose 0", "hook 0 grade 1", "feedback 0 wrong 0/1, again", "show 1",
                            "choose 1", "hook 1 grade 3", "feedback 1 right 1/2, later", "again 0", "choose 0",
                            "hook 0 grade 3", "feedback 0 right 1/2, later"},
                           true,
                           1},
                    Script{"typed_near_miss_is_hard_and_wrong_asked_three_times",
                           quiz::Mode::type,
                           "nwr",
                           {"start 3", "show 0", "type 0", "hook 0 grade 2", "feedback 0 right near 1/1, later",
                            "show 1", "type 1", "hook 1 grade 1", "feedback 1 wrong 1/2, again", "show 2", "type 2",
                            "hook 2 grade 3", "feedback 2 right 2/3, later", "again 1", "type 1", "hook 1 grade 1",
                            "feedback 1 wrong 2/3, again", "again 1", "type 1", "hook 1 grade 1",
                            "feedback 1 wrong 2/3, later"},
                           true,
                           2},
                    Script{"recited_right_wrong_then_quit_at_the_pause",
                           quiz::Mode::recite,
                           "rws",
                           {"start 3", "show 0", "recite 0", "hook 0 grade 2",
                            "feedback 0 right 1/1 8 of 8 words, 100 %, later", "show 1", "recite 1", "hook 1 grade 1",
                            "feedback 1 wrong 1/2 0 of 8 words, 0 %, again", "show 2"},
                           false,
                           1},
                    Script{"typed_esc_quits",
                           quiz::Mode::type,
                           "rq",
                           {"start 2", "show 0", "type 0", "hook 0 grade 3", "feedback 0 right 1/1, later", "show 1",
                            "type 1"},
                           false,
                           1}),
    [](const testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// A verse file of `records` records of `lines` lines each, in a directory of its own; no
// file at all for -1 records. Its path.
std::string verse_file(int records, int lines) {
  const std::string path = scratchtest::make_dir("flow") + "/VERSES.TXT";
  if (records < 0) return path;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  for (int i = 0; i < records; ++i) {
    const verses::TALVO r = numbered_record(i, lines);
    std::fwrite(&r, sizeof r, 1, file);
  }
  std::fclose(file);
  return path;
}

// The verse file's refusals, told apart by their kind, with their messages and statuses.
struct Verdict {
  const char* name;
  int records;  // written to the verse file; -1 for no file at all
  int lines;    // of each verse
  quiz::Mode mode;
  std::optional<quiz::Refusal::Kind> kind;
  int status;
};

void PrintTo(const Verdict& v, std::ostream* os) { *os << v.name; }

class FlowBuild : public testing::TestWithParam<Verdict> {};

// Building draws nothing: the plain quiz has no screen, and the screen quiz draws the
// progress itself.
TEST_P(FlowBuild, RefusesByKindAndDrawsNothing) {
  const Verdict v = GetParam();
  console::scripted::install();
  const std::string path = verse_file(v.records, v.lines);
  verses::use_file(path);
  const auto cells = [] {
    const pc::Frame frame = pc::scripted::frame();
    return std::vector<std::uint16_t>(frame.cells.begin(), frame.cells.end());
  };
  const std::vector<std::uint16_t> before = cells();

  quiz::Settings settings;
  settings.mode = v.mode;
  quiz::Flow flow(settings, nullptr);
  const std::optional<quiz::Refusal> refusal = flow.build(7);
  ASSERT_EQ(refusal.has_value(), v.kind.has_value());
  if (refusal) {
    EXPECT_EQ(refusal->kind, *v.kind);
    EXPECT_EQ(refusal->status(), v.status);
    std::vector<verses::TALVO> table;
    for (int i = 0; i < v.records; ++i) table.push_back(numbered_record(i, v.lines));
    quiz::Records records(table.data(), static_cast<int>(table.size()));
    EXPECT_EQ(refusal->message, *v.kind == quiz::Refusal::Kind::cannot_open
                                    ? quiz::cannot_open(path)
                                    : quiz::too_few_message(v.mode, path, records));
  } else {
    EXPECT_EQ(flow.test().q_limit, v.records);
  }
  EXPECT_EQ(cells(), before);  // every cell, its character and its colours
}

INSTANTIATE_TEST_SUITE_P(
    Files, FlowBuild,
    testing::Values(Verdict{"no_file", -1, 2, quiz::Mode::choice, quiz::Refusal::Kind::cannot_open, 1},
                    Verdict{"three_records", 3, 2, quiz::Mode::choice, quiz::Refusal::Kind::too_few, 0},
                    Verdict{"one_line_verses_for_lines", 6, 1, quiz::Mode::lines, quiz::Refusal::Kind::too_few, 0},
                    Verdict{"enough_for_lines", 6, 2, quiz::Mode::lines, std::nullopt, 0},
                    Verdict{"blank_verses_for_recite", 6, 0, quiz::Mode::recite, quiz::Refusal::Kind::too_few, 0},
                    Verdict{"enough_for_recite", 6, 1, quiz::Mode::recite, std::nullopt, 0}),
    [](const testing::TestParamInfo<Verdict>& info) { return std::string(info.param.name); });

// A whole run: the statistics come only after the last answer, the review only after them
// and only when asked for, and a quit has neither.
struct Ending {
  const char* name;
  bool review;
  bool quit;                       // at the last question
  std::vector<std::string> after;  // what the face is told after the last feedback
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

class FlowEnding : public testing::TestWithParam<Ending> {};

TEST_P(FlowEnding, StatisticsThenTheReviewWhenAsked) {
  const Ending e = GetParam();
  console::scripted::install();
  verses::use_file(verse_file(4, 2));
  quiz::Settings settings;
  settings.questions = 3;
  settings.review = e.review;
  quiz::Flow flow(settings, nullptr);
  ASSERT_FALSE(flow.build(5).has_value());
  const quiz::Test& test = flow.test();
  FakeFace face({letter(test.unit[0], false), letter(test.unit[1], true), e.quit ? "Q" : letter(test.unit[2], true)});
  EXPECT_EQ(flow.run(face), !e.quit);
  const auto last_feedback = std::find_if(face.log.rbegin(), face.log.rend(),
                                          [](const std::string& line) { return line.starts_with("feedback"); });
  EXPECT_EQ(std::vector<std::string>(face.log.end() - (last_feedback - face.log.rbegin()), face.log.end()), e.after);
}

INSTANTIATE_TEST_SUITE_P(Runs, FlowEnding,
                         testing::Values(Ending{"answered", false, false, {"statistics 2/3"}},
                                         Ending{"answered_with_review", true, false, {"statistics 2/3", "review 1"}},
                                         Ending{"quit_with_review", true, true, {"show 2", "choose 2"}}),
                         [](const testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// A recital run: every question at the cue level the settings give, and the words right
// over the run under the statistics.
TEST(FlowRecital, AsksAtTheSettingsLevelAndCountsTheWordsOfTheRun) {
  console::scripted::install();
  verses::use_file(verse_file(4, 2));
  quiz::Settings settings;
  settings.mode = quiz::Mode::recite;
  settings.questions = 2;
  settings.hints = 3;
  quiz::Flow flow(settings, nullptr);
  ASSERT_FALSE(flow.build(9).has_value());
  const quiz::Test& test = flow.test();
  ASSERT_EQ(test.q_limit, 2);
  for (int q = 0; q < 2; ++q) EXPECT_EQ(test.unit[q].hints, 3);
  EXPECT_EQ(quiz::question_text(quiz::Mode::recite, test.unit[0]).substr(0, 23), "The verse has 2 lines. ");
  FakeFace face({quiz::line_text(test.unit[0].correct->text[0]) + "|" + quiz::line_text(test.unit[0].correct->text[1]),
                 quiz::line_text(test.unit[1].correct->text[1])});
  ASSERT_TRUE(flow.run(face));
  EXPECT_EQ(face.log.back(), "statistics 1/2 All recitals: 12 of 16 words, 75 %");
  EXPECT_EQ(flow.answers().answer[0].recital.level, 3);
}

// With practice, the verses are the practice's picks, the day's new ones with its line at
// the start, each answer is kept as a review and tells when the verse comes back, a wrong
// one is asked again, and practice's figures stand under the statistics.
TEST(FlowPractice, KeepsEveryAnswerAndAsksTheWrongOnesAgain) {
  console::scripted::install();
  const std::string path = verse_file(6, 2);
  verses::use_file(path);
  const std::string dir = scratchtest::make_dir("flow-state");
  practice::Settings practice_settings;
  practice_settings.new_per_day = 4;
  practice::Session session({dir + "/state", dir + "/local", {}}, path, practice_settings,
                            [] { return std::int64_t{1799143200}; });
  quiz::Settings settings;
  quiz::Flow flow(settings, &session);
  ASSERT_FALSE(flow.build(5).has_value());
  const quiz::Test& test = flow.test();
  ASSERT_EQ(test.q_limit, 4);
  FakeFace face({letter(test.unit[0], false) + "#" + letter(test.unit[0], true), letter(test.unit[1], true),
                 letter(test.unit[2], true), letter(test.unit[3], true)});
  ASSERT_TRUE(flow.run(face));
  EXPECT_EQ(face.log.front(), "start 4 Today: 0 due, 4 new; 0 of 6 verses learned");
  EXPECT_EQ(face.log[3], "feedback 0 wrong 0/1, Again later today");
  EXPECT_EQ(face.log[6], "feedback 1 right 1/2, Next: in 2 days");
  const std::vector<std::string> end(face.log.end() - 4, face.log.end());
  EXPECT_EQ(end, (std::vector<std::string>{"again 0", "choose 0", "feedback 0 right 3/4, Next: tomorrow",
                                           "statistics 3/4 Reviewed today: 4"}));
  EXPECT_EQ(session.figures().learned, 4);
  EXPECT_TRUE(session.problems().empty());
  session.finish();
}

// Practice with nothing due and no new verse to ask: no test, and no failure.
TEST(FlowPractice, NothingDueIsNoTest) {
  console::scripted::install();
  const std::string path = verse_file(6, 2);
  verses::use_file(path);
  const std::string dir = scratchtest::make_dir("flow-state");
  practice::Settings practice_settings;
  practice_settings.new_per_day = 0;
  practice::Session session({dir + "/state", dir + "/local", {}}, path, practice_settings,
                            [] { return std::int64_t{1799143200}; });
  quiz::Flow flow(quiz::Settings{}, &session);
  const std::optional<quiz::Refusal> refusal = flow.build(5);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->kind, quiz::Refusal::Kind::nothing_due);
  EXPECT_EQ(refusal->status(), 0);
  EXPECT_EQ(refusal->message, "Nothing is due today.");
  session.finish();
}

// In practice each verse is recited at its own level, kept with its reviews: a verse starts
// from the whole verse; every word right moves it a level up, a recital below the bar one
// down, and one at the bar or over it keeps it; the words got wrong are kept as its weak
// words, which its level-2 cue hides first; a recital asked again after one below the bar is
// cued at the level that one left.
TEST(FlowPractice, EachVerseIsRecitedAtItsOwnLevelMovedByItsRecitals) {
  console::scripted::install();
  const std::string path = verse_file(6, 3);
  verses::use_file(path);
  const std::string dir = scratchtest::make_dir("flow-recite");
  practice::Settings practice_settings;
  practice_settings.new_per_day = 1;
  practice_settings.ahead = true;
  std::int64_t now = 1799143200;
  struct Asked {
    int hints;
    std::vector<std::string> weak;
    std::vector<std::string> cue;  // the cue's first three lines
    std::vector<std::string> log;
  };
  // A run of one recital, answered with `replies` (its re-askings after a '#').
  const auto run = [&](const std::string& replies) {
    now += 600;
    practice::Session session({dir + "/state", dir + "/local", {}}, path, practice_settings, [&] { return now; });
    quiz::Settings settings;
    settings.mode = quiz::Mode::recite;
    settings.questions = 1;
    quiz::Flow flow(settings, &session);
    EXPECT_FALSE(flow.build(5).has_value());
    const quiz::UNIT& u = flow.test().unit[0];
    Asked asked{u.hints, u.weak, {}, {}};
    const std::string cue = quiz::question_text(quiz::Mode::recite, u);
    for (std::size_t k = 0; k < 3; ++k) asked.cue.push_back(quiz::line_text(cue.data() + 60 * k));
    const std::string n = std::to_string(verses::answer_of(*u.correct).back() - '0');
    std::string script = replies;
    for (std::size_t at = script.find('N'); at != std::string::npos; at = script.find('N')) script.replace(at, 1, n);
    FakeFace face({script});
    EXPECT_TRUE(flow.run(face));
    asked.log = face.log;
    EXPECT_TRUE(session.problems().empty());
    session.finish();
    return asked;
  };
  const std::string right = "Verse N line 1|Verse N line 2|Verse N line 3";

  const Asked first = run(right);
  EXPECT_EQ(first.hints, 0);
  ASSERT_EQ(first.cue[0].size(), 14u);
  const std::string n = first.cue[0].substr(6, 1);
  EXPECT_EQ(first.cue,
            (std::vector<std::string>{"Verse " + n + " line 1", "Verse " + n + " line 2", "Verse " + n + " line 3"}))
      << "the whole verse";

  const Asked second = run(right);
  EXPECT_EQ(second.hints, 1);
  EXPECT_EQ(second.cue[0], "V____ " + n + " l___ 1");

  const Asked third = run("Verse N line 1|Verse N line 2|Verse N lane 3");
  EXPECT_EQ(third.hints, 2);
  EXPECT_EQ(third.cue, (std::vector<std::string>{"Verse _ line _", "Verse _ line _", "Verse _ line _"}));
  EXPECT_NE(std::find_if(
                third.log.begin(), third.log.end(),
                [](const std::string& line) { return line.starts_with("feedback 0 right 1/1 11 of 12 words, 91 %"); }),
            third.log.end());

  const Asked fourth = run("Verse N line 1|Verse N line 2#" + right);
  EXPECT_EQ(fourth.hints, 2) << "91 % keeps the level";
  EXPECT_EQ(fourth.weak, std::vector<std::string>{"line"});
  EXPECT_EQ(fourth.cue, (std::vector<std::string>{"Verse _ ____ _", "Verse _ ____ 2", "Verse " + n + " ____ 3"}))
      << "the weak words hidden first, then every other word";
  EXPECT_NE(std::find(fourth.log.begin(), fourth.log.end(), "again 0"), fourth.log.end());

  const Asked fifth = run(right);
  EXPECT_EQ(fifth.hints, 2) << "below the bar one down, asked again at 1 and all right one up";
  EXPECT_TRUE(fifth.weak.empty());

  // The reviews keep the level each recital leaves and the weak words it found.
  std::string reviews;
  for (const auto& entry : std::filesystem::directory_iterator(dir + "/state"))
    if (entry.path().extension() == ".reviews") {
      std::ifstream in(entry.path());
      reviews += std::string(std::istreambuf_iterator<char>(in), {});
    }
  for (const std::string& kept :
       std::vector<std::string>{" 2 recite level=1 ", " 2 recite level=2\n", " 2 recite level=2 weak=line\n",
                                " 1 recite level=1 weak=verse," + n + ",line,3\n", " 3 recite level=3\n"})
    EXPECT_NE(reviews.find(kept), std::string::npos) << kept << " in\n" << reviews;
}

}  // namespace
