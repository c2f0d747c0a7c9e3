// SPDX-License-Identifier: MIT
// Practice by the calendar, as the learner lives it: the real talvquiz in plain mode through
// pipes, its clock moved from day to day (libfaketime), its history in the test's own
// folders. Day 0 is Tuesday 5 January 2027.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "practice/keys.h"
#include "tests/harness/faked_time.h"
#include "tests/harness/plain_run.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

using tmuxtest::on_day;
using tmuxtest::PlainRun;

constexpr const char* kBanner =
    "Talvorine Quiz Version 2.1\nA verse quiz for the 80 x 25 screen\nFree to use and share\n";
constexpr const char* kPause = "Try to guess by yourself, and then strike a key...";
constexpr const char* kPrompt = "Make your choice: ";

std::string dir_with_verses(const std::string& tag, const std::string& bytes) {
  const std::string dir = scratchtest::make_dir(tag);
  tmuxtest::write_file(dir + "/TALVO.TXT", bytes);
  return dir;
}

// What a practice run asked and told.
struct Practised {
  std::vector<int> asked;   // the verses in the order asked, those asked again among them
  std::vector<int> again;   // the verses asked again, in their order
  std::string out;
  std::string err;
  int status = -1;
};

// Whether `line` numbers a question ("3 out of 10", "Again: 3 out of 10").
bool is_number_line(const std::string& line, bool& again) {
  again = line.starts_with("Again: ");
  int q = 0;
  int of = 0;
  char rest = 0;
  return std::sscanf(line.c_str() + (again ? 7 : 0), "%d out of %d%c", &q, &of, &rest) == 2;
}

// A plain practice run in `dir` as of `clock`, with `args` after --plain --practice and the
// state under dir/state (or as `env` says): each question answered right when
// `right(verse, asking)` (asking 1 the first time, 2 and 3 when asked again), else wrong.
Practised practise(const std::string& dir, const std::vector<std::string>& clock,
                   const std::function<bool(int verse, int asking)>& right = {},
                   const std::vector<std::string>& args = {}, std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {"--plain", "--practice"};
  argv.insert(argv.end(), args.begin(), args.end());
  if (env.empty()) env.push_back("XDG_STATE_HOME=" + dir + "/state");
  env.insert(env.end(), clock.begin(), clock.end());
  PlainRun run(dir, argv, env);
  Practised done;
  std::map<int, int> askings;
  for (int n = 1; run.wait_for(kPause, n); ++n) {
    const std::vector<std::string> lines = tmuxtest::split_lines(run.output());
    int verse = -1;
    bool again = false;
    for (std::size_t i = lines.size(); i-- > 1 && verse < 0;)
      if (is_number_line(lines[i - 1], again)) verse = tmuxtest::verse_number(lines[i]);
    EXPECT_GE(verse, 0) << run.output();
    done.asked.push_back(verse);
    if (again) done.again.push_back(verse);
    run.send("\n");
    EXPECT_TRUE(run.wait_for(kPrompt, n)) << run.output();
    const std::string answer = tmuxtest::numbered_answer(verse);
    char letter = 0;
    for (const std::string& line : tmuxtest::split_lines(run.output()))
      if (line.size() > 3 && line[1] == '.' && line.substr(3) == answer) letter = line[0];
    EXPECT_NE(letter, 0) << run.output();
    const bool is_right = !right || right(verse, ++askings[verse]);
    run.send(std::string(1, is_right ? letter : (letter == 'A' ? 'B' : 'A')) + "\n");
  }
  done.status = run.wait_exit();
  done.out = run.output();
  done.err = run.error_output();
  return done;
}

// talvquiz --stats in `dir` as of `clock`: its output.
std::string statistics(const std::string& dir, const std::vector<std::string>& clock,
                       const std::vector<std::string>& args = {}) {
  std::vector<std::string> env = clock;
  env.push_back("XDG_STATE_HOME=" + dir + "/state");
  std::vector<std::string> argv = {"--stats"};
  argv.insert(argv.end(), args.begin(), args.end());
  PlainRun run(dir, argv, env);
  EXPECT_EQ(run.wait_exit(), 0) << run.error_output();
  EXPECT_EQ(run.error_output(), "");
  return run.output();
}

