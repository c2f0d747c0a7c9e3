// SPDX-License-Identifier: MIT
#include "fitting/command.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "files/files.h"
#include "fitting/in_use.h"
#include "fitting/parameter_file.h"
#include "fitting/simulated_learner.h"
#include "practice/history.h"
#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using fitting::Source;
using fitting::VerseHistory;

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirstDay = 19700;  // 8 Dec 2023

verses::TALVO verse_numbered(std::size_t n, const char* file) {
  verses::TALVO record;
  std::memset(&record, ' ', sizeof record);
  const std::string text = std::string(file) + " verse " + std::to_string(n);
  std::memcpy(record.text[0], text.data(), text.size());
  std::memset(record.verse, 0, sizeof record.verse);
  std::memcpy(record.verse, text.data(), std::min(text.size(), sizeof record.verse - 1));
  return record;
}

// A state folder holding a made-up history, written as a machine's review file, for the
// verses of one verse file (and, with `others`, of another one too).
class FitCommand : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    dir_ = scratchtest::make_dir("fit");
    verse_path_ = dir_ + "/TALVO.TXT";
  }

  // Writes `history` as the reviews of the verses of the file `file` (numbered from 0);
  // with `keys`, their keys are added there.
  void write_reviews(const std::vector<VerseHistory>& history, const char* file, practice::VerseKeys* keys) {
    std::ofstream out(dir_ + "/" + practice::review_file_name(file, 1), std::ios::app);
    out << practice::kReviewsHeading << "\n";
    for (std::size_t v = 0; v < history.size(); ++v) {
      const verses::TALVO record = verse_numbered(v, file);
      if (keys != nullptr) keys->add(static_cast<int>(v), record);
      for (const practice::Step& step : history[v]) {
        const std::int64_t time = kFirstDay * kDay + std::llround(step.day * kDay);
        out << practice::review_line({practice::verse_key(record), time, step.grade, "choice", {}});
        latest_ = std::max(latest_, time);
      }
    }
    if (keys != nullptr) keys->sort();
  }

  // Writes the reviews of `history`'s verses of the file `file` again, as practice takes
  // them over when each verse was edited in place: under the edited verse's key (a verse of
  // the file `edited`), at the same time and grade, with the field from=OLD. The edited
  // verses then go on with `later`, a day after their last review taken over.
  void write_taken_over(const std::vector<VerseHistory>& history, const char* file, const char* edited,
                        int later) {
    std::ofstream out(dir_ + "/" + practice::review_file_name(edited, 2), std::ios::app);
    out << practice::kReviewsHeading << "\n";
    for (std::size_t v = 0; v < history.size(); ++v) {
      const practice::VerseKey was = practice::verse_key(verse_numbered(v, file));
      const practice::VerseKey now = practice::verse_key(verse_numbered(v, edited));
      std::int64_t last = 0;
      for (const practice::Step& step : history[v]) {
        last = kFirstDay * kDay + std::llround(step.day * kDay);
        out << practice::review_line({now, last, step.grade, "choice", {{"from", practice::key_text(was)}}});
      }
      out << practice::review_line({now, last + kDay, later, "choice", {}});
      latest_ = std::max(latest_, last + kDay);
    }
  }

  fitting::FitCommand command(bool all = false, bool reset = false) const {
    fitting::FitCommand c;
    c.dir = dir_;
    c.verse_path = all ? "" : verse_path_;
    c.verse_name = "TALVO.TXT";
    c.keys = all ? nullptr : &keys_;
    c.all = all;
    c.reset = reset;
    c.now = latest_ + kDay;
    return c;
  }

  static bool says(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

  std::string dir_;
  std::string verse_path_;
  practice::VerseKeys keys_;
  std::int64_t latest_ = 0;
};

