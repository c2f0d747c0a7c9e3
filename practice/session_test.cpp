// SPDX-License-Identifier: MIT
#include "practice/session.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "practice/carry_over.h"
#include "practice/similar.h"
#include "tests/harness/flush_log.h"
#include "practice/test_verses.h"
#include "tests/harness/scratch_dir.h"

namespace {

// A plain day's length can be added to a time without a summer-time shift, because SetUp sets the
// zone to UTC.
constexpr std::int64_t kDay = 86400;
// This is day 20823 since the epoch plus 36000 seconds (20823 * 86400 = 1799107200), far enough
// from midnight that the seconds a test adds for its answers stay within the same day.
constexpr std::int64_t kMorning = 1799143200;  // Tuesday 5 January 2027, 10:00 UTC
// Nothing is created at this path: the tests hand the verses over from memory, and the path serves
// to name the practice, its lock and its old state.
constexpr const char* kVersePath = "/v/TALVO.TXT";


using practicetest::read_file;
using practicetest::write_file;
using practicetest::verse;

// The folder's order is unspecified, so the names are sorted to compare them with a fixed list. A
// folder that does not exist gives an empty list, through the error code, rather than an
// exception.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(dir, error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Simulates runs over days and machines without waiting: a test changes now_, settings_ or
// verses_, opens a session that reads them, and compares what is asked, counted and left in the
// folder. The folder outlives the sessions of a test, so a later run builds on the reviews of
// earlier ones.
class Sessions : public testing::Test {
 protected:
  // The zone is set before any session is opened, since the day a review falls on depends on it.
  // The state folder is named here but not made, so a test that puts a file in it beforehand must
  // create it first.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    root_ = scratchtest::make_dir("session");
    ASSERT_FALSE(root_.empty());
    dir_ = root_ + "/state";
    verses_.clear();
    for (int i = 0; i < 10; ++i) verses_.push_back(verse(i));
  }

  // Two machine names give two sessions the same state folder but separate folders for the
  // machine's id, which is all that makes them different machines here.
  practice::Place place(const std::string& machine = "one") const {
    return {dir_, root_ + "/" + machine, {dir_}};
  }
  // A verse's record number is its index in verses_, which is how pick() below finds it again. The
  // sort is needed because Session::pick takes its keys sorted.
  practice::VerseKeys keys() const {
    practice::VerseKeys keys;
    for (std::size_t i = 0; i < verses_.size(); ++i) keys.add(static_cast<int>(i), verses_[i]);
    keys.sort();
    return keys;
  }
  // The clock reads now_ each time it is called, so a test can move time while a session is open.
  // The settings are passed by value, so a change to settings_ reaches the next session and not
  // one already open.
  std::unique_ptr<practice::Session> open(const std::string& machine = "one", bool save = true) {
    auto session = std::make_unique<practice::Session>(place(machine), kVersePath, settings_,
                                                       [this] { return now_; }, save);
    return session;
  }
  std::vector<int> pick(practice::Session& session, int count = 20) {
    // The seed is fixed so that a test picks the same verses each time it is run. A record number
    // outside verses_ throws from at() instead of reading past the end.
    return session.pick(keys(), count, 7, [this](int record) { return std::optional(verses_.at(static_cast<std::size_t>(record))); });
  }
  // A run on day `day` (from kMorning) that answers every verse it asks with `grade_of`; the
  // verses asked, and what the run told.
  std::vector<int> run(int day, const std::function<int(int record)>& grade_of = {}, const std::string& machine = "one",
                       std::vector<std::string>* told = nullptr) {
    // The time is set from the day, not moved on from the last run, so two runs on one day both
    // start at 10:00. The first answer then falls at 10:00:10 and the fifth at 10:00:50.
    now_ = kMorning + day * kDay;
    auto session = open(machine);
    const std::vector<int> asked = pick(*session);
    for (const int record : asked) {
      now_ += 10;
      // Without a grade_of the std::function is empty and tests false, and the answer gets grade
      // 3.
      session->answer(verses_[static_cast<std::size_t>(record)], grade_of ? grade_of(record) : 3, "choice");
    }
    // The session is finished before its figures and problems are copied, so that they cover the
    // end of the run too, and the lock is let go for the next run.
    session->finish();
    figures_ = session->figures();
    if (told != nullptr) *told = session->problems();
    // A caller that passes `told` checks the problems itself; for the others a problem fails the
    // test. The message is built only on failure, when the list has a front to read.
    EXPECT_TRUE(told != nullptr || session->problems().empty()) << session->problems().front();
    return asked;
  }
  // The paths come back in the order of the file names, not in the order in which the files were
  // made.
  std::vector<std::string> review_files() const {
    std::vector<std::string> found;
    for (const std::string& name : names_in(dir_))
      if (name.ends_with(".reviews")) found.push_back(dir_ + "/" + name);
    return found;
  }