std::vector<int> sorted(std::vector<int> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<int> first_five_of(const std::vector<int>& asked) { return {asked.begin(), asked.begin() + 5}; }

// ---------------------------------------------------------------------------------------
// Day by day.

// Day 0: a file of ten, five new verses asked, all right; day 0 again: nothing due; day 1:
// the other five, the first five not due yet; once due, the verses least likely to be
// recalled come first; a wrong answer is asked again in the same run; forty days after a
// review the verse is due.
TEST(PracticeDays, NewVersesADayThenTheDueOnesByRetrievability) {
  const std::string dir = dir_with_verses("days", tmuxtest::numbered_file(10));
  const Practised day0 = practise(dir, on_day(0));
  ASSERT_EQ(day0.status, 0) << day0.out;
  ASSERT_EQ(day0.asked.size(), 5u) << day0.out;
  EXPECT_NE(day0.out.find("TEST YOUR KNOWLEDGE OF THE TALVORINES\nToday: 0 due, 5 new; 0 of 10 verses learned\n"),
            std::string::npos)
      << day0.out;
  EXPECT_EQ(PlainRun::occurrences(day0.out, "\nNext: in 2 days\n"), 5) << day0.out;
  EXPECT_NE(day0.out.find("\nReviewed today: 5\nDue tomorrow: 0, in the next 7 days: 5\n"
                          "Retention, last 30 days: none measured yet (wanted 90%)\n"),
            std::string::npos)
      << day0.out;
  EXPECT_EQ(day0.err, "");

  const Practised again = practise(dir, on_day(0, 5));
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, std::string(kBanner) + "\nNothing is due today. Next: 5 verses on Thu 7 Jan.\n");
  EXPECT_EQ(again.err, "");

  const Practised day1 = practise(dir, on_day(1));
  ASSERT_EQ(day1.asked.size(), 5u) << day1.out;
  for (const int verse : day1.asked)
    EXPECT_EQ(std::count(day0.asked.begin(), day0.asked.end(), verse), 0) << "verse " << verse << " is not due";
  EXPECT_NE(day1.out.find("Today: 0 due, 5 new; 5 of 10 verses learned\n"), std::string::npos) << day1.out;

  // Day 5: all ten are due, those of day 0 a day longer unseen than those of day 1. One of
  // them is answered wrong, and again right when it is asked again after the others.
  const int missed = day0.asked[2];
  const Practised day5 = practise(dir, on_day(5), [&](int verse, int asking) { return verse != missed || asking > 1; });
  ASSERT_EQ(day5.asked.size(), 11u) << day5.out;
  EXPECT_EQ(sorted(first_five_of(day5.asked)), sorted(day0.asked)) << "the least likely to be recalled first";
  EXPECT_EQ(day5.again, std::vector<int>{missed});
  EXPECT_EQ(day5.asked.back(), missed) << "asked again after the others";
  EXPECT_NE(day5.out.find("\nAgain later today\n"), std::string::npos) << day5.out;
  EXPECT_NE(day5.out.find("Today: 10 due, 0 new; 10 of 10 verses learned\n"), std::string::npos) << day5.out;
  EXPECT_NE(day5.out.find("Retention, last 30 days: 90% of 10 (wanted 90%)"), std::string::npos) << day5.out;

  const Practised day45 = practise(dir, on_day(45));
  EXPECT_EQ(sorted(day45.asked), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})) << "forty days later all are due";
}

// A wrong answer is asked again until it is right, three times in a run at most; the
// answers again are reviews of the same day, and a verse missed three times comes back the
// next day.
TEST(PracticeDays, AWrongAnswerIsAskedAgainThreeTimesAtMost) {
  const std::string dir = dir_with_verses("days-again", tmuxtest::numbered_file(6));
  const Practised missed = practise(dir, on_day(0), [](int verse, int) { return verse != 3; }, {"--new=6"});
  ASSERT_EQ(missed.status, 0) << missed.out;
  EXPECT_EQ(missed.again, (std::vector<int>{3, 3}));
  EXPECT_EQ(PlainRun::occurrences(missed.out, "\nAgain later today\n"), 2) << missed.out;
  EXPECT_NE(missed.out.find("\nNext: tomorrow\n"), std::string::npos) << "after the third time" << missed.out;
  EXPECT_NE(missed.out.find("You answered 5 question(s) out of 6."), std::string::npos) << "first answers count";
  EXPECT_EQ(practise(dir, on_day(1)).asked, std::vector<int>{3});
}