// A learner of a weak memory, whose fit gains over the defaults clearly more than chance
// from a few thousand reviews.
std::vector<VerseHistory> weak_learners(std::size_t predicted, std::uint64_t seed) {
  fitting::simulation::Learner learner;
  learner.memory = fitting::simulation::weak_memory();
  learner.seed = seed;
  return fitting::simulation::practise(learner, predicted);
}

TEST_F(FitCommand, AFitThatPredictsBetterIsKeptAndUsedUntilItIsReset) {
  write_reviews(weak_learners(3000, 1), "TALVO.TXT", &keys_);
  write_reviews(weak_learners(3000, 2), "OTHER.TXT", nullptr);

  const fitting::Told fit = fitting::run_fit(command());
  EXPECT_EQ(fit.status, 0);
  EXPECT_TRUE(fit.err.empty());
  EXPECT_TRUE(says(fit.out, "The memory model fitted to TALVO.TXT's reviews, checked on the latest fifth:"));
  EXPECT_TRUE(says(fit.out, "default parameters"));
  EXPECT_TRUE(says(fit.out, "interval after a first right answer:"));
  EXPECT_TRUE(says(fit.out, "so it is kept"));
  EXPECT_TRUE(says(fit.out, "practice on TALVO.TXT schedules with it from now on."));
  const std::string own = fitting::own_parameters_path(dir_, verse_path_);
  EXPECT_TRUE(says(fit.out, "(" + own + "):"));

  const fitting::InUse in_use = fitting::parameters_in_use(dir_, verse_path_);
  ASSERT_EQ(in_use.source, Source::kOwn);
  EXPECT_TRUE(in_use.problems.empty());
  EXPECT_NE(in_use.parameters, practice::kDefaultParameters);
  const std::size_t reviews = in_use.fit->reviews;
  EXPECT_GE(reviews, 3000u) << "the verse file's own reviews";
  EXPECT_LT(reviews, 5000u) << "and not the other file's";
  const int fitted_on = static_cast<int>(latest_ / kDay) + 1;  // the command's now
  const time_t midday = static_cast<time_t>(fitted_on) * kDay + kDay / 2;
  struct tm date {};
  ::gmtime_r(&midday, &date);
  EXPECT_EQ(fitting::in_use_line(in_use), "Parameters: fitted to this verse file's " + std::to_string(reviews) +
                                              " reviews on " + practice::Calendar::date_text(fitted_on) + " " +
                                              std::to_string(1900 + date.tm_year));
  EXPECT_EQ(fitting::parameters_in_use(dir_, dir_ + "/ELSEWHERE.TXT").source, Source::kDefaults);

  const fitting::Told reset = fitting::run_fit(command(false, true));
  EXPECT_EQ(reset.status, 0);
  EXPECT_EQ(reset.out, (std::vector<std::string>{"The parameters fitted to TALVO.TXT's reviews are gone:",
                                                 "practice on TALVO.TXT schedules with the defaults."}));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(fitting::parameters_in_use(dir_, verse_path_).source, Source::kDefaults);
  EXPECT_EQ(fitting::in_use_line(fitting::parameters_in_use(dir_, verse_path_)), "Parameters: the defaults");
}