  std::string root_, dir_;
  std::vector<verses::TALVO> verses_;
  practice::Settings settings_;
  std::int64_t now_ = kMorning;
  practice::Figures figures_;
};

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Day 0: five new verses of ten, all right; again on day 0: nothing; day 1: five new, the
// first five not due yet; then, once due, the least likely to be recalled first.
TEST_F(Sessions, NewVersesADayAndTheDueOnesInOrderOfRetrievability) {
  // Even records are answered good (3) and odd ones easy (4), which gives the two stabilities that
  // the order on day 30 depends on.
  const auto good_or_easy = [](int record) { return record % 2 == 0 ? 3 : 4; };
  const std::vector<int> first = run(0, good_or_easy);
  ASSERT_EQ(first.size(), 5u);
  EXPECT_EQ(figures_.learned, 5);
  EXPECT_EQ(figures_.new_today, 5);
  EXPECT_EQ(figures_.reviewed_today, 5);
  EXPECT_EQ(run(0), std::vector<int>{}) << "nothing due, and the day's new verses were asked";
  settings_.new_per_day = 7;
  // The limit is for the day and not for the run: seven a day less the five already new today
  // leaves two.
  const std::vector<int> more = run(0, good_or_easy);
  EXPECT_EQ(more.size(), 2u) << "two more new ones on a day of seven";
  settings_.new_per_day = 5;
  // Five and two of the ten verses are learned, so three are left although the limit would allow
  // five.
  const std::vector<int> second = run(1, good_or_easy);
  ASSERT_EQ(second.size(), 3u) << "the rest of the file, none of the others due";
  for (const int record : second) EXPECT_EQ(std::count(first.begin(), first.end(), record), 0);
  EXPECT_EQ(figures_.learned, 10);
  // Day 30: all are due; those answered good (stability 2.3 days) are less likely to be
  // recalled than the easy ones (8.3 days), and of those the ones of day 0 less than those
  // of day 1.
  settings_.new_per_day = 0;
  const std::vector<int> due = run(30);
  ASSERT_EQ(due.size(), 10u);
  // Pairs compare by grade first and then by day, so a sorted list means (3, 0), (3, 1), (4, 0),
  // (4, 1). Days elapsed over stability fall in that same order: 30/2.3 is about 13.0, 29/2.3
  // about 12.6, 30/8.3 about 3.6 and 29/8.3 about 3.5. The two verses added late on day 0 count as
  // day 0.
  std::vector<std::pair<int, int>> order;  // grade, then the day answered
  for (const int record : due)
    order.emplace_back(good_or_easy(record), std::count(second.begin(), second.end(), record) > 0 ? 1 : 0);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "good before easy, older before newer";
  EXPECT_EQ(figures_.new_today, 0);
}

TEST_F(Sessions, FortyDaysAfterAReviewTheVerseIsDue) {
  verses_.resize(1);
  ASSERT_EQ(run(0, [](int) { return 4; }), std::vector<int>{0});
  // This run asks nothing and so keeps no review, which leaves the run on day 40 resting on the
  // answer of day 0.
  EXPECT_EQ(run(7), std::vector<int>{}) << "easy: stability 8.3 days";
  EXPECT_EQ(run(40), std::vector<int>{0});
}

