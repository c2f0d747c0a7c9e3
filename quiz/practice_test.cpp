// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "files/files.h"
#include "tests/harness/flush_log.h"
#include "tests/harness/scratch_dir.h"

namespace {

verses::TALVO verse(int i) {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  std::snprintf(r.text[0], sizeof r.text[0], "Verse %d", i);
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// ---------------------------------------------------------------------------------------
// The boxes.

struct MovesCase {
  const char* answers;     // R right, W wrong, in turn
  std::vector<int> boxes;  // the box after each
};

void PrintTo(const MovesCase& c, std::ostream* os) { *os << c.answers; }

class PracticeMoves : public testing::TestWithParam<MovesCase> {};

TEST_P(PracticeMoves, RightMovesUpOneBoxWrongBackToTheFirst) {
  const MovesCase c = GetParam();
  quiz::PracticeState state;
  const quiz::VerseKey key = quiz::verse_key(verse(1));
  int run = 0;
  for (const char a : std::string(c.answers)) {
    SCOPED_TRACE("answer " + std::to_string(run + 1));
    state.set_last_run(run++);
    const int before = state.find(key) == nullptr ? 1 : state.find(key)->box;
    const auto [was, now] = state.answer(key, a == 'R');
    EXPECT_EQ(was, before);
    EXPECT_EQ(now, c.boxes[static_cast<std::size_t>(run - 1)]);
    ASSERT_NE(state.find(key), nullptr);
    EXPECT_EQ(*state.find(key), (quiz::Standing{now, run}));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, PracticeMoves,
                         testing::Values(MovesCase{"R", {2}}, MovesCase{"W", {1}}, MovesCase{"RRRRR", {2, 3, 4, 5, 5}},
                                         MovesCase{"RRRRRR", {2, 3, 4, 5, 5, 5}},
                                         MovesCase{"RRRRRW", {2, 3, 4, 5, 5, 1}}, MovesCase{"RRWR", {2, 3, 1, 2}},
                                         MovesCase{"WWR", {1, 1, 2}}),
                         [](const testing::TestParamInfo<MovesCase>& info) { return std::string(info.param.answers); });

TEST(PracticeSchedule, IntervalsDoubleFromBoxToBox) {
  EXPECT_EQ(quiz::interval(1), 1);
  EXPECT_EQ(quiz::interval(2), 2);
  EXPECT_EQ(quiz::interval(3), 4);
  EXPECT_EQ(quiz::interval(4), 8);
  EXPECT_EQ(quiz::interval(5), 16);
}

// ---------------------------------------------------------------------------------------
// The pick order, in run 10.

struct Known {
  const char* name;
  bool is_new;
  quiz::Standing standing;
};

// In the order they are to be picked in run 10.
const std::vector<Known> kOrder = {
    {"box_1_from_run_5", false, {1, 5}},  // due again; box 1 first, the one asked longest ago first
    {"box_1_from_run_9", false, {1, 9}},
    {"box_2_from_run_8", false, {2, 8}},  // due: 8 + 2
    {"box_3_from_run_6", false, {3, 6}},  // due: 6 + 4
    {"box_4_from_run_2", false, {4, 2}},  // due: 2 + 8
    {"new", true, {}},                    // never answered
    {"box_2_from_run_9", false, {2, 9}},  // not due: due in run 11
    {"box_3_from_run_9", false, {3, 9}},  // due in run 13
    {"box_5_from_run_1", false, {5, 1}},  // due in run 17
    {"box_5_from_run_9", false, {5, 9}},  // due in run 25
};

class PracticeOrder : public testing::Test {
 protected:
  void SetUp() override {
    state_.set_last_run(9);
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
      records_.push_back(verse(static_cast<int>(i)));
      if (!kOrder[i].is_new) state_.set(quiz::verse_key(records_.back()), kOrder[i].standing);
    }
  }
  std::vector<int> in_order(int count) const {
    std::vector<int> order;
    for (int i = 0; i < count; ++i) order.push_back(i);
    return order;
  }
  quiz::PracticeState state_;
  std::vector<verses::TALVO> records_;
};

TEST_F(PracticeOrder, DueVersesFirstThenNewThenTheSoonestDue) {
  quiz::Picker picker(state_, static_cast<int>(records_.size()), 3);
  for (int i = static_cast<int>(records_.size()); i-- > 0;) picker.add(i, records_[static_cast<std::size_t>(i)]);
  EXPECT_EQ(picker.ranked(), in_order(static_cast<int>(records_.size())));
}

TEST_F(PracticeOrder, OnlyTheBestCountAreKept) {
  for (int count = 0; count <= 6; ++count) {
    SCOPED_TRACE("count " + std::to_string(count));
    quiz::Picker picker(state_, count, 3);
    for (std::size_t i = 0; i < records_.size(); ++i) picker.add(static_cast<int>(i), records_[i]);
    EXPECT_EQ(picker.ranked(), in_order(count));
    std::vector<int> asked = picker.questions();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, in_order(count)) << "the questions are the chosen ones, in another order";
  }
}

TEST_F(PracticeOrder, CountsEveryVerseInItsBoxTheNewInTheFirst) {
  quiz::Picker picker(state_, 2, 3);
  for (std::size_t i = 0; i < records_.size(); ++i) picker.add(static_cast<int>(i), records_[i]);
  EXPECT_EQ(picker.counts(), (quiz::BoxCounts{3, 2, 2, 1, 2}));
}

TEST(PracticeBoxes, CountedInOneLine) {
  EXPECT_EQ(quiz::boxes_line({3, 1, 0, 0, 2}), "Verses in boxes 1 to 5: 3, 1, 0, 0, 2");
  EXPECT_EQ(quiz::boxes_line({1000000, 0, 0, 0, 0}), "Verses in boxes 1 to 5: 1000000, 0, 0, 0, 0");
}

TEST(PracticeRank, GroupsAndTies) {
  const quiz::Standing missed{1, 9};
  const quiz::Standing known{5, 9};
  EXPECT_EQ(quiz::rank_of(&missed, 10, 7), (quiz::Rank{0, 1, 9, 7}));
  EXPECT_EQ(quiz::rank_of(nullptr, 10, 7), (quiz::Rank{1, 0, 0, 7}));
  EXPECT_EQ(quiz::rank_of(&known, 10, 7), (quiz::Rank{2, 25, 5, 7}));
  EXPECT_EQ(quiz::rank_of(&known, 25, 7).group, 0) << "due sixteen runs later";
  EXPECT_LT(quiz::rank_of(nullptr, 10, 1), quiz::rank_of(nullptr, 10, 2));
}

// New verses come in random order: over a few seeds, more than one of them comes first.
TEST(PracticeRank, NewVersesComeInRandomOrder) {
  quiz::PracticeState state;
  std::set<int> firsts;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    quiz::Picker picker(state, 1, seed);
    for (int i = 0; i < 10; ++i) picker.add(i, verse(i));
    firsts.insert(picker.ranked().at(0));
  }
  EXPECT_GT(firsts.size(), 3u);
}