// --new sets the new verses of a day (0 for none), counted over the runs of the day;
// --ahead, with nothing due, practises the verses due soonest; --retention asks for longer
// or shorter intervals.
TEST(PracticeDays, TheOptionsOfTheSchedule) {
  const std::string dir = dir_with_verses("days-options", tmuxtest::numbered_file(10));
  EXPECT_EQ(practise(dir, on_day(0), {}, {"--new", "3"}).asked.size(), 3u);
  EXPECT_EQ(practise(dir, on_day(0, 1), {}, {"--new", "4"}).asked.size(), 1u) << "4 a day, 3 asked already";
  const Practised none = practise(dir, on_day(0, 2), {}, {"--new=0"});
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.asked.empty());
  const Practised ahead = practise(dir, on_day(0, 3), {}, {"--new=0", "--ahead"});
  EXPECT_EQ(ahead.asked.size(), 4u) << ahead.out;
  // The four verses of day 0 (stability 2.3 days) are due on day 2 for a retention of 0.9,
  // on day 21 for 0.7, and on day 1 for 0.97.
  EXPECT_TRUE(practise(dir, on_day(1), {}, {"--new=0"}).asked.empty());
  EXPECT_TRUE(practise(dir, on_day(1, 1), {}, {"--new=0", "--retention=0.7"}).asked.empty());
  EXPECT_TRUE(practise(dir, on_day(20), {}, {"--new=0", "--retention=0.70"}).asked.empty());
  EXPECT_EQ(practise(dir, on_day(1, 2), {}, {"--new=0", "--retention=0.97"}).asked.size(), 4u);
}

// ---------------------------------------------------------------------------------------
// The statistics, for the terminal and for a pipe.

TEST(PracticeDays, StatsPrintsTheFiguresAndTheForecast) {
  const std::string dir = dir_with_verses("days-stats", tmuxtest::numbered_file(8));
  practise(dir, on_day(0), [](int verse, int) { return verse % 2 == 0; }, {"--new=6"});
  const std::string text = statistics(dir, on_day(0, 1));
  const std::vector<std::string> lines = tmuxtest::split_lines(text);
  ASSERT_EQ(lines.size(), 38u) << text;
  EXPECT_EQ(lines[0], "Verses: 8, learned: 6, new: 2");
  EXPECT_EQ(lines[1], "Due today: 0, new today: 6 (at most 5 a day)");
  EXPECT_EQ(lines[2], "Reviewed today: 6");
  EXPECT_EQ(lines[5], "Parameters: the defaults");
  EXPECT_EQ(lines[7], "Due in the next 30 days:");
  EXPECT_EQ(lines[8], "Tue 5 Jan");
  EXPECT_TRUE(lines[9].starts_with("Wed 6 Jan  #")) << "the ones missed, tomorrow: " << text;
  EXPECT_TRUE(lines[10].starts_with("Thu 7 Jan  #")) << "the ones right, in two days: " << text;
  int counted = 0;
  for (std::size_t i = 8; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 80u) << lines[i];
    const std::size_t last = lines[i].rfind(' ');
    if (lines[i].find('#') != std::string::npos) counted += std::stoi(lines[i].substr(last + 1));
  }
  EXPECT_EQ(counted, 6) << "each verse learned in one row";
  EXPECT_TRUE(statistics(dir, on_day(0, 1), {"--retention=0.8", "--new=9"})
                  .starts_with("Verses: 8, learned: 6, new: 2\nDue today: 0, new today: 6 (at most 9 a day)\n"));
  EXPECT_NE(statistics(dir, on_day(3)).find("\nDue today: 6, new today: 0 (at most 5 a day)\n"), std::string::npos);
}