TEST_F(Sessions, AheadPractisesTheVersesDueSoonest) {
  verses_.resize(3);
  run(0, [](int record) { return record == 1 ? 4 : 3; });
  // Set only after the first run. Without it a second run on the same day would find nothing due.
  settings_.ahead = true;
  const std::vector<int> ahead = run(0);
  ASSERT_EQ(ahead.size(), 3u);
  // Only the last place is checked, since the two verses answered good are due on the same day and
  // may come in either order.
  EXPECT_EQ(ahead.back(), 1) << "the easy one is due last";
}

// Two answers to one verse on one day: the second by the same-day formula.
TEST_F(Sessions, AnAnswerTheSameDayUsesTheSameDayFormula) {
  verses_.resize(1);
  auto session = open();
  ASSERT_EQ(pick(*session), std::vector<int>{0});
  EXPECT_NEAR(session->answer(verses_[0], 1, "choice").memory.stability, 0.212, 1e-9);
  now_ += 60;
  const practice::Standing again = session->answer(verses_[0], 3, "choice");
  // The factors are about 1.051 and 1.107, so the stability goes from 0.212 to about 0.247.
  EXPECT_NEAR(again.memory.stability, 0.212 * std::exp(0.5425 * 0.0912) * std::pow(0.212, -0.0658), 1e-9);
  // A stability far below one day still puts the verse on the next day, not on today again.
  EXPECT_EQ(again.due_day, session->today() + 1);
  // The second answer is another review of the same verse, so it adds neither a learned verse nor
  // a new one.
  EXPECT_EQ(session->figures().learned, 1);
  EXPECT_EQ(session->figures().new_today, 1);
}

// Each answer is in this machine's file, flushed, before answer() returns; the file is the
// host's and the machine's id's.
TEST_F(Sessions, EachAnswerIsKeptAsItIsGiven) {
  using flushlog::flush_of;
  auto session = open();
  const std::vector<int> asked = pick(*session);
  // The review file is there once the pick is done, before any answer is given.
  const std::vector<std::string> made = review_files();
  ASSERT_EQ(made.size(), 1u);
  practice::VerseKey id = 0;
  // The first 16 characters of the machine-id file are the id as key text, which the review file's
  // name is built from.
  ASSERT_TRUE(practice::key_from_text(read_file(root_ + "/one/machine-id").substr(0, 16), id));
  EXPECT_EQ(made[0], dir_ + "/" + practice::review_file_name(practice::host_name(), id));
  // Drops the flushes made while the session was set up, so that the list below holds those of the
  // one answer. Exactly one is expected, on the review file.
  flushlog::clear();
  now_ += 5;
  session->answer(verses_[static_cast<std::size_t>(asked[0])], 2, "type", {{"typed", "answer 1"}});
  EXPECT_EQ(flushlog::events(), std::vector<flushlog::Event>{flush_of(made[0])});
  const std::string text = read_file(made[0]);
  // The file is a heading line and, at this point, a single review. Its line feed is cut off
  // before parsing.
  const std::string line = text.substr(text.find('\n') + 1);
  const std::optional<practice::Review> kept = practice::parse_review(line.substr(0, line.size() - 1));
  ASSERT_TRUE(kept.has_value()) << line;
  EXPECT_EQ(kept->verse, practice::verse_key(verses_[static_cast<std::size_t>(asked[0])]));
  EXPECT_EQ(kept->time, kMorning + 5);
  EXPECT_EQ(kept->grade, 2);
  EXPECT_EQ(kept->mode, "type");
  EXPECT_EQ(kept->field("typed"), "answer 1");
  EXPECT_TRUE(kept->field("words").has_value()) << "the first review keeps the verse's likeness";
  session->finish();
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{made[0].substr(dir_.size() + 1)}) << "the lock is gone";
}