// A file of verses read whole: every record is seen, known by its key, and counted.
TEST(PracticePicker, ReadsEveryRecordOfAFile) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3000; ++i) {
    const verses::TALVO r = verse(i);
    std::fwrite(&r, sizeof r, 1, f);
  }
  std::fputs("a trailing piece", f);
  quiz::PracticeState state;
  const quiz::VerseKey missed = quiz::verse_key(verse(2500));
  state.answer(missed, false);
  state.set_last_run(1);
  quiz::VerseKeys keys;
  EXPECT_TRUE(keys.add_file(f));
  std::fclose(f);
  keys.sort();
  ASSERT_EQ(keys.size(), 3000u);
  quiz::Picker picker(state, 1, 5);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) {
      ASSERT_LE(keys.key(i - 1), keys.key(i)) << "in the order of the keys";
    }
    ASSERT_EQ(keys.key(i), quiz::verse_key(verse(keys.record(i))));
    picker.add(keys.record(i), keys.key(i), state.find(keys.key(i)));
  }
  EXPECT_EQ(picker.ranked(), (std::vector<int>{2500}));
  EXPECT_EQ(picker.counts(), (quiz::BoxCounts{3000, 0, 0, 0, 0}));
  EXPECT_EQ(picker.chosen_standings(), (std::vector<std::pair<quiz::VerseKey, quiz::Standing>>{{missed, {1, 1}}}));
}

// ---------------------------------------------------------------------------------------
// Verses known by their bytes.

TEST(PracticeKey, EveryByteOfTheRecordCounts) {
  const verses::TALVO r = verse(1);
  EXPECT_EQ(quiz::verse_key(r), quiz::verse_key(verse(1)));
  EXPECT_NE(quiz::verse_key(r), quiz::verse_key(verse(2)));
  std::set<quiz::VerseKey> keys{quiz::verse_key(r)};
  for (std::size_t i = 0; i < sizeof r; i += 7) {
    verses::TALVO changed = r;
    reinterpret_cast<unsigned char*>(&changed)[i] ^= 1;
    EXPECT_TRUE(keys.insert(quiz::verse_key(changed)).second) << "byte " << i;
  }
}

