// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counted in days from 1 January 1970. A fixed day, passed to the calls that need one, keeps
// weekdays and dates such as "Fri 8 Jan" the same whenever the tests run.
constexpr int kToday = 20823;  // Tuesday 5 January 2027

// Last reviewed today, so counting it as it stands adds to "Reviewed today"; figures_of moves that
// day back.
practice::Standing standing_due(int due_day) {
  practice::Standing s;
  s.last_day = kToday;
  s.due_day = due_day;
  return s;
}

// A file of verses: `fresh` never reviewed, and one learned verse due on each day given.
practice::Figures figures_of(long fresh, const std::vector<int>& due_days) {
  practice::Figures figures;
  // A null standing stands for a verse never reviewed: it raises the total but not the learned
  // count.
  for (long i = 0; i < fresh; ++i) figures.count(nullptr, kToday);
  for (const int day : due_days) {
    practice::Standing s = standing_due(day);
    // The cap at yesterday matters for days due more than 9 days ahead: kToday + 14 would
    // otherwise give a last review on kToday + 4. No verse made here counts as reviewed or new
    // today.
    s.last_day = std::min(day - 10, kToday - 1);
    s.first_day = s.last_day - 3;
    figures.count(&s, kToday);
  }
  return figures;
}

TEST(PracticeTexts, TheLineOfTheDay) {
  // The due and new counts are the arguments, not taken from the figures, where all six learned
  // verses are long overdue. The total is 40 fresh + 6 learned = 46.
  EXPECT_EQ(quiz::practice_start_line(3, 2, figures_of(40, {1, 2, 3, 4, 5, 6})), "Today: 3 due, 2 new; 6 of 46 verses learned");
  EXPECT_EQ(quiz::practice_start_line(0, 1, figures_of(1, {})), "Today: 0 due, 1 new; 0 of 1 verse learned");
}

TEST(PracticeTexts, WhenAVerseComesBack) {
  // The flag outweighs the due day: the same standing, due tomorrow, reads differently without it.
  EXPECT_EQ(quiz::comes_back(standing_due(kToday + 1), kToday, true), "Again later today");
  EXPECT_EQ(quiz::comes_back(standing_due(kToday + 1), kToday, false), "Next: tomorrow");
  EXPECT_EQ(quiz::comes_back(standing_due(kToday + 14), kToday, false), "Next: in 14 days");
  // The question index counts from 0, so 2 is shown as 3.
  EXPECT_EQ(quiz::again_number(2, 20), "Again: 3 out of 20");
}

TEST(PracticeTexts, TheStatisticsLines) {
  // With the verse due in 3 days added below, the next 7 days hold 2 + 1 + 1 = 4; day 8 falls
  // outside.
  practice::Figures figures = figures_of(2, {kToday + 1, kToday + 1, kToday + 7, kToday + 8});
  practice::Standing today = standing_due(kToday + 3);
  // 7 of 8 is 87.5%, shown rounded up as 88%.
  today.recalled = 7;
  today.asked = 8;
  figures.count(&today, kToday);
  EXPECT_EQ(quiz::practice_statistics(figures, kToday, 0.9),
            (std::vector<std::string>{"Reviewed today: 1", "Due tomorrow: 2, in the next 7 days: 4",
                                      "Retention, last 30 days: 88% of 8 (wanted 90%)"}));
  EXPECT_EQ(quiz::practice_statistics(figures_of(3, {}), kToday, 0.85).back(),
            "Retention, last 30 days: none measured yet (wanted 85%)");
}

TEST(PracticeTexts, NothingDueAndTheNextVerses) {
  // Only the nearest day ahead is named, with its own count: the verse due in 9 days is left out
  // of "2 verses tomorrow".
  const struct {
    const char* name;
    practice::Figures figures;
    std::string nothing_due;
    std::string note;
  } cases[] = {
      {"none learned", figures_of(5, {}), "Nothing is due today.", ""},
      {"tomorrow", figures_of(0, {kToday + 1, kToday + 1, kToday + 9}), "Nothing is due today. Next: 2 verses tomorrow.",
       "; next: 2 verses tomorrow"},
      {"on friday", figures_of(0, {kToday + 3}), "Nothing is due today. Next: 1 verse on Fri 8 Jan.",
       "; next: 1 verse on Fri 8 Jan"},
      {"more today", figures_of(0, {kToday, kToday - 4, kToday + 3}), "Nothing is due today. Next: 1 verse on Fri 8 Jan.",
       "; 2 more due today"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case has two verses due, so only its note is compared.
    if (c.figures.due == 0) {
      EXPECT_EQ(quiz::nothing_due(c.figures, kToday), c.nothing_due);
    }
    EXPECT_EQ(quiz::next_due_note(c.figures, kToday), c.note);
  }
}

// The report of --stats: the figures and the parameters in use, then a row a day for 30
// days, today's with the verses overdue, each bar in proportion to the busiest day's, every
// row within 80 columns.
TEST(PracticeTexts, TheReportAndItsForecast) {
  std::vector<int> due_days(3, kToday - 2);  // overdue
  due_days.push_back(kToday);
  for (int i = 0; i < 8; ++i) due_days.push_back(kToday + 2);
  // The last of the 30 rows, which run from today (0) to day 29.
  due_days.push_back(kToday + 29);
  // Still counted as learned: 3 + 1 + 8 + 1 + 1 = 14.
  due_days.push_back(kToday + 30);  // past the forecast
  practice::Settings settings;
  settings.new_per_day = 7;
  const std::string report =
      quiz::practice_report(figures_of(10, due_days), kToday, settings, "Parameters: the ones in use");
  std::istringstream in(report);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // An assertion that ends the test, since the lines are indexed up to 37 below.
  ASSERT_EQ(lines.size(), 6u + 2u + 30u);
  EXPECT_EQ(lines[0], "Verses: 24, learned: 14, new: 10");
  EXPECT_EQ(lines[1], "Due today: 4, new today: 0 (at most 7 a day)");
  EXPECT_EQ(lines[2], "Reviewed today: 0");
  EXPECT_EQ(lines[3], "Due tomorrow: 0, in the next 7 days: 8");
  EXPECT_EQ(lines[5], "Parameters: the ones in use");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "Due in the next 30 days:");
  // The busiest day's bar is 56 wide, so 4 of 8 gives 28, and 1 of 8 gives 7. The 3 overdue verses
  // are in today's 4.
  EXPECT_EQ(lines[8], "Tue 5 Jan  " + std::string(28, '#') + " 4") << "4 of the busiest day's 8";
  EXPECT_EQ(lines[9], "Wed 6 Jan");
  EXPECT_EQ(lines[10], "Thu 7 Jan  " + std::string(56, '#') + " 8");
  EXPECT_EQ(lines[37], "Wed 3 Feb  " + std::string(7, '#') + " 1");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  const std::string idle = quiz::practice_report(figures_of(2, {}), kToday, settings, "Parameters: the defaults");
  // The line break right after each date shows that no bar, count or trailing blank follows it.
  EXPECT_NE(idle.find("\nTue 5 Jan\nWed 6 Jan\n"), std::string::npos) << "no bars without verses due";
}

}  // namespace