// Two machines share the folder: each writes a file of its own, and each reads both; a
// review that a sync put in both files counts once; a file cut short by a sync is read up to
// its last whole review.
// A mode's own fields come back with the verses picked: those of each verse's latest review
// in that mode, whichever machine wrote it, and none of the other modes'.
TEST_F(Sessions, TheLatestFieldsOfAModeComeBackWithTheVersesPicked) {
  now_ = kMorning;
  {
    // Answers are given to verses 0 and 1 by index, whether or not this pick holds them. Across
    // both sessions each answer is 10 seconds after the one before or at the same moment on
    // another verse, so the latest per verse is well defined.
    auto session = open("one");
    pick(*session);
    now_ += 10;
    session->answer(verses_[0], 3, "recite", {{"level", "1"}, {"weak", "hill,grey"}});
    now_ += 10;
    session->answer(verses_[0], 3, "choice", {{"level", "9"}});
    now_ += 10;
    session->answer(verses_[1], 1, "recite", {{"level", "0"}});
    session->finish();
  }
  now_ += 10;
  {
    auto other = open("two");
    pick(*other);
    other->answer(verses_[0], 2, "recite", {{"level", "2"}});
    other->answer(verses_[1], 3, "choice", {{"level", "9"}});
    other->finish();
  }
  // last_fields() covers only verses that were picked, so time moves on until both are due again.
  now_ = kMorning + 40 * kDay;
  auto session = open("one");
  const std::vector<int> asked = pick(*session);
  ASSERT_EQ(std::count(asked.begin(), asked.end(), 0), 1) << "the two reviewed are due";
  ASSERT_EQ(std::count(asked.begin(), asked.end(), 1), 1);
  const std::map<practice::VerseKey, std::vector<practice::Field>> fields = session->last_fields("recite");
  // The pick may also hold new verses, but they have no review and so no entry in the map.
  ASSERT_EQ(fields.size(), 2u);
  const std::vector<practice::Field> latest0 = fields.at(practice::verse_key(verses_[0]));
  EXPECT_EQ(std::count(latest0.begin(), latest0.end(), practice::Field{"level", "2"}), 1);
  // The fields are those of one whole review and are not merged with earlier ones: "weak" was in
  // the first recite review of verse 0 but not in the latest, so it is absent.
  EXPECT_EQ(std::count_if(latest0.begin(), latest0.end(), [](const practice::Field& f) { return f.name == "weak"; }),
            0);
  // The later review of verse 1 is in another mode, so its level 9 does not hide the level 0 of
  // the recite review.
  const std::vector<practice::Field> latest1 = fields.at(practice::verse_key(verses_[1]));
  EXPECT_EQ(std::count(latest1.begin(), latest1.end(), practice::Field{"level", "0"}), 1);
  EXPECT_TRUE(session->last_fields("lines").empty());
  session->finish();
}

TEST_F(Sessions, TwoMachinesShareTheFolderAndEveryReviewCountsOnce) {
  verses_.resize(4);
  // Two a day splits the four verses evenly: machine one answers two on day 0, and machine two the
  // other two on day 1, when the first two are not due yet.
  settings_.new_per_day = 2;
  ASSERT_EQ(run(0, {}, "one").size(), 2u);
  EXPECT_EQ(run(0, {}, "two"), std::vector<int>{}) << "the other machine knows the day's new verses";
  ASSERT_EQ(run(1, {}, "two").size(), 2u);
  const std::vector<std::string> files = review_files();
  ASSERT_EQ(files.size(), 2u);
  // The first machine's reviews copied into the second's file too, and a last review of the
  // second cut short.
  const std::string one = read_file(files[0]);
  std::string two = read_file(files[1]);
  // The heading of the copied file is left out, so only its reviews are added. The last piece is
  // the first 30 characters of a review without a line feed, which is what marks it as unfinished.
  write_file(files[1], two + one.substr(one.find('\n') + 1) + two.substr(two.find('\n') + 1, 30));
  std::vector<std::string> told;
  EXPECT_EQ(run(1, {}, "one", &told), std::vector<int>{});
  // Two verses from each day make four learned; the two copied reviews add nothing to this or to
  // the due counts below.
  EXPECT_EQ(figures_.learned, 4);
  EXPECT_EQ(figures_.reviewed_today, 2);
  constexpr int kDayZero = 20823;
  EXPECT_EQ(figures_.due_between(kDayZero + 2, kDayZero + 2), 2) << "each verse once, due two days after its day";
  EXPECT_EQ(figures_.due_between(kDayZero + 3, kDayZero + 3), 2);
  EXPECT_EQ(told, std::vector<std::string>{"skipped an unfinished last line of the reviews " + files[1] +
                                           ", which are left as they are"});
}