struct PathCase {
  const char* name;
  const char* xdg;
  const char* home;
  const char* dir;  // the directory the state lands in, or "" for none
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PracticePath : public testing::TestWithParam<PathCase> {};

TEST_P(PracticePath, FollowsXdgStateHomeThenHome) {
  const PathCase c = GetParam();
  const std::string path = quiz::state_path("/v/TALVO.TXT", c.xdg, c.home);
  if (std::string(c.dir).empty()) {
    EXPECT_EQ(path, "");
    return;
  }
  ASSERT_EQ(path.rfind('/'), std::string(c.dir).size());
  EXPECT_EQ(path.substr(0, path.rfind('/')), c.dir);
  EXPECT_TRUE(path.ends_with(".practice"));
}

INSTANTIATE_TEST_SUITE_P(Environments, PracticePath,
                         testing::Values(PathCase{"xdg", "/s", "/h", "/s/talvorine"},
                                         PathCase{"xdg_slash", "/s/", "/h", "/s/talvorine"},
                                         PathCase{"xdg_relative", "s", "/h", "/h/.local/state/talvorine"},
                                         PathCase{"xdg_empty", "", "/h", "/h/.local/state/talvorine"},
                                         PathCase{"home_only", nullptr, "/h", "/h/.local/state/talvorine"},
                                         PathCase{"neither", nullptr, nullptr, ""},
                                         PathCase{"relative_home", nullptr, "h", ""}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST(PracticePath, EachVerseFileHasItsOwn) {
  EXPECT_NE(quiz::state_path("/v/TALVO.TXT", "/s", nullptr), quiz::state_path("/w/TALVO.TXT", "/s", nullptr));
  EXPECT_EQ(quiz::state_path("/v/TALVO.TXT", "/s", nullptr), quiz::state_path("/v/TALVO.TXT", "/s", "/h"));
}

// ---------------------------------------------------------------------------------------
// The state on disk, with its journal.

constexpr const char* kVersePath = "/v/TALVO.TXT";
constexpr const char* kHeading = "talvorine practice 1\nverses /v/TALVO.TXT\n";

std::string hex(quiz::VerseKey key) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(key));
  return text;
}

// A verse's line in the state or the journal.
std::string line_of(int i, int box, long last) {
  return hex(quiz::verse_key(verse(i))) + " " + std::to_string(box) + " " + std::to_string(last) + "\n";
}

// A state as the quiz writes it: the verses (number, box, last run) in the order of their keys.
std::string state_text(long run, std::vector<std::tuple<int, int, long>> known) {
  std::sort(known.begin(), known.end(), [](const auto& a, const auto& b) {
    return quiz::verse_key(verse(std::get<0>(a))) < quiz::verse_key(verse(std::get<0>(b)));
  });
  std::string text = std::string(kHeading) + "run " + std::to_string(run) + "\n";
  for (const auto& [i, box, last] : known) text += line_of(i, box, last);
  return text;
}

quiz::VerseKeys keys_of(int n) {
  quiz::VerseKeys keys;
  for (int i = 0; i < n; ++i) keys.add(i, verse(i));
  keys.sort();
  return keys;
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(dir, error)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PracticeStore : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("practice");
    ASSERT_FALSE(dir_.empty());
    folder_ = dir_ + "/state/talvorine";
    state_ = folder_ + "/v.practice";
    journal_ = state_ + ".journal";
  }
  void make_folder() { std::filesystem::create_directories(folder_); }

  // A run over the `n` verses 0 to n - 1, asking them all, with `answers` (verse, right);
  // the problems it told.
  std::vector<std::string> run(int n, const std::vector<std::pair<int, bool>>& answers, bool whole_file = true) {
    quiz::Practice practice(state_, kVersePath);
    practice.pick(keys_of(n), whole_file, n, 1);
    for (const auto& [i, right] : answers) practice.answer(quiz::verse_key(verse(i)), right);
    practice.finish();
    counts_ = practice.counts();
    return practice.problems();
  }

  std::string dir_, folder_, state_, journal_;
  quiz::BoxCounts counts_{};
};

using Problems = std::vector<std::string>;

TEST_F(PracticeStore, AnswersAreMergedIntoTheStateAtTheEnd) {
  EXPECT_EQ(run(4, {{1, true}, {2, false}}), Problems{});
  EXPECT_EQ(read_file(state_), state_text(1, {{1, 2, 1}, {2, 1, 1}}));
  EXPECT_EQ(counts_, (quiz::BoxCounts{3, 1, 0, 0, 0}));
  EXPECT_EQ(run(4, {{1, true}, {3, true}}), Problems{});
  EXPECT_EQ(read_file(state_), state_text(2, {{1, 3, 2}, {2, 1, 1}, {3, 2, 2}}));
  EXPECT_EQ(counts_, (quiz::BoxCounts{2, 1, 1, 0, 0}));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"v.practice"}) << "no journal or temporary file is left";
  EXPECT_EQ(run(4, {}), Problems{});
  EXPECT_EQ(read_file(state_), state_text(2, {{1, 3, 2}, {2, 1, 1}, {3, 2, 2}})) << "a run without answers";
}

