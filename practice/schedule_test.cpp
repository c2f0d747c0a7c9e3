// SPDX-License-Identifier: MIT
#include "practice/schedule.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using practice::ReviewIndex;
using practice::Standing;

// In seconds, the unit of the times in these tests; the helper below multiplies it by days that
// may be fractions.
constexpr std::int64_t kDay = 86400;
// Tuesday 5 January 2027, 10:00 UTC: day 20823.
constexpr std::int64_t kMorning = 1799143200;
// Days are counted from 1 January 1970: 20823 * 86400 is 1799107200, and the 36000 seconds left to
// kMorning are its ten hours.
constexpr int kToday = 20823;

// The local time zone for one test.
class Zone {
 public:
  // The zone belongs to the whole process, and tzset() makes the C library take up the changed TZ.
  // Two of these must not overlap, as the one ending first would change the zone under the other.
  explicit Zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Goes to UTC0 whatever TZ was before, so that a test does not pass its zone on to the next one.
  ~Zone() {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
};

TEST(Calendar, DaysAreTheLocalZonesCalendarDays) {
  {
    // The object needs its name: a temporary would end with this statement, and the zone with it.
    // The braces end this zone before the next one begins.
    const Zone utc("UTC0");
    practice::Calendar calendar(kMorning);
    EXPECT_EQ(calendar.today(), kToday);
    // kMorning less 36000 seconds is 1799107200, the first second of the day; one second less
    // already belongs to the day before.
    EXPECT_EQ(calendar.day_of(kMorning - 10 * 3600), kToday) << "midnight";
    EXPECT_EQ(calendar.day_of(kMorning - 10 * 3600 - 1), kToday - 1);
    EXPECT_EQ(calendar.day_of(0), 0);
    // Days before 1970 round downwards: a plain integer division of -1 by 86400 would give 0 and
    // make the day around time 0 almost twice as long.
    EXPECT_EQ(calendar.day_of(-1), -1);
  }
  {
    // An hour ahead of UTC in winter, two in summer (from the last Sunday of March, 28 March
    // 2027, 01:00 UTC).
    const Zone berlin("CET-1CEST,M3.5.0,M10.5.0/3");
    practice::Calendar calendar(kMorning);
    EXPECT_EQ(calendar.day_of(kMorning + 12 * 3600 + 59 * 60), kToday) << "23:59 local, 22:59 UTC";
    EXPECT_EQ(calendar.day_of(kMorning + 13 * 3600), kToday + 1) << "00:00 local, 23:00 UTC";
    const std::int64_t summer = 1806193800;  // 28 March 2027 00:30 UTC, 01:30 local
    // The clocks go forward half an hour after this time, so the day begins with one offset from
    // UTC and ends with another.
    const int that_day = calendar.day_of(summer);
    EXPECT_EQ(calendar.day_of(summer + 21 * 3600 + 29 * 60), that_day) << "23:59 in summer time";
    // 00:30 and 21:30 make 22:00 UTC, midnight at two hours ahead. With the winter offset it would
    // be 23:00 of the same day, so this fails if one offset is used for all times.
    EXPECT_EQ(calendar.day_of(summer + 21 * 3600 + 30 * 60), that_day + 1) << "00:00 in summer time, 22:00 UTC";
  }
}

TEST(Calendar, DatesAreWrittenShort) {
  EXPECT_EQ(practice::Calendar::date_text(0), "Thu 1 Jan");
  EXPECT_EQ(practice::Calendar::date_text(20462), "Fri 9 Jan");
  EXPECT_EQ(practice::Calendar::date_text(kToday), "Tue 5 Jan");
  // The text has no year: 365 days are 52 weeks and one day, so only the weekday differs from the
  // line above.
  EXPECT_EQ(practice::Calendar::date_text(kToday + 365), "Wed 5 Jan");
}

// ---------------------------------------------------------------------------------------
// The index of the reviews.

TEST(ReviewIndex, TheSameReviewFromTwoFilesCountsOnce) {
  ReviewIndex index;
  const practice::Review a{5, kMorning, 3, "choice", {}};
  // The mode and the fields differ from `a`, but neither is part of what makes two reviews the
  // same.
  const practice::Review a_elsewhere{5, kMorning, 3, "type", {{"answer", "00000001"}, {"words", "aa"}}};
  const practice::Review a_other_grade{5, kMorning, 1, "choice", {}};
  const practice::Review b{4, kMorning + 5, 3, "choice", {}};
  // Five reviews go in, out of order: three are the same one of verse 5, which leaves one of verse
  // 4 and two of verse 5.
  for (const practice::Review& r : {a, b, a_elsewhere, a, a_other_grade}) index.add(r);
  index.sort();
  ASSERT_EQ(index.all().size(), 3u);
  EXPECT_EQ(index.of(4).size(), 1u);
  ASSERT_EQ(index.of(5).size(), 2u) << "a review is the same when its verse, time and grade match";
  EXPECT_EQ(index.of(5)[0].grade(), 1);
  EXPECT_EQ(index.of(5)[1].grade(), 3);
  EXPECT_TRUE(index.of(5)[1].has_likeness()) << "kept with one of its copies";
  EXPECT_TRUE(index.of(6).empty());
  index.copy(5, 9);
  // Copied entries need another sort before of() is asked for them, as after any add.
  index.sort();
  ASSERT_EQ(index.of(9).size(), 2u);
  EXPECT_FALSE(index.of(9)[1].has_likeness()) << "the old verse's likeness is not the new one's";
  EXPECT_EQ(index.of(9)[1].time(), kMorning);
}

TEST(ReviewIndex, ACarriedReviewNeedsItsBox) {
  ReviewIndex index;
  index.add(practice::Review{1, kMorning, 3, "carried", {{"box", "4"}}});
  // The three bits an entry has for the box could hold a 6, so this review is dropped for its
  // value and not for want of room. The third one is dropped because it has no box at all.
  index.add(practice::Review{2, kMorning, 3, "carried", {{"box", "6"}}});
  index.add(practice::Review{3, kMorning, 3, "carried", {}});
  index.sort();
  ASSERT_EQ(index.all().size(), 1u);
  EXPECT_EQ(index.all()[0].box(), 4);
}

// ---------------------------------------------------------------------------------------
// A verse's standing.

class Standings : public testing::Test {
 protected:
  Standings() : zone_("UTC0"), calendar_(kMorning) {}
  // The standing of reviews given as (days before today, grade), at 10:00 on their days.
  Standing of(const std::vector<std::pair<double, int>>& reviews, int box = 0) {
    // The pairs may come in any order, since sort() puts them by time, but there must be at least
    // one: standing_of() asks for a review when it has no standing to go on from.
    ReviewIndex index;
    for (const auto& [days_before, grade] : reviews) {
      // Fractions of a day give other hours, and a negative number a time after now: -30 is 30
      // days ahead.
      practice::Review r{1, kMorning - static_cast<std::int64_t>(days_before * kDay), grade,
                         box > 0 ? "carried" : "choice", {}};
      if (box > 0) r.fields.push_back({"box", std::to_string(box)});
      index.add(r);
    }
    index.sort();
    // The schedule is made anew at each call, because it works out its days per stability when
    // constructed; a test can thus change settings_ between two calls.
    return practice::Schedule(settings_).standing_of(index.of(1), calendar_);
  }
  // Must stay declared before calendar_: members are constructed in the order of their
  // declaration, so the zone is set when the calendar is made, and it outlives the calendar.
  Zone zone_;
  practice::Calendar calendar_;
  practice::Settings settings_;
};

TEST_F(Standings, FollowTheModelByCalendarDays) {
  // (0, 2), (2, 3), (8, 4) of the model's table, ending today: S 33.3371, due in 33 days.
  const Standing s = of({{8, 2}, {6, 3}, {0, 4}});
  // The tolerance is half of the fourth decimal, the precision the expected figures are written
  // with.
  EXPECT_NEAR(s.memory.stability, 33.3371, 5e-5);
  EXPECT_NEAR(s.memory.difficulty, 3.4509, 5e-5);
  EXPECT_EQ(s.first_day, kToday - 8);
  EXPECT_EQ(s.last_day, kToday);
  EXPECT_EQ(s.due_day, kToday + 33);
  // Two reviews within one calendar day, hours apart, use the same-day formula.
  const Standing same_day = of({{0.4, 3}, {0.01, 3}});
  // 0.4 days before 10:00 is 00:24 and 0.01 days before is 09:45:36, both today; from 0.42 on, the
  // first would fall on yesterday. The stability is the 2.3065 that the next test takes for a
  // single review of grade 3, so the second review has not raised it.
  EXPECT_NEAR(same_day.memory.stability, 2.3065, 5e-5);
  EXPECT_NEAR(same_day.memory.difficulty, 2.1112, 5e-5);
}

TEST_F(Standings, ARetentionAsksForAnotherInterval) {
  settings_.retention = 0.7;
  EXPECT_EQ(of({{0, 3}}).due_day, kToday + practice::interval_days(2.3065, 0.7));
  settings_.retention = 0.97;
  // A higher retention brings the due day nearer: the same single review is now due on the next
  // day.
  EXPECT_EQ(of({{0, 3}}).due_day, kToday + 1);
}

TEST_F(Standings, ACarriedBoxIsItsIntervalInDays) {
  for (int box = 1; box <= 5; ++box) {
    SCOPED_TRACE(box);
    const Standing s = of({{3, box == 1 ? 1 : 3}}, box);
    // The boxes stand for 1, 2, 4, 8 and 16 days. For a review three days ago, box 1 was due two
    // days ago, box 3 is due tomorrow and box 5 in 13 days.
    EXPECT_DOUBLE_EQ(s.memory.stability, 1 << (box - 1));
    EXPECT_EQ(s.due_day, kToday - 3 + (1 << (box - 1)));
  }
}

// A review in the future (a clock that went backwards) counts as one made now.
TEST_F(Standings, AReviewInTheFutureCountsAsMadeNow) {
  const Standing s = of({{5, 3}, {-30, 3}});
  const Standing now = of({{5, 3}, {0, 3}});
  // Without the limit to now, the last day would be 30 days after today, and the due day later
  // still.
  EXPECT_EQ(s.last_day, kToday);
  EXPECT_DOUBLE_EQ(s.memory.stability, now.memory.stability);
  EXPECT_EQ(s.due_day, now.due_day);
}

// The retention measured: the reviews on a later day within the last 30 days.
TEST_F(Standings, CountTheirRecallsOfTheLastThirtyDays) {
  // The 30 days are today and the 29 before it. The review 40 days ago has none before it, and the
  // one 35 days ago is too old. The two 29 days ago have the same time, so the sort puts grade 1
  // first: it is counted, as forgotten, and the grade 3 after it is not, being on the same day.
  const Standing s = of({{40, 3}, {35, 3}, {29, 1}, {29, 3}, {20, 3}, {10, 2}, {0, 1}});
  EXPECT_EQ(s.asked, 4) << "29 days ago (the first of the day), 20, 10 and today";
  EXPECT_EQ(s.recalled, 2) << "hard counts as recalled";
}

TEST_F(Standings, AnAnswerMovesTheStandingAsAReview) {
  const Standing before = of({{8, 2}, {6, 3}});
  // Given a day instead of a time, after_answer() must reach what replaying the whole history
  // gives; otherwise the due day told after an answer would change at the next run.
  const Standing after = practice::Schedule(settings_).after_answer(before, 4, kToday);
  const Standing replayed = of({{8, 2}, {6, 3}, {0, 4}});
  EXPECT_DOUBLE_EQ(after.memory.stability, replayed.memory.stability);
  EXPECT_EQ(after.due_day, replayed.due_day);
  EXPECT_EQ(after.asked, replayed.asked);
  const Standing first = practice::Schedule(settings_).after_answer(std::nullopt, 1, kToday);
  EXPECT_EQ(first.first_day, kToday);
  EXPECT_EQ(first.due_day, kToday + 1);
}

// ---------------------------------------------------------------------------------------
// The pick.

Standing due(int last_days_ago, double stability) {
  // The times and the last grade stay 0, as the tests below set up only days and memory. The first
  // day equals the last, so a verse with 0 days ago also counts as first reviewed today.
  Standing s;
  s.memory = {stability, 5};
  s.last_day = kToday - last_days_ago;
  s.first_day = s.last_day;
  s.due_day = s.last_day + practice::interval_days(stability, 0.9);
  return s;
}

std::vector<int> records_of(const std::vector<practice::Chosen>& chosen) {
  std::vector<int> records;
  for (const practice::Chosen& c : chosen) records.push_back(c.record);
  return records;
}

TEST(Picker, DueByRetrievabilityThenNewThenNoMore) {
  const std::vector<Standing> known = {
      due(10, 2),   // 0: R 0.65, due 8 days ago
      due(3, 3),    // 1: R 0.90, due today
      due(20, 20),  // 2: R 0.90, due today
      due(30, 10),  // 3: R 0.76
      due(1, 8),    // 4: not due
      due(5, 40),   // 5: not due
  };
  // Four verses are due and two new ones allowed, so 6 is the most that can be chosen: a count of
  // 3 is filled by due verses alone, and 20 still gives 6.
  for (const int count : {0, 1, 3, 6, 20}) {
    SCOPED_TRACE(count);
    practice::Picker picker(kToday, false, count, 1);
    for (std::size_t i = 0; i < known.size(); ++i) picker.add(static_cast<int>(i), i, &known[i]);
    // New verses have records from 10 on, which is how the checks below tell them from the known
    // ones.
    for (int n = 10; n < 15; ++n) picker.add(n, static_cast<practice::VerseKey>(n), nullptr);
    // By days since the last review over stability: 10/2 is 5, 30/10 is 3, and 3/3 and 20/20 are
    // both 1. Records 1 and 2 tie there, so the later parts of the rank order them.
    std::vector<int> expected = {0, 3, 1, 2};
    const std::vector<int> chosen = records_of(picker.chosen(2));
    ASSERT_EQ(chosen.size(), std::min<std::size_t>(count, 6));
    expected.resize(std::min<std::size_t>(count, 4));
    EXPECT_EQ(std::vector<int>(chosen.begin(), chosen.begin() + static_cast<long>(expected.size())), expected);
    for (std::size_t i = expected.size(); i < chosen.size(); ++i) EXPECT_GE(chosen[i], 10) << "then new verses";
  }
  practice::Picker none(kToday, false, 20, 1);
  for (std::size_t i = 4; i < known.size(); ++i) none.add(static_cast<int>(i), i, &known[i]);
  EXPECT_EQ(records_of(none.chosen(5)), std::vector<int>{}) << "nothing due, no new verse";
}

TEST(Picker, AheadTheVersesDueSoonestFollow) {
  // These are due in 29, 7 and 3 days, and 18 days ago.
  const std::vector<Standing> known = {due(1, 30), due(1, 8), due(0, 3), due(20, 2)};
  practice::Picker picker(kToday, true, 20, 1);
  for (std::size_t i = 0; i < known.size(); ++i) picker.add(static_cast<int>(i), i, &known[i]);
  picker.add(9, 9, nullptr);
  EXPECT_EQ(records_of(picker.chosen(0)), (std::vector<int>{3, 2, 1, 0})) << "the due one, then by due day";
  // A new verse goes after the due one but before those not yet due.
  EXPECT_EQ(records_of(picker.chosen(1)), (std::vector<int>{3, 9, 2, 1, 0}));
}

TEST(Picker, NewVersesComeInRandomOrder) {
  std::set<int> firsts;
  for (std::uint64_t seed = 0; seed < 20; ++seed) {
    practice::Picker picker(kToday, false, 1, seed);
    for (int i = 0; i < 10; ++i) picker.add(i, static_cast<practice::VerseKey>(i), nullptr);
    firsts.insert(records_of(picker.chosen(1)).at(0));
  }
  // An order that ignored the seed would give one first verse for all 20 seeds. The bound is
  // loose, since which verse a seed puts first is not fixed here.
  EXPECT_GT(firsts.size(), 3u);
}

// ---------------------------------------------------------------------------------------
// The figures.

// Days far from today count as the near ones do: a year overdue, decades ahead.
TEST(Figures, CountDaysFarAndNear) {
  practice::Figures figures;
  // The days sit on both sides of the array's edges: with 366 days before today and 4096 in all,
  // it runs to today + 3729, and today + 3730 is the first day after it kept in the map. They must
  // be distinct and ascending for the walk below.
  const std::vector<int> days = {kToday - 4000, kToday - 366, kToday - 365, kToday, kToday + 3729, kToday + 3730,
                                 kToday + 36500};
  for (const int day : days) {
    Standing s = due(3, 3);
    s.due_day = day;
    figures.count(&s, kToday);
  }
  EXPECT_EQ(figures.due, 4);
  EXPECT_EQ(figures.due_between(INT32_MIN, INT32_MAX), 7);
  EXPECT_EQ(figures.due_between(kToday - 366, kToday - 365), 2);
  // One of the two is in the array and the other in the map, so the sum has to join both.
  EXPECT_EQ(figures.due_between(kToday + 3729, kToday + 3730), 2);
  int day = INT32_MIN;
  for (const int expected : days) {
    const auto next = figures.next_due_after(day);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, (std::pair<int, long>{expected, 1}));
    // The search begins strictly after the day given, so passing back the day found moves on to
    // the next one.
    day = next->first;
  }
  EXPECT_EQ(figures.next_due_after(day), std::nullopt);
}