// A verse edited by a word keeps its history; one with the same answer and another text,
// or another answer, does not.
TEST_F(Sessions, AnEditedVerseKeepsItsHistory) {
  verses_.resize(2);
  run(0, [](int) { return 4; });
  // Taken before the edit, because the key follows from the verse's content and could not be
  // worked out from verses_ afterwards.
  const practice::VerseKey old_key = practice::verse_key(verses_[0]);
  verses_[0] = verse(0, "under the hill where the cold wind goes");  // a word of nine changed
  verses_[1] = verse(1, "and something else entirely is said here now");
  std::vector<int> asked = run(1, [](int) { return 4; });
  EXPECT_EQ(asked, std::vector<int>{1}) << "verse 0 is not new: it kept its easy first review";
  EXPECT_EQ(figures_.learned, 2);
  std::string text;
  for (const std::string& f : review_files()) text += read_file(f);
  // The review taken over is written under the new key and names the old one in its "from" field.
  EXPECT_NE(text.find(" from=" + practice::key_text(old_key)), std::string::npos) << text;
  EXPECT_EQ(run(5), std::vector<int>{}) << "taken over once: nothing new is due";
  // Shows that the review taken over kept its own time: dated on the day of the edit it would make
  // verse 0 due on day 9. Verse 1, answered easy on day 1, is not due until then either.
  EXPECT_EQ(run(8), std::vector<int>{0}) << "due 8 days after its first review";
}