// The state of the version before the journal is read as it is: its standings pick the
// questions, and once written again its other lines are as they were.
TEST_F(PracticeStore, AStateOfTodaysFormIsReadAsItIs) {
  make_folder();
  const std::string before = state_text(9, {{0, 5, 9}, {1, 1, 5}, {2, 2, 8}, {7, 3, 6}});
  write_file(state_, before);
  quiz::Practice practice(state_, kVersePath);
  EXPECT_EQ(practice.pick(keys_of(4), false, 1, 1), std::vector<int>{1}) << "box 1 from run 5 is due first";
  EXPECT_EQ(practice.counts(), (quiz::BoxCounts{2, 1, 0, 0, 1}));
  EXPECT_EQ(practice.answer(quiz::verse_key(verse(1)), true), (std::pair<int, int>{1, 2}));
  practice.finish();
  EXPECT_EQ(practice.problems(), Problems{});
  EXPECT_EQ(read_file(state_), state_text(10, {{0, 5, 9}, {1, 2, 10}, {2, 2, 8}, {7, 3, 6}}))
      << "verse 7 is kept: the run did not see the whole file";
}

// Verses no longer in the file fall out of the merge once a run has seen the whole file,
// with answers or without.
TEST_F(PracticeStore, VersesNoLongerInTheFileAreForgottenWhenTheWholeFileWasSeen) {
  const struct {
    bool whole_file;
    bool answer;
    std::string after;
  } cases[] = {
      {true, true, state_text(4, {{0, 2, 4}, {1, 1, 2}})},
      {true, false, state_text(3, {{0, 1, 3}, {1, 1, 2}})},
      {false, true, state_text(4, {{0, 2, 4}, {1, 1, 2}, {8, 4, 1}})},
      {false, false, state_text(3, {{0, 1, 3}, {1, 1, 2}, {8, 4, 1}})},
  };
  make_folder();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.whole_file ? "whole file" : "part of it") + (c.answer ? ", an answer" : ""));
    write_file(state_, state_text(3, {{0, 1, 3}, {1, 1, 2}, {8, 4, 1}}));
    EXPECT_EQ(run(4, c.answer ? std::vector<std::pair<int, bool>>{{0, true}} : std::vector<std::pair<int, bool>>{},
                  c.whole_file),
              Problems{});
    EXPECT_EQ(read_file(state_), c.after);
  }
}

// The verses a question mode cannot ask are never picked, due as they may be, but counted
// in their boxes and kept in the state when the whole file was seen.
TEST_F(PracticeStore, VersesTheModeCannotAskAreKeptButNotPicked) {
  make_folder();
  write_file(state_, state_text(3, {{0, 1, 1}, {2, 3, 3}}));
  const quiz::VerseKey odd = quiz::verse_key(verse(0));
  quiz::VerseKeys keys([odd](const verses::TALVO& v) { return quiz::verse_key(v) != odd; });
  for (int i = 0; i < 4; ++i) keys.add(i, verse(i));
  keys.sort();
  EXPECT_FALSE(keys.askable(0));
  EXPECT_TRUE(keys.askable(3));
  quiz::Practice practice(state_, kVersePath);
  std::vector<int> picked = practice.pick(std::move(keys), true, 4, 1);
  std::sort(picked.begin(), picked.end());
  EXPECT_EQ(picked, (std::vector<int>{1, 2, 3})) << "verse 0, due first, is not asked";
  EXPECT_EQ(practice.counts(), (quiz::BoxCounts{3, 0, 1, 0, 0}));
  practice.answer(quiz::verse_key(verse(1)), true);
  practice.finish();
  EXPECT_EQ(practice.problems(), Problems{});
  EXPECT_EQ(read_file(state_), state_text(4, {{0, 1, 1}, {1, 2, 4}, {2, 3, 3}}));
}