TEST(PracticeDays, BadValuesOfTheOptionsAreRefused) {
  const std::string dir = dir_with_verses("days-refused", tmuxtest::numbered_file(4));
  const struct {
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {{"--practice", "--retention=0.69"}, "the retention must be from 0.70 to 0.97, not '0.69'"},
      {{"--practice", "--retention=0.98"}, "the retention must be from 0.70 to 0.97, not '0.98'"},
      {{"--practice", "--retention=ninety"}, "the retention must be from 0.70 to 0.97, not 'ninety'"},
      {{"--practice", "--new=-1"}, "the number of new verses a day must be from 0 to 1000, not '-1'"},
      {{"--practice", "--new=1001"}, "the number of new verses a day must be from 0 to 1000, not '1001'"},
      {{"--new=3"}, "option '--new' goes with --practice or --stats"},
      {{"--stats", "--ahead"}, "option '--ahead' goes with --practice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    std::vector<std::string> args = c.args;
    args.push_back("--plain");
    PlainRun run(dir, args, {"XDG_STATE_HOME=" + dir + "/state"});
    EXPECT_EQ(run.wait_exit(), 2);
    EXPECT_EQ(run.error_output(),
              "talvquiz: " + c.told + "\nTry 'talvquiz --help' for more information.\n");
    EXPECT_EQ(run.output(), "");
  }
}

// ---------------------------------------------------------------------------------------
// The practice of old carried over.

// The state file of old and its journal, as the boxes of old kept them: each verse's key,
// box and last run.
std::string old_line(int verse, int box, int last) {
  return practice::key_text(practice::verse_key(*reinterpret_cast<const verses::TALVO*>(
             tmuxtest::numbered_record(verse).data()))) +
         " " + std::to_string(box) + " " + std::to_string(last) + "\n";
}

TEST(PracticeDays, TheBoxesOfOldBecomeReviewsAndTheScheduleFollows) {
  const std::string dir = dir_with_verses("days-old", tmuxtest::numbered_file(6));
  const std::string verse_path = std::filesystem::canonical(dir + "/TALVO.TXT").string();
  const std::string folder = dir + "/state/talvorine";
  std::filesystem::create_directories(folder);
  const std::string state = folder + "/" + practice::path_tag(verse_path) + ".practice";
  std::vector<std::string> verses = {old_line(0, 1, 3), old_line(1, 4, 3), old_line(2, 5, 2)};
  std::sort(verses.begin(), verses.end());
  std::string text = "talvorine practice 1\nverses " + verse_path + "\nrun 3\n";
  for (const std::string& line : verses) text += line;
  tmuxtest::write_file(state, text);
  tmuxtest::write_file(state + ".journal", old_line(3, 2, 4));
  for (const std::string& path : {state, state + ".journal"})
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::from_sys(
                  std::chrono::sys_seconds(std::chrono::seconds(tmuxtest::kDayZero))));

  EXPECT_NE(statistics(dir, on_day(1)).find("Verses: 6, learned: 4, new: 2\nDue today: 1,"), std::string::npos);
  EXPECT_EQ(tmuxtest::read_file(state), text) << "the old files stay while nothing is written";
  const Practised day1 = practise(dir, on_day(1), {}, {"--new=0"});
  EXPECT_EQ(day1.asked, std::vector<int>{0}) << "box 1, a day later: " << day1.out;
  EXPECT_EQ(day1.err, "");
  EXPECT_FALSE(std::filesystem::exists(state)) << "once the reviews are written, the old files go";
  EXPECT_FALSE(std::filesystem::exists(state + ".journal"));
  EXPECT_EQ(practise(dir, on_day(2), {}, {"--new=0"}).asked, std::vector<int>{3}) << "box 2 (the journal's)";
  const Practised day8 = practise(dir, on_day(8), {}, {"--new=0"});
  EXPECT_EQ(std::count(day8.asked.begin(), day8.asked.end(), 1), 1) << "box 4, eight days later";
  EXPECT_EQ(std::count(day8.asked.begin(), day8.asked.end(), 2), 0) << "box 5 waits sixteen";
}