TEST(Likeness, TheRuleForEditedVerses) {
  const auto likeness = [](const char* text, const char* answer = "Answer 0") {
    verses::TALVO r = verse(0, text);
    std::snprintf(r.verse, sizeof r.verse, "%s", answer);
    return practice::likeness_of(r);
  };
  // The count is the eight words of the text and the two of "Verse 0", which belong to the
  // likeness as well. Of ten words, the cases below let two change and refuse three.
  const practice::Likeness was = likeness("under the hill, where the grey wind goes");  // 10 words
  const struct {
    const char* name;
    practice::Likeness edited;
    bool is_edit;
  } cases[] = {
      {"a comma and a capital", likeness("Under the hill where the grey wind goes."), true},
      {"one word changed", likeness("under the hill where the cold wind goes"), true},
      {"two words changed", likeness("over the hill where the cold wind goes"), true},
      {"three words changed", likeness("over the hill where a cold wind goes"), false},
      {"a word added and one dropped", likeness("under the hill where the grey winds blow goes"), true},
      {"another text", likeness("a different verse altogether"), false},
      {"another answer", likeness("under the hill, where the grey wind goes", "Answer 1"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(practice::is_edit_of(c.edited, was), c.is_edit) << c.name;
  // Takes a likeness through its fields and a written review line and back, since a later run has
  // only the review to compare an edited verse with.
  const std::vector<practice::Field> fields = practice::likeness_fields(was);
  practice::Review kept{1, 1, 3, "choice", fields};
  const std::string line = practice::review_line(kept).substr(0, practice::review_line(kept).size() - 1);
  practice::ReviewView view{};
  ASSERT_TRUE(practice::read_review(line, view));
  EXPECT_EQ(practice::likeness_in(view), was);
  // "Verse 0" and two words: four words, of which none may change.
  EXPECT_TRUE(practice::is_edit_of(likeness("under hill"), likeness("Under hill!")))
      << "a verse of fewer than five words: its punctuation and capitals";
  EXPECT_FALSE(practice::is_edit_of(likeness("under hill"), likeness("under the")));
}

// The state of old (boxes and runs) becomes reviews at the state's time; the schedule
// follows from them; the old files go once the reviews are written, and a run that does not
// save leaves them.
TEST_F(Sessions, TheOldStateIsCarriedOverAndGoesOnceItIsWritten) {
  std::filesystem::create_directories(dir_);
  const std::string state = practice::old_state_path(dir_, kVersePath);
  // A line of the old state is the verse's key, its box and the number of the run that last asked
  // it.
  const auto line = [this](int i, int box, long last) {
    return practice::key_text(practice::verse_key(verses_[static_cast<std::size_t>(i)])) + " " + std::to_string(box) +
           " " + std::to_string(last) + "\n";
  };
  std::vector<std::pair<practice::VerseKey, std::string>> known = {
      {practice::verse_key(verses_[0]), line(0, 1, 3)},
      {practice::verse_key(verses_[1]), line(1, 4, 3)},
      {practice::verse_key(verses_[2]), line(2, 5, 2)}};
  // Puts the verse lines of the state file in the order of their keys, which differs from the
  // order of the records.
  std::sort(known.begin(), known.end());
  std::string text = "talvorine practice 1\nverses " + std::string(kVersePath) + "\nrun 3\n";
  for (const auto& [key, l] : known) text += l;
  write_file(state, text);
  // The fourth verse is in the journal alone, so the figures reach four only if both files are
  // read.
  write_file(state + ".journal", line(3, 2, 4));
  // The carried reviews get the files' time, so it is set to day 0 of the test; left alone it
  // would be the real time at which the test runs. The conversion is needed because the file clock
  // may count from another epoch.
  for (const std::string& path : {state, state + ".journal"})
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                               std::chrono::sys_seconds(std::chrono::seconds(kMorning))));
  // Keeps the six verses without an old state out of the picks.
  settings_.new_per_day = 0;
  // The verses due on a day, as a run that saves nothing finds them.
  const auto due_on = [&](int day) {
    now_ = kMorning + day * kDay;
    auto stats = open("one", false);
    const std::vector<int> due = sorted(pick(*stats));
    EXPECT_EQ(stats->figures().learned, 4);
    EXPECT_TRUE(std::filesystem::exists(state)) << "a run that saves nothing leaves the old state";
    return due;
  };
  EXPECT_EQ(due_on(0), std::vector<int>{});
  EXPECT_EQ(due_on(1), std::vector<int>{0}) << "box 1 a day later";
  EXPECT_EQ(due_on(2), (std::vector<int>{0, 3})) << "box 2 (the journal's) two days later";
  EXPECT_EQ(due_on(7), (std::vector<int>{0, 3}));
  EXPECT_EQ(due_on(8), (std::vector<int>{0, 1, 3})) << "box 4 eight days later";
  EXPECT_EQ(due_on(16), (std::vector<int>{0, 1, 2, 3})) << "box 5 sixteen days later";
  // This run saves: it answers two verses, but the history of all four is written as reviews
  // before the old files go.
  EXPECT_EQ(sorted(run(2)), (std::vector<int>{0, 3}));
  EXPECT_FALSE(std::filesystem::exists(state)) << "written as reviews, the old files go";
  EXPECT_FALSE(std::filesystem::exists(state + ".journal"));
  EXPECT_EQ(figures_.learned, 4);
  const std::vector<int> later = run(8);
  // Membership is checked rather than the whole list, because verses 0 and 3, answered on day 2,
  // may be due again by now. Verse 2 waits until day 16.
  EXPECT_EQ(std::count(later.begin(), later.end(), 1), 1) << "the carried reviews are read back from the reviews";
  EXPECT_EQ(std::count(later.begin(), later.end(), 2), 0);
}

// While one run saves the practice of a verse file, a second at once practises without
// saving, and says so.
TEST_F(Sessions, ASecondRunAtOnceDoesNotSave) {
  auto first = open("one");
  pick(*first);
  auto second = open("one");
  pick(*second);
  EXPECT_TRUE(first->saving());
  EXPECT_FALSE(second->saving());
  EXPECT_EQ(second->problems(), std::vector<std::string>{"the practice of " + std::string(kVersePath) +
                                                         " is in use by another run; this run's practice is not saved"});
  // Answering still works in a run that does not save; the answer counts for that session only.
  second->answer(verses_[0], 3, "choice");
  first->answer(verses_[1], 3, "choice");
  first->finish();
  second->finish();
  // Five new verses a day less the one that was kept leaves four; had the second run's answer been
  // kept too, it would be three.
  EXPECT_EQ(run(0).size(), 4u) << "the first run's one new verse counted";
}

TEST_F(Sessions, ALinkPlantedAsTheLockIsNotFollowed) {
  std::filesystem::create_directories(dir_);
  const std::string target = root_ + "/victim";
  write_file(target, "the victim's file\n");
  // The link stands under the very name that the run uses for its lock, and points at an existing
  // file whose content would show a write.
  std::filesystem::create_symlink(target, dir_ + "/" + practice::path_tag(kVersePath) + ".lock");
  std::vector<std::string> told;
  EXPECT_EQ(run(0, {}, "one", &told).size(), 5u) << "the run goes on";
  ASSERT_EQ(told.size(), 1u);
  // Only the start of the message is compared, which leaves the wording of the cause open.
  EXPECT_TRUE(told[0].starts_with("cannot save the practice state " + dir_ + "/")) << told[0];
  EXPECT_EQ(read_file(target), "the victim's file\n");
  // Without the lock the run does not make a review file either.
  EXPECT_TRUE(review_files().empty());
}

TEST_F(Sessions, AFolderThatCannotBeMadeIsTold) {
  // The list holds copies made before the loop, so changing dir_ inside it does not alter the
  // paths. The first pass puts a file at the state folder's own path, the second at its parent's.
  for (const std::string& in_the_way : {dir_, root_ + "/above"}) {
    SCOPED_TRACE(in_the_way);
    write_file(in_the_way, "a file where the folder would be");
    if (in_the_way != dir_) dir_ = in_the_way + "/state";
    std::vector<std::string> told;
    // Nothing is kept in either pass, so the second again has its five new verses.
    EXPECT_EQ(run(0, {}, "one", &told).size(), 5u);
    EXPECT_EQ(told, std::vector<std::string>{"cannot make the directory of the practice state " + dir_ + " (" +
                                             std::strerror(ENOTDIR) + ")"});
  }
}

TEST(Place, TheFolderChosenElseTheDefaultOne) {
  EXPECT_EQ(practice::default_dir("/s", "/h"), "/s/talvorine");
  // A trailing slash makes no difference to the path, here or for a chosen folder below.
  EXPECT_EQ(practice::default_dir("/s/", "/h"), "/s/talvorine");
  EXPECT_EQ(practice::default_dir("s", "/h"), "/h/.local/state/talvorine");
  EXPECT_EQ(practice::default_dir("", "/h"), "/h/.local/state/talvorine");
  // A relative HOME is refused as a relative XDG_STATE_HOME is, and with neither usable the result
  // is empty, not a path under the working directory.
  EXPECT_EQ(practice::default_dir(nullptr, "h"), "");
  const practice::Place shared = practice::place_of("/sync/practice/", "/s", "/h");
  EXPECT_EQ(shared.dir, "/sync/practice");
  EXPECT_EQ(shared.local_dir, "/s/talvorine") << "the machine's id stays on the machine";
  // The chosen folder comes before the default one.
  EXPECT_EQ(shared.old_dirs, (std::vector<std::string>{"/sync/practice", "/s/talvorine"}));
  const practice::Place home = practice::place_of("", nullptr, "/h");
  EXPECT_EQ(home.dir, "/h/.local/state/talvorine");
  EXPECT_EQ(home.local_dir, home.dir);
  // The state folder and the default folder are the same here, and it is listed once, not twice.
  EXPECT_EQ(home.old_dirs, std::vector<std::string>{home.dir});
}

}  // namespace