// A path with a line feed or a backslash in it stays on its one line, and only the state of
// that very path is taken.
TEST_F(PracticeStore, AnyPathStaysOnItsLine) {
  const std::string odd = "/odd\ndir\\n/TALVO.TXT";
  {
    quiz::Practice practice(state_, odd);
    practice.pick(keys_of(4), true, 4, 1);
    practice.answer(quiz::verse_key(verse(2)), true);
    practice.finish();
    EXPECT_EQ(practice.problems(), Problems{});
  }
  EXPECT_EQ(read_file(state_), "talvorine practice 1\nverses /odd\\ndir\\\\n/TALVO.TXT\nrun 1\n" + line_of(2, 2, 1));
  quiz::Practice practice(state_, "/odd\\ndir\\n/TALVO.TXT");
  practice.pick(keys_of(4), true, 4, 1);
  ASSERT_EQ(practice.problems().size(), 1u);
  EXPECT_NE(practice.problems()[0].find("of another verse file"), std::string::npos) << practice.problems()[0];
}

TEST_F(PracticeStore, TheRunCountStaysAtItsLimit) {
  make_folder();
  write_file(state_, std::string(kHeading) + "run " + std::to_string(quiz::kMostRuns) + "\n");
  EXPECT_EQ(run(4, {{1, true}}), Problems{});
  EXPECT_EQ(read_file(state_), state_text(quiz::kMostRuns, {{1, 2, quiz::kMostRuns}}));
}

struct BadState {
  const char* name;
  std::string text;
  const char* told;  // what the one line says of it
};

void PrintTo(const BadState& c, std::ostream* os) { *os << c.name; }

class PracticeUnreadable : public PracticeStore, public testing::WithParamInterface<BadState> {};

// A state that cannot be read is left byte for byte as it was, however many answers the run
// takes; practice starts afresh, saves nothing, and says so in one line.
TEST_P(PracticeUnreadable, IsLeftAsItWasAndToldInOneLine) {
  make_folder();
  write_file(state_, GetParam().text);
  const Problems told = run(6, {{1, true}, {2, false}, {3, true}});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "the practice state " + state_ + GetParam().told +
                         "; practice starts afresh without saving, and the file is left as it is");
  EXPECT_EQ(read_file(state_), GetParam().text);
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"v.practice"});
  EXPECT_EQ(counts_, (quiz::BoxCounts{4, 2, 0, 0, 0})) << "practice started afresh";
}

#define HEAD "talvorine practice 1\nverses /v/TALVO.TXT\nrun 4\n"
INSTANTIATE_TEST_SUITE_P(
    States, PracticeUnreadable,
    testing::Values(
        BadState{"empty", "", " is damaged"}, BadState{"garbage", "\x01\x02 not a state\n", " is damaged"},
        BadState{"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0 \xff\xfe\n\n\n", 16), " is damaged"},
        BadState{"other_version", "talvorine practice 2\nverses /v/TALVO.TXT\nrun 4\n", " is of another version"},
        BadState{"other_verse_file", "talvorine practice 1\nverses /w/TALVO.TXT\nrun 4\n", " is of another verse file"},
        BadState{"no_run", "talvorine practice 1\nverses /v/TALVO.TXT\n", " is damaged"},
        BadState{"run_zero", "talvorine practice 1\nverses /v/TALVO.TXT\nrun 0\n", " is damaged"},
        BadState{"run_not_a_number", "talvorine practice 1\nverses /v/TALVO.TXT\nrun four\n", " is damaged"},
        BadState{"run_beyond_any_use", "talvorine practice 1\nverses /v/TALVO.TXT\nrun 9223372036854775807\n",
                 " is damaged"},
        BadState{"box_six", HEAD "0000000000000001 6 3\n", " is damaged"},
        BadState{"box_zero", HEAD "0000000000000001 0 3\n", " is damaged"},
        BadState{"asked_after_the_run", HEAD "0000000000000001 2 5\n", " is damaged"},
        BadState{"key_too_short", HEAD "000000000000001 2 3\n", " is damaged"},
        BadState{"key_in_capitals", HEAD "000000000000000A 2 3\n", " is damaged"},
        BadState{"twice", HEAD "0000000000000001 2 3\n0000000000000001 2 3\n", " is damaged"},
        BadState{"out_of_order", HEAD "0000000000000002 2 3\n0000000000000001 2 3\n", " is damaged"},
        BadState{"cut_short", HEAD "0000000000000001 2 3", " is damaged"},
        BadState{"extra_field", HEAD "0000000000000001 2 3 4\n", " is damaged"},
        BadState{"negative", HEAD "0000000000000001 -2 3\n", " is damaged"},
        BadState{"a_line_past_any_state", HEAD + std::string(100000, '0') + "\n", " is damaged"},
        BadState{"damaged_deep_down", HEAD + std::string(200000, '\n'), " is damaged"}),
    [](const testing::TestParamInfo<BadState>& info) { return std::string(info.param.name); });
#undef HEAD