TEST_F(FitCommand, AFitToAllIsUsedByEveryVerseFileWithoutItsOwn) {
  write_reviews(weak_learners(1500, 1), "TALVO.TXT", &keys_);
  write_reviews(weak_learners(1500, 2), "OTHER.TXT", nullptr);
  const fitting::Told fit = fitting::run_fit(command(true));
  ASSERT_EQ(fit.status, 0);
  EXPECT_TRUE(says(fit.out, "The memory model fitted to all your reviews"));
  EXPECT_TRUE(says(fit.out, "practice on a verse file without a fit of its own schedules with it from now on."));
  EXPECT_TRUE(fs::exists(fitting::all_parameters_path(dir_)));
  const fitting::InUse elsewhere = fitting::parameters_in_use(dir_, dir_ + "/ELSEWHERE.TXT");
  EXPECT_EQ(elsewhere.source, Source::kAll);
  EXPECT_GE(elsewhere.fit->reviews, 3000u) << "both files' reviews";
  EXPECT_TRUE(fitting::in_use_line(elsewhere).starts_with("Parameters: fitted to all your "));

  // The verse file's own fit goes before it; reset, the fit to all is used again.
  ASSERT_EQ(fitting::run_fit(command()).status, 0);
  EXPECT_EQ(fitting::parameters_in_use(dir_, verse_path_).source, Source::kOwn);
  const fitting::Told reset = fitting::run_fit(command(false, true));
  EXPECT_TRUE(says(reset.out, "practice on TALVO.TXT schedules with the parameters fitted to all your reviews."));
  EXPECT_EQ(fitting::parameters_in_use(dir_, verse_path_).source, Source::kAll);
  EXPECT_EQ(fitting::run_fit(command(true, true)).status, 0);
  EXPECT_EQ(fitting::parameters_in_use(dir_, verse_path_).source, Source::kDefaults);
}

TEST_F(FitCommand, TooFewReviewsAreRefusedWithTheirCountAndNothingIsWritten) {
  // Verses each with a first review and one two days later: one review to predict each.
  write_reviews(std::vector<VerseHistory>(fitting::kLeastReviews - 1, VerseHistory{{0.5, 3}, {2.5, 3}}), "TALVO.TXT",
                &keys_);
  const std::string own = fitting::own_parameters_path(dir_, verse_path_);
  std::string problem;
  ASSERT_TRUE(fitting::write_parameter_file(own, fitting::KeptFit{}, problem));
  const std::string before = files::read_file(own).value_or("");
  const fitting::Told fit = fitting::run_fit(command());
  EXPECT_EQ(fit.status, 1);
  EXPECT_TRUE(fit.out.empty());
  EXPECT_EQ(fit.err, (std::vector<std::string>{
                         "too few reviews to fit the parameters to TALVO.TXT's reviews: 399 reviews a day or more "
                         "after the one before, and a fit needs at least 400"}));
  EXPECT_EQ(files::read_file(own).value_or(""), before) << "the fit there stays";
  EXPECT_EQ(fitting::run_fit(command(true)).status, 1);
  EXPECT_FALSE(fs::exists(fitting::all_parameters_path(dir_)));
}

// A learner of a weak memory whose latest reviews all went right (those of the calendar
// days after the first 85 % of them, all held out): the fit to the earlier ones, which
// expects less recall than the defaults everywhere, predicts them worse than the defaults. It is not kept, and a fit kept before
// goes too: the defaults are what the new evidence favours.
TEST_F(FitCommand, AFitThatPredictsNoBetterIsNotKept) {
  fitting::simulation::Learner weak;
  weak.memory = fitting::simulation::weak_memory();
  std::vector<VerseHistory> history = fitting::simulation::practise(weak, 2000);
  std::vector<double> days;
  for (const VerseHistory& verse : history)
    for (std::size_t i = 1; i < verse.size(); ++i) days.push_back(verse[i].day);
  std::sort(days.begin(), days.end());
  const double right_from = std::ceil(days[days.size() * 85 / 100]);
  for (VerseHistory& verse : history)
    for (practice::Step& step : verse)
      if (step.day >= right_from) step.grade = practice::kGood;
  write_reviews(history, "TALVO.TXT", &keys_);
  const std::string own = fitting::own_parameters_path(dir_, verse_path_);
  std::string problem;
  ASSERT_TRUE(fitting::write_parameter_file(own, fitting::KeptFit{}, problem));

  const fitting::Told fit = fitting::run_fit(command());
  EXPECT_EQ(fit.status, 0);
  EXPECT_TRUE(says(fit.out, "The fit predicts the held-out reviews no better than the defaults; it is not kept:"));
  EXPECT_TRUE(says(fit.out, "practice on TALVO.TXT schedules with the defaults."));
  EXPECT_FALSE(says(fit.out, "What changes for you"));
  EXPECT_FALSE(fs::exists(own));
}