TEST(Figures, CountTheVersesAndTakeThemOutAgain) {
  practice::Figures figures;
  Standing today = due(0, 3);
  today.recalled = 2;
  today.asked = 3;
  const Standing late = due(10, 2);
  const Standing soon = due(2, 3);
  // A verse without a standing adds to `verses` alone, hence 4 verses but 3 learned.
  figures.count(nullptr, kToday);
  // as_const makes the first pointer a const one like the others; a braced list of differing
  // pointer types would not compile here.
  for (const Standing* s : {&std::as_const(today), &late, &soon}) figures.count(s, kToday);
  EXPECT_EQ(figures.verses, 4);
  EXPECT_EQ(figures.learned, 3);
  EXPECT_EQ(figures.due, 1);
  EXPECT_EQ(figures.new_today, 1);
  EXPECT_EQ(figures.reviewed_today, 1);
  EXPECT_EQ(figures.recalled, 2);
  EXPECT_EQ(figures.asked, 3);
  EXPECT_EQ(figures.due_between(kToday + 1, kToday + 1), 1) << "the one reviewed 2 days ago, due in 3";
  // `soon` is due tomorrow and `today` in 3 days; `late`, due 8 days ago, is outside the range.
  EXPECT_EQ(figures.due_between(kToday + 1, kToday + 7), 2);
  EXPECT_EQ(figures.due_between(INT32_MIN, kToday), 1);
  EXPECT_EQ(figures.next_due_after(kToday), (std::pair<int, long>{kToday + 1, 1}));
  EXPECT_EQ(figures.next_due_after(kToday + 1), (std::pair<int, long>{kToday + 3, 1})) << "the one reviewed today";
  EXPECT_EQ(figures.next_due_after(kToday + 3), std::nullopt);
  // Taking a verse out needs the same standing and the same today it was counted with, since each
  // figure and the due day are worked out from them again.
  figures.count(&today, kToday, -1);
  figures.count(&soon, kToday, -1);
  EXPECT_EQ(figures.verses, 2);
  EXPECT_EQ(figures.new_today, 0);
  EXPECT_EQ(figures.asked, 0);
  // The days whose verses were all taken out must be passed over, not returned with a count of 0.
  EXPECT_EQ(figures.next_due_after(INT32_MIN), (std::pair<int, long>{kToday - 8, 1})) << "the one left";
  EXPECT_EQ(figures.due_between(kToday - 8, kToday + 3), 1);
}

}  // namespace