// A state path that reaches a directory or a named pipe without a writer: nothing waits on
// it, nothing replaces it, and the one line says why.
TEST_F(PracticeStore, AStateThatIsNotARegularFileIsToldWithoutWaitingOnIt) {
  make_folder();
  const struct {
    const char* make;
    int reason;
  } cases[] = {{"directory", EISDIR}, {"pipe", EINVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.make);
    std::filesystem::remove(state_);
    ASSERT_EQ(std::string(c.make) == "pipe" ? ::mkfifo(state_.c_str(), 0600) : ::mkdir(state_.c_str(), 0700), 0);
    EXPECT_EQ(run(4, {{1, true}}), Problems{"cannot read the practice state " + state_ + " (" +
                                            std::strerror(c.reason) +
                                            "); practice starts afresh without saving, and the file is left as it is"});
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"v.practice"});
  }
}

TEST_F(PracticeStore, AStateThatCannotBeSavedIsReported) {
  write_file(dir_ + "/state", "a file where the folder would be");
  EXPECT_EQ(run(4, {{1, true}}), Problems{"cannot make the directory of the practice state " + folder_ + " (" +
                                          std::strerror(ENOTDIR) + ")"});
  EXPECT_EQ(counts_, (quiz::BoxCounts{3, 1, 0, 0, 0})) << "the run goes on";
}

// A journal that a run killed left behind: its whole lines are taken at the next start and
// merged into the state, and a torn last line is dropped.
TEST_F(PracticeStore, AJournalEndingInHalfALineGivesItsWholeLines) {
  make_folder();
  write_file(state_, state_text(2, {{0, 3, 2}, {1, 1, 2}}));
  const std::string torn = line_of(3, 2, 3).substr(0, 10);
  write_file(journal_, line_of(1, 2, 3) + line_of(2, 1, 3) + line_of(1, 3, 3) + torn);
  quiz::Practice practice(state_, kVersePath);
  practice.pick(keys_of(4), true, 4, 1);
  EXPECT_EQ(practice.counts(), (quiz::BoxCounts{2, 0, 2, 0, 0})) << "the last answer to verse 1 counts";
  EXPECT_EQ(read_file(state_), state_text(3, {{0, 3, 2}, {1, 3, 3}, {2, 1, 3}})) << "merged at the start";
  EXPECT_EQ(read_file(journal_), "") << "the journal is spent, and its torn line gone";
  practice.answer(quiz::verse_key(verse(3)), true);
  EXPECT_EQ(read_file(journal_), line_of(3, 2, 4)) << "each answer is in the journal at once";
  practice.finish();
  EXPECT_EQ(practice.problems(), Problems{});
  EXPECT_EQ(read_file(state_), state_text(4, {{0, 3, 2}, {1, 3, 3}, {2, 1, 3}, {3, 2, 4}}));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"v.practice"});
}

// A run killed after its merged state was renamed into place but before its journal was
// removed: the journal's answers, already in the state, change nothing when taken again (a
// wrong answer does not send its verse back twice, the run count stays).
TEST_F(PracticeStore, AJournalAlreadyMergedIntoTheStateChangesNothing) {
  make_folder();
  const std::string merged = state_text(3, {{0, 3, 2}, {1, 1, 3}, {2, 4, 3}});
  write_file(state_, merged);
  write_file(journal_, line_of(2, 3, 3) + line_of(1, 1, 3) + line_of(2, 4, 3));
  quiz::Practice practice(state_, kVersePath);
  practice.pick(keys_of(4), true, 4, 1);
  EXPECT_EQ(practice.counts(), (quiz::BoxCounts{2, 0, 1, 1, 0}));
  EXPECT_EQ(read_file(state_), merged);
  practice.answer(quiz::verse_key(verse(1)), true);
  practice.finish();
  EXPECT_EQ(practice.problems(), Problems{});
  EXPECT_EQ(read_file(state_), state_text(4, {{0, 3, 2}, {1, 2, 4}, {2, 4, 3}}));
  EXPECT_EQ(names_in(folder_), std::vector<std::string>{"v.practice"});
}

TEST_F(PracticeStore, ADamagedJournalIsLeftAsItWasWithTheState) {
  make_folder();
  const std::string state = state_text(2, {{0, 3, 2}});
  const std::string journal = line_of(1, 2, 3) + "not an answer\n" + line_of(2, 2, 3);
  write_file(state_, state);
  write_file(journal_, journal);
  EXPECT_EQ(run(4, {{1, true}}), Problems{"the practice journal " + journal_ +
                                          " is damaged; practice starts afresh without saving, and the file is left as it is"});
  EXPECT_EQ(read_file(state_), state);
  EXPECT_EQ(read_file(journal_), journal);
}