// Every verse of a file edited, its reviews taken over by the edited verses, which were
// then reviewed once more: a fit to all the reviews counts each review once, as the edited
// verse's, whose history goes on from it, and the old verse's copy not at all.
TEST_F(FitCommand, AFitToAllCountsTheReviewsAnEditedVerseTookOverOnce) {
  const std::vector<VerseHistory> history = weak_learners(1500, 1);
  write_reviews(history, "TALVO.TXT", nullptr);
  const auto predicted = [](const fitting::Told& told) {
    const std::string counted = "Reviews predicted: ";
    return told.out.size() > 1 && told.out[1].starts_with(counted) ? std::stoul(told.out[1].substr(counted.size())) : 0;
  };
  const std::size_t before = predicted(fitting::run_fit(command(true)));
  ASSERT_GE(before, 1500u);

  write_taken_over(history, "TALVO.TXT", "EDITED.TXT", practice::kGood);
  // One review more for each verse: the one after the edit, predicted from those taken over.
  EXPECT_EQ(predicted(fitting::run_fit(command(true))), before + history.size());
}

// A parameter file that cannot be used is told, passed over and left as it is.
TEST_F(FitCommand, AParameterFileThatCannotBeUsedIsPassedOverAndLeftAsItIs) {
  const std::string own = fitting::own_parameters_path(dir_, verse_path_);
  const std::string bad = std::string(fitting::kParametersHeading) + "\nw 0.2\n";
  std::ofstream(own) << bad;
  const fitting::InUse defaults = fitting::parameters_in_use(dir_, verse_path_);
  EXPECT_EQ(defaults.source, Source::kDefaults);
  EXPECT_EQ(defaults.problems, (std::vector<std::string>{"cannot use the fitted parameters " + own +
                                                         " (has a damaged line \"w ...\"); the default "
                                                         "parameters are used"}));
  fitting::KeptFit all;
  all.parameters[2] = 4;
  std::string problem;
  ASSERT_TRUE(fitting::write_parameter_file(fitting::all_parameters_path(dir_), all, problem));
  const fitting::InUse from_all = fitting::parameters_in_use(dir_, verse_path_);
  EXPECT_EQ(from_all.source, Source::kAll);
  EXPECT_EQ(from_all.parameters[2], 4);
  ASSERT_EQ(from_all.problems.size(), 1u);
  EXPECT_TRUE(from_all.problems[0].ends_with("; the parameters fitted to all your reviews are used"));
  EXPECT_EQ(files::read_file(own).value_or(""), bad);
}

// The histories as the schedule sees them: by calendar day, each verse's reviews in order,
// a carried review with its box's stability, only the verses asked for.
TEST(FitHistories, AreTheIndexsReviewsOnTheirCalendarDays) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  practice::ReviewIndex index;
  const practice::VerseKey a = 5, b = 9, c = 7;
  index.add(practice::Review{a, 100 * kDay + 3600, 3, "choice", {}});
  index.add(practice::Review{a, 100 * kDay + 7200, 1, "choice", {}});
  index.add(practice::Review{a, 103 * kDay + 50000, 4, "choice", {}});
  index.add(practice::Review{b, 90 * kDay, 3, "carried", {{"box", "3"}}});
  index.add(practice::Review{b, 95 * kDay, 2, "type", {}});
  index.add(practice::Review{c, 99 * kDay, 3, "choice", {}});
  index.add(practice::Review{c, 200 * kDay, 3, "choice", {}});  // after now: counted as now
  index.sort();
  practice::Calendar calendar(150 * kDay);
  const auto all = fitting::histories_of(index, calendar, nullptr);
  ASSERT_EQ(all.size(), 3u);
  const auto steps = [](const VerseHistory& h) {
    std::vector<std::tuple<double, int, double>> out;
    for (const practice::Step& s : h) out.emplace_back(s.day, s.grade, s.stability);
    return out;
  };
  using T = std::tuple<double, int, double>;
  EXPECT_EQ(steps(all[0]), (std::vector<T>{{100, 3, 0}, {100, 1, 0}, {103, 4, 0}}));
  EXPECT_EQ(steps(all[1]), (std::vector<T>{{99, 3, 0}, {150, 3, 0}}));
  EXPECT_EQ(steps(all[2]), (std::vector<T>{{90, 3, 4}, {95, 2, 0}}));
  practice::VerseKeys keys;
  verses::TALVO record{};
  keys.add(0, record);  // a verse the history does not know
  keys.sort();
  EXPECT_TRUE(fitting::histories_of(index, calendar, &keys).empty());
}