// ---------------------------------------------------------------------------------------
// Machines sharing a folder.

std::vector<std::string> review_files(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().string().ends_with(".reviews")) found.push_back(e.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

// Two machines (each its own id, in its own default folder) share a folder named by
// --state-dir or TALVORINE_STATE_DIR: each writes a file of its own, named by its host, and
// reads both; a review a sync put in both counts once, and a file cut short by a sync is
// read up to its last whole review.
TEST(PracticeDays, TwoMachinesShareAFolderAndEveryReviewCountsOnce) {
  const std::string dir = dir_with_verses("days-machines", tmuxtest::numbered_file(8));
  const std::string shared = dir + "/shared";
  const auto machine = [&](const std::string& name) {
    return std::vector<std::string>{"XDG_STATE_HOME=" + dir + "/" + name, "TALVORINE_STATE_DIR=" + shared};
  };
  const Practised one = practise(dir, on_day(0), {}, {"--new=3"}, machine("one"));
  ASSERT_EQ(one.asked.size(), 3u) << one.out << one.err;
  const Practised two = practise(dir, on_day(0, 1), {}, {"--new=5", "--state-dir", shared}, machine("two"));
  EXPECT_EQ(two.asked.size(), 2u) << "the other machine's three new verses count: " << two.out;
  std::vector<std::string> files = review_files(shared);
  ASSERT_EQ(files.size(), 2u);
  const std::string id_of_two = tmuxtest::read_file(dir + "/two/talvorine/machine-id").substr(0, 16);
  if (!files[1].ends_with(id_of_two + ".reviews")) std::swap(files[0], files[1]);
  ASSERT_TRUE(files[1].ends_with(id_of_two + ".reviews")) << files[1];
  // The second machine's file as another host's, with the first's reviews in it too, and
  // its last review cut short.
  const std::string other = shared + "/otherhost-00000000000000ab.reviews";
  const std::string first = tmuxtest::read_file(files[0]);
  const std::string second = tmuxtest::read_file(files[1]);
  const std::string a_review = second.substr(second.find('\n') + 1);
  tmuxtest::write_file(other, second + first.substr(first.find('\n') + 1) + a_review.substr(0, 25));
  std::filesystem::remove(files[1]);
  std::vector<std::string> env = on_day(0, 2);
  env.push_back("XDG_STATE_HOME=" + dir + "/one");
  PlainRun stats(dir, {"--stats", "--state-dir=" + shared}, env);
  EXPECT_EQ(stats.wait_exit(), 0);
  EXPECT_TRUE(stats.output().starts_with("Verses: 8, learned: 5, new: 3\n")) << stats.output();
  EXPECT_NE(stats.output().find("\nReviewed today: 5\n"), std::string::npos) << "each review once";
  EXPECT_EQ(stats.error_output(), "talvquiz: skipped an unfinished last line of the reviews " + other +
                                      ", which are left as they are\n");
  const Practised next = practise(dir, on_day(1), {}, {"--new=5"}, machine("one"));
  EXPECT_EQ(next.asked.size(), 3u) << "the three left: " << next.out;
  files = review_files(shared);
  EXPECT_EQ(files.size(), 2u) << "each machine's file, and no other";
}

// ---------------------------------------------------------------------------------------
// Edited verses.

// A verse edited by a word keeps its history; one with the same answer and another text
// is new.
TEST(PracticeDays, AnEditedVerseKeepsItsHistory) {
  const std::string dir = dir_with_verses("days-edited", tmuxtest::numbered_file(6));
  ASSERT_EQ(practise(dir, on_day(0), {}, {"--new=6"}).asked.size(), 6u);
  std::string bytes = tmuxtest::numbered_file(6);
  const std::string edited =
      tmuxtest::record({"Verse 02 under the hills", "where the grey wind goes", "", "the end of verse 2"},
                       tmuxtest::numbered_answer(2));
  const std::string other = tmuxtest::record({"Verse 04 of another text", "altogether"}, tmuxtest::numbered_answer(4));
  bytes.replace(2 * 320, 320, edited);
  bytes.replace(4 * 320, 320, other);
  tmuxtest::write_file(dir + "/TALVO.TXT", bytes);
  EXPECT_TRUE(statistics(dir, on_day(1)).starts_with("Verses: 6, learned: 5, new: 1\n"));
  const Practised day1 = practise(dir, on_day(1));
  EXPECT_EQ(day1.asked, std::vector<int>{4}) << "only the new one: " << day1.out;
  EXPECT_EQ(sorted(practise(dir, on_day(2)).asked), (std::vector<int>{0, 1, 2, 3, 5}))
      << "the edited verse is due with the others";
}

// ---------------------------------------------------------------------------------------
// Bad input in the state folder.

// A review file cut mid-line, with garbage lines, of a newer version, or that cannot be
// read: the good reviews are used, the rest is left as it is, and one line on standard
// error says what was skipped. A review in the future counts as one made now.
TEST(PracticeDays, BadReviewFilesAreSkippedToldAndLeftAsTheyAre) {
  const std::string dir = dir_with_verses("days-bad", tmuxtest::numbered_file(6));
  const std::string folder = dir + "/state/talvorine";
  std::filesystem::create_directories(folder);
  const auto review = [](int verse, long when, int grade) {
    return practice::key_text(practice::verse_key(
               *reinterpret_cast<const verses::TALVO*>(tmuxtest::numbered_record(verse).data()))) +
           " " + std::to_string(when) + " " + std::to_string(grade) + " choice\n";
  };
  const std::string head = "talvorine reviews 1\n";
  const long day0 = tmuxtest::kDayZero;
  const struct {
    std::string name;
    std::string bytes;
    std::string told;  // after the path
  } files[] = {
      {"cut-0000000000000001.reviews", head + review(0, day0, 3) + review(1, day0, 3).substr(0, 30),
       "skipped an unfinished last line of the reviews PATH, which are left as they are"},
      {"garbage-0000000000000002.reviews", head + "\x7f" "ELF garbage\n" + review(2, day0, 3) + "0123 x\n",
       "skipped 2 damaged lines of the reviews PATH, which are left as they are"},
      {"newer-0000000000000003.reviews", "talvorine reviews 2\n" + review(3, day0, 3),
       "the reviews PATH are of a newer version of talvquiz; they are not used, and the file is left as it is"},
      {"future-0000000000000004.reviews", head + review(4, day0 + 300 * tmuxtest::kDaySeconds, 3), ""},
  };
  std::string told;
  for (const auto& f : files) {
    tmuxtest::write_file(folder + "/" + f.name, f.bytes);
    std::string line = f.told;
    if (const std::size_t at = line.find("PATH"); at != std::string::npos) line.replace(at, 4, folder + "/" + f.name);
    if (!line.empty()) told += "talvquiz: " + line + "\n";
  }
  ASSERT_EQ(::mkdir((folder + "/directory-0000000000000005.reviews").c_str(), 0700), 0);
  told += "talvquiz: cannot read the reviews " + folder +
          "/directory-0000000000000005.reviews (Is a directory); they are not used\n";
  // The folder is read in the order of the names.
  std::vector<std::string> lines = tmuxtest::split_lines(told);
  std::sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
    return a.substr(a.find(folder)) < b.substr(b.find(folder));
  });
  told.clear();
  for (const std::string& line : lines) told += line + "\n";

  std::vector<std::string> env = on_day(1);
  env.push_back("XDG_STATE_HOME=" + dir + "/state");
  PlainRun stats(dir, {"--stats"}, env);
  EXPECT_EQ(stats.wait_exit(), 0);
  EXPECT_TRUE(stats.output().starts_with("Verses: 6, learned: 3, new: 3\n")) << stats.output();
  EXPECT_NE(stats.output().find("\nReviewed today: 1\n"), std::string::npos) << "the review of the future: " << stats.output();
  EXPECT_EQ(stats.error_output(), told);
  const Practised run = practise(dir, on_day(1), {}, {"--new=0"});
  EXPECT_EQ(run.err, told);
  for (const auto& f : files) EXPECT_EQ(tmuxtest::read_file(folder + "/" + f.name), f.bytes) << f.name;
}

}  // namespace