// A state found damaged only deep down, after the journal was read: the journal, torn line
// and all, is left as it was too.
TEST_F(PracticeStore, BesideAStateDamagedDeepDownTheJournalIsLeftAsItWas) {
  make_folder();
  const std::string state = state_text(2, {{0, 3, 2}, {1, 1, 2}}) + "0000000000000001 2\n";
  const std::string journal = line_of(1, 2, 3) + line_of(2, 1, 3).substr(0, 7);
  write_file(state_, state);
  write_file(journal_, journal);
  const Problems told = run(4, {{1, true}});
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(" is damaged"), std::string::npos) << told[0];
  EXPECT_EQ(read_file(state_), state);
  EXPECT_EQ(read_file(journal_), journal);
}

// While one run holds the state, a second one at once practises on what the first has saved
// so far, without saving, and says so; the first saves as ever.
TEST_F(PracticeStore, ASecondRunAtOnceDoesNotSave) {
  quiz::Practice first(state_, kVersePath);
  first.pick(keys_of(4), true, 4, 1);
  first.answer(quiz::verse_key(verse(1)), true);
  {
    quiz::Practice second(state_, kVersePath);
    EXPECT_FALSE(second.saving());
    second.pick(keys_of(4), true, 4, 1);
    EXPECT_EQ(second.counts(), (quiz::BoxCounts{3, 1, 0, 0, 0})) << "the first run's answer is seen";
    second.answer(quiz::verse_key(verse(2)), true);
    second.finish();
    EXPECT_EQ(second.problems(), Problems{"the practice state " + state_ +
                                          " is in use by another run; this run's practice is not saved"});
  }
  first.answer(quiz::verse_key(verse(3)), false);
  first.finish();
  EXPECT_EQ(first.problems(), Problems{});
  EXPECT_EQ(read_file(state_), state_text(1, {{1, 2, 1}, {3, 1, 1}}));
  EXPECT_EQ(run(4, {}), Problems{}) << "and the next run saves again";
}

// A run killed at any moment, while it answers or while it merges: every answer it had
// saved is read back, and the state and journal always read. The kills come a while after
// the run has told that it saved a given number of answers (all of them: while it merges).
TEST_F(PracticeStore, AKillAtAnyMomentLosesAtMostTheAnswerBeingSaved) {
  constexpr int kVerses = 20000;
  constexpr int kAnswers = 150;
  std::vector<std::tuple<int, int, long>> all;
  for (int i = 0; i < kVerses; ++i) all.emplace_back(i, 1 + i % quiz::kBoxes, 1 + i % 3);
  const std::string start = state_text(3, all);
  const struct {
    std::size_t answers;
    int delay_us;
  } kills[] = {{0, 0},    {1, 0},           {1, 50},          {2, 200},         {40, 0},   {75, 30},
               {149, 0},  {kAnswers, 0},    {kAnswers, 500},  {kAnswers, 2000}, {kAnswers, 5000},
               {kAnswers, 10000}, {kAnswers, 20000}};
  for (const auto& kill : kills) {
    SCOPED_TRACE("killed " + std::to_string(kill.delay_us) + " us after " + std::to_string(kill.answers) +
                 " answers were saved");
    make_folder();
    write_file(state_, start);
    std::filesystem::remove(journal_);
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(told[0]);
      quiz::Practice practice(state_, kVersePath);
      for (const int asked : practice.pick(keys_of(kVerses), true, kAnswers, 1)) {
        practice.answer(quiz::verse_key(verse(asked)), true);
        if (::write(told[1], &asked, sizeof asked) != sizeof asked) ::_exit(2);
      }
      practice.finish();
      ::_exit(practice.problems().empty() ? 0 : 1);
    }
    ::close(told[1]);
    std::vector<int> saved;
    for (int asked = 0; saved.size() < kill.answers && ::read(told[0], &asked, sizeof asked) == sizeof asked;)
      saved.push_back(asked);
    ::usleep(static_cast<useconds_t>(kill.delay_us));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (int asked = 0; ::read(told[0], &asked, sizeof asked) == sizeof asked;) saved.push_back(asked);
    ::close(told[0]);

    quiz::Practice after(state_, kVersePath);
    after.pick(keys_of(kVerses), true, 10, 1);
    after.finish();
    ASSERT_EQ(after.problems(), Problems{});
    const std::string text = read_file(state_);
    ASSERT_TRUE(text.starts_with(kHeading)) << text.substr(0, 200);
    for (const int i : saved) {
      const std::string line = line_of(i, std::min(2 + i % quiz::kBoxes, quiz::kBoxes), 4);
      ASSERT_NE(text.find("\n" + line), std::string::npos) << "the answer to verse " << i << " of " << saved.size();
    }
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + kVerses) << "every verse is kept";
    for (const std::string& name : names_in(folder_))
      EXPECT_TRUE(name == "v.practice" || name.find("talvtmp") != std::string::npos) << name;
  }
}