// Verse 5 edited into verse 6, which took over its reviews (copies with from=5) and went on;
// verse 6 edited in turn into verse 8, which took over all of 6's (now with from=6). Each
// review counts once, in the history of the latest form of its verse among those asked for.
TEST(FitHistories, AReviewAnEditedVerseTookOverCountsOnceAsTheEditedVerses) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  const practice::VerseKey first = 5, second = 6, third = 8, other = 7;
  const auto review = [](practice::VerseKey verse, std::int64_t day, int grade, practice::VerseKey from) {
    practice::Review r{verse, day * kDay, grade, "choice", {}};
    if (from != 0) r.fields.push_back({"from", practice::key_text(from)});
    return r;
  };
  const std::vector<practice::Review> reviews = {
      review(first, 100, 3, 0),      review(first, 102, 1, 0),                                  // the first form
      review(second, 100, 3, first), review(second, 102, 1, first), review(second, 105, 3, 0),  // the second
      review(third, 100, 3, second), review(third, 102, 1, second), review(third, 105, 3, second),
      review(third, 110, 4, 0),  // the third
      review(other, 101, 2, 0),      review(other, 104, 3, 0)};
  practice::ReviewIndex index;
  std::vector<fitting::TakenOver> taken;
  for (const practice::Review& r : reviews) {
    index.add(r);
    const std::string line = practice::review_line(r);
    practice::ReviewView view{};
    ASSERT_TRUE(practice::read_review(std::string_view(line).substr(0, line.size() - 1), view)) << line;
    if (const std::optional<fitting::TakenOver> copy = fitting::taken_over(view)) taken.push_back(*copy);
  }
  ASSERT_EQ(taken.size(), 5u);
  index.sort();
  practice::Calendar calendar(150 * kDay);
  const auto days = [](const VerseHistory& h) {
    std::vector<double> out;
    for (const practice::Step& s : h) out.push_back(s.day);
    return out;
  };
  using Days = std::vector<std::vector<double>>;
  const auto histories = [&](const practice::VerseKeys* keys) {
    Days out;
    for (const VerseHistory& h : fitting::histories_of(index, calendar, keys, taken)) out.push_back(days(h));
    return out;
  };
  EXPECT_EQ(histories(nullptr), (Days{{101, 104}, {100, 102, 105, 110}})) << "verses 7 and 8";

  // Asked for some verses only, a review is left out of its old verse's history only when the
  // verse that took it over is among them.
  const auto keys_of = [](std::vector<practice::VerseKey> wanted) {  // in the order of the keys
    practice::VerseKeys keys;
    keys.begin_taking(wanted.size());
    for (std::size_t k = 0; k < wanted.size(); ++k) keys.take(wanted[k], static_cast<std::int32_t>(k));
    keys.end_taking({}, wanted.size());
    return keys;
  };
  const practice::VerseKeys old_forms = keys_of({first, second});
  EXPECT_EQ(histories(&old_forms), (Days{{100, 102, 105}})) << "verse 6 took over 5's, 8 is not asked for";
  const practice::VerseKeys first_only = keys_of({first});
  EXPECT_EQ(histories(&first_only), (Days{{100, 102}}));
}

}  // namespace
