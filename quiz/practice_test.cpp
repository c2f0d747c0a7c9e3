// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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

// A file of verses read whole: every record is seen and counted.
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
  quiz::Picker picker(state, 1, 5);
  EXPECT_TRUE(picker.add_file(f));
  std::fclose(f);
  EXPECT_EQ(picker.ranked(), (std::vector<int>{2500}));
  EXPECT_EQ(picker.counts(), (quiz::BoxCounts{3000, 0, 0, 0, 0}));
}

// The picker tells which of the verses it saw the state knows; the state can then forget
// the others.
TEST(PracticePicker, TellsTheKnownVersesSoTheRestCanBeForgotten) {
  quiz::PracticeState state;
  const quiz::VerseKey kept = quiz::verse_key(verse(1));
  const quiz::VerseKey gone = quiz::verse_key(verse(99));
  state.answer(kept, true);
  state.answer(gone, false);
  quiz::Picker picker(state, 2, 1);
  for (int i = 0; i < 4; ++i) picker.add(i, verse(i));
  EXPECT_EQ(picker.known(), (std::unordered_set<quiz::VerseKey>{kept}));
  state.keep_only(picker.known());
  ASSERT_EQ(state.verses().size(), 1u);
  EXPECT_NE(state.find(kept), nullptr);
  EXPECT_EQ(state.find(gone), nullptr);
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

// ---------------------------------------------------------------------------------------
// The state file.

// A path with a line feed or a backslash in it stays on its one line.
TEST(PracticeFile, AnyPathStaysOnItsLine) {
  const std::string path = "/odd\ndir\\n/TALVO.TXT";
  quiz::PracticeState state;
  state.set(7, {2, 1});
  const std::string text = quiz::format_state(state, path);
  EXPECT_EQ(text, "talvorine practice 1\nverses /odd\\ndir\\\\n/TALVO.TXT\nrun 1\n0000000000000007 2 1\n");
  quiz::PracticeState read;
  ASSERT_TRUE(quiz::parse_state(text, path, read));
  EXPECT_EQ(read.verses(), state.verses());
  EXPECT_FALSE(quiz::parse_state(text, "/odd\\ndir\\n/TALVO.TXT", read)) << "another path";
}

// The run count stops at its limit instead of running past it.
TEST(PracticeFile, TheRunCountStaysAtItsLimit) {
  const std::string at_limit = "talvorine practice 1\nverses /v\nrun " + std::to_string(quiz::kMostRuns) + "\n";
  quiz::PracticeState state;
  ASSERT_TRUE(quiz::parse_state(at_limit, "/v", state));
  EXPECT_EQ(state.run(), quiz::kMostRuns);
  EXPECT_EQ(quiz::format_state(state, "/v"), at_limit);
}

TEST(PracticeFile, TextRoundTrips) {
  quiz::PracticeState state;
  state.set_last_run(6);
  state.set(0x0123456789abcdefULL, {3, 5});
  state.set(1, {1, 7});
  const std::string text = quiz::format_state(state, "/home/u/TALVO.TXT");
  EXPECT_EQ(text,
            "talvorine practice 1\nverses /home/u/TALVO.TXT\nrun 7\n"
            "0000000000000001 1 7\n0123456789abcdef 3 5\n");
  quiz::PracticeState read;
  ASSERT_TRUE(quiz::parse_state(text, "/home/u/TALVO.TXT", read));
  EXPECT_EQ(read.run(), 8);
  EXPECT_EQ(read.verses(), state.verses());
}

struct BadText {
  const char* name;
  const char* text;
};

void PrintTo(const BadText& c, std::ostream* os) { *os << c.name; }

class PracticeDamage : public testing::TestWithParam<BadText> {};

TEST_P(PracticeDamage, IsRefusedAndLeavesAFreshState) {
  quiz::PracticeState state;
  EXPECT_FALSE(quiz::parse_state(GetParam().text, "/v/TALVO.TXT", state));
  EXPECT_EQ(state.run(), 1);
  EXPECT_TRUE(state.verses().empty());
}

#define HEAD "talvorine practice 1\nverses /v/TALVO.TXT\nrun 4\n"
INSTANTIATE_TEST_SUITE_P(
    Texts, PracticeDamage,
    testing::Values(
        BadText{"empty", ""}, BadText{"garbage", "\x01\x02 not a state\n"},
        BadText{"other_heading", "talvorine practice 2\nverses /v/TALVO.TXT\nrun 4\n"},
        BadText{"other_verse_file", "talvorine practice 1\nverses /w/TALVO.TXT\nrun 4\n"},
        BadText{"no_run", "talvorine practice 1\nverses /v/TALVO.TXT\n"},
        BadText{"run_zero", "talvorine practice 1\nverses /v/TALVO.TXT\nrun 0\n"},
        BadText{"run_not_a_number", "talvorine practice 1\nverses /v/TALVO.TXT\nrun four\n"},
        BadText{"run_beyond_any_use", "talvorine practice 1\nverses /v/TALVO.TXT\nrun 9223372036854775807\n"},
        BadText{"box_six", HEAD "0000000000000001 6 3\n"}, BadText{"box_zero", HEAD "0000000000000001 0 3\n"},
        BadText{"asked_after_the_run", HEAD "0000000000000001 2 5\n"},
        BadText{"key_too_short", HEAD "000000000000001 2 3\n"},
        BadText{"key_in_capitals", HEAD "000000000000000A 2 3\n"},
        BadText{"twice", HEAD "0000000000000001 2 3\n0000000000000001 2 3\n"},
        BadText{"cut_short", HEAD "0000000000000001 2 3"}, BadText{"extra_field", HEAD "0000000000000001 2 3 4\n"},
        BadText{"negative", HEAD "0000000000000001 -2 3\n"}),
    [](const testing::TestParamInfo<BadText>& info) { return std::string(info.param.name); });
#undef HEAD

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

TEST(PracticeFile, WrittenWholeAndReadBack) {
  const std::string dir = scratchtest::make_dir("practice");
  ASSERT_FALSE(dir.empty());
  const std::string path = quiz::state_path("/v/TALVO.TXT", (dir + "/state").c_str(), nullptr);
  std::string problem;
  quiz::PracticeState missing = quiz::read_state(path, "/v/TALVO.TXT", problem);
  EXPECT_EQ(problem, "") << "no state yet is no problem";
  EXPECT_EQ(missing.run(), 1);

  quiz::PracticeState state;
  state.answer(42, true);
  ASSERT_TRUE(quiz::write_state(path, "/v/TALVO.TXT", state, problem)) << problem;
  state.answer(43, false);
  ASSERT_TRUE(quiz::write_state(path, "/v/TALVO.TXT", state, problem)) << problem;
  EXPECT_EQ(read_file(path), quiz::format_state(state, "/v/TALVO.TXT"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir + "/state/talvorine")) ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";

  const quiz::PracticeState read = quiz::read_state(path, "/v/TALVO.TXT", problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(read.verses(), state.verses());
  EXPECT_EQ(read.run(), 2);
  std::filesystem::remove_all(dir);
}

TEST(PracticeFile, GarbageOrAnUnreadableFileIsReportedInOneLine) {
  const std::string dir = scratchtest::make_dir("practice");
  ASSERT_FALSE(dir.empty());
  const std::string garbage = dir + "/garbage.practice";
  write_file(garbage, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(500, '\xff'));
  std::string problem;
  quiz::PracticeState state = quiz::read_state(garbage, "/v/TALVO.TXT", problem);
  EXPECT_EQ(problem, "the practice state " + garbage + " is damaged; practice starts afresh");
  EXPECT_TRUE(state.verses().empty());

  problem.clear();
  state = quiz::read_state(dir, "/v/TALVO.TXT", problem);
  EXPECT_NE(problem.find("cannot read the practice state " + dir), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  std::filesystem::remove_all(dir);
}

// A state path that reaches a directory or a named pipe without a writer: nothing waits on
// it, practice starts afresh, and the one line says why.
TEST(PracticeFile, AStateThatIsNotARegularFileIsToldWithoutWaitingOnIt) {
  const std::string dir = scratchtest::make_dir("practice");
  ASSERT_FALSE(dir.empty());
  ASSERT_EQ(::mkdir((dir + "/directory.practice").c_str(), 0700), 0);
  ASSERT_EQ(::mkfifo((dir + "/pipe.practice").c_str(), 0600), 0);
  const struct {
    const char* name;
    int reason;
  } cases[] = {{"directory.practice", EISDIR}, {"pipe.practice", EINVAL}};
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    std::string problem;
    const quiz::PracticeState state = quiz::read_state(path, "/v/TALVO.TXT", problem);
    EXPECT_EQ(problem,
              "cannot read the practice state " + path + " (" + std::strerror(c.reason) + "); practice starts afresh");
    EXPECT_TRUE(state.verses().empty()) << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST(PracticeFile, AStateThatCannotBeSavedIsReported) {
  const std::string dir = scratchtest::make_dir("practice");
  ASSERT_FALSE(dir.empty());
  write_file(dir + "/file", "x");
  std::string problem;
  EXPECT_FALSE(quiz::write_state(dir + "/file/talvorine/s.practice", "/v/TALVO.TXT", quiz::PracticeState{}, problem));
  EXPECT_NE(problem.find("cannot make the directory"), std::string::npos) << problem;
  std::filesystem::remove_all(dir);
}

}  // namespace