// The state is the user's alone: its folder made 0700, its files 0600, whatever the umask.
TEST_F(PracticeStore, TheFolderAndTheFilesAreTheUsersAlone) {
  const mode_t umask_before = ::umask(0);
  {
    quiz::Practice practice(state_, kVersePath);
    practice.pick(keys_of(4), true, 4, 1);
    practice.answer(quiz::verse_key(verse(1)), true);
    struct stat st {};
    ASSERT_EQ(::stat(journal_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the journal";
    practice.finish();
  }
  ::umask(umask_before);
  struct stat st {};
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u) << "the folder";
  ASSERT_EQ(::stat(state_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "the state";
}

// What must last is flushed as it is made: each folder a run makes in the folder above it,
// and the journal in its folder; each answer in the journal before answer() returns; the
// state before its rename, and its folder after it.
TEST_F(PracticeStore, WhatMustLastIsFlushedAsItIsMade) {
  using Events = std::vector<flushlog::Event>;
  using flushlog::flush_of;
  flushlog::clear();
  quiz::Practice practice(state_, kVersePath);
  practice.pick(keys_of(4), true, 4, 1);
  EXPECT_EQ(flushlog::events(), (Events{flush_of(dir_), flush_of(dir_ + "/state"), flush_of(folder_)}));
  for (const int i : {1, 2}) {
    flushlog::clear();
    practice.answer(quiz::verse_key(verse(i)), true);
    EXPECT_EQ(flushlog::events(), Events{flush_of(journal_)}) << "answer " << i;
  }
  flushlog::clear();
  practice.finish();
  EXPECT_EQ(flushlog::events(), (Events{flush_of(state_), flushlog::renamed(), flush_of(folder_)}));
}

// An answer that cannot be flushed is cut off the journal again and told once; the journal
// takes no more, and the merge at the end keeps the answers.
TEST_F(PracticeStore, AnAnswerThatCannotBeFlushedIsCutOffTheJournalAndKeptByTheMerge) {
  quiz::Practice practice(state_, kVersePath);
  practice.pick(keys_of(4), true, 4, 1);
  {
    const flushlog::FailedFlushes failing(EIO);
    practice.answer(quiz::verse_key(verse(1)), true);
  }
  EXPECT_EQ(read_file(journal_), "");
  practice.answer(quiz::verse_key(verse(2)), false);
  EXPECT_EQ(read_file(journal_), "") << "the journal takes no more";
  practice.finish();
  EXPECT_EQ(practice.problems(),
            Problems{"cannot save the practice state " + journal_ + " (" + std::strerror(EIO) + ")"});
  EXPECT_EQ(read_file(state_), state_text(1, {{1, 2, 1}, {2, 1, 1}}));
}

// A temporary file of a run killed a day ago goes at the next run; one of a run going on now
// (fresh) stays, as does any other file.
TEST_F(PracticeStore, StaleTemporaryFilesGoAtTheNextRun) {
  make_folder();
  const std::string stale = folder_ + "/.v.practice.talvtmp.Ab12Cd";
  const std::string fresh = folder_ + "/.v.practice.talvtmp.Xy34Zw";
  const std::string other = folder_ + "/.v.practice.talvtmp.notours";
  for (const std::string& path : {stale, fresh, other}) write_file(path, "a state being written");
  const auto two_days_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  std::filesystem::last_write_time(stale, two_days_ago);
  std::filesystem::last_write_time(other, two_days_ago);
  quiz::Practice practice(state_, kVersePath);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(fresh));
  EXPECT_TRUE(std::filesystem::exists(other));
}

// A symbolic link planted where the journal goes is never followed: the run does not save,
// and the link's target is neither written nor made.
TEST_F(PracticeStore, ALinkPlantedAsTheJournalIsNotFollowed) {
  const std::string target = dir_ + "/victim";
  write_file(target, "the victim's file\n");
  for (const std::string& to : {target, dir_ + "/made"}) {
    SCOPED_TRACE(to);
    make_folder();
    std::filesystem::remove(journal_);
    std::filesystem::create_symlink(to, journal_);
    EXPECT_EQ(run(4, {{1, true}}), Problems{"cannot save the practice state " + journal_ + " (" +
                                            std::strerror(ELOOP) + ")"});
    EXPECT_EQ(read_file(target), "the victim's file\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/made"));
    EXPECT_FALSE(std::filesystem::exists(state_));
  }
}

}  // namespace
