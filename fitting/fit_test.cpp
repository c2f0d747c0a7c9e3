// SPDX-License-Identifier: MIT
#include "fitting/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "fitting/objective.h"
#include "fitting/simulated_learner.h"

namespace {

using fitting::VerseHistory;
using fitting::objective::Part;
using practice::kDefaultParameters;
using practice::Parameters;

using fitting::simulation::strong_memory;
using fitting::simulation::weak_memory;

std::vector<VerseHistory> practised(const Parameters<double>& memory, std::size_t predicted, std::uint64_t seed) {
  fitting::simulation::Learner learner;
  learner.memory = memory;
  learner.seed = seed;
  return fitting::simulation::practise(learner, predicted);
}

// ---------------------------------------------------------------------------------------
// The derivatives: the gradient of the log loss against central difference quotients, at
// the defaults, at another learner's parameters and near the bounds, on a made-up history
// with every grade, same-day reviews and lapses.

TEST(FittingDerivatives, TheGradientAgreesWithDifferenceQuotients) {
  const std::vector<VerseHistory> history = practised(strong_memory(), 600, 7);
  const fitting::objective::Split split = fitting::objective::split_by_time(history);
  Parameters<double> near_bounds = kDefaultParameters;
  near_bounds[7] = 0.7;
  near_bounds[9] = 0.75;
  near_bounds[12] = 0.24;
  near_bounds[15] = 0.95;
  near_bounds[20] = 0.75;
  const struct {
    const char* name;
    Parameters<double> w;
  } points[] = {{"defaults", kDefaultParameters}, {"strong", strong_memory()}, {"near_bounds", near_bounds}};
  for (const auto& point : points) {
    const fitting::objective::Derivatives d = fitting::objective::derivatives(history, split, point.w);
    EXPECT_DOUBLE_EQ(d.loss, fitting::objective::log_loss(history, split, Part::kFittedOn, point.w)) << point.name;
    for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
      SCOPED_TRACE(std::string(point.name) + " w" + std::to_string(i));
      const double h = 1e-6 * std::max(1.0, std::abs(point.w[i]));
      Parameters<double> up = point.w, down = point.w;
      up[i] += h;
      down[i] -= h;
      const double quotient = (fitting::objective::log_loss(history, split, Part::kFittedOn, up) -
                               fitting::objective::log_loss(history, split, Part::kFittedOn, down)) /
                              (2 * h);
      EXPECT_NEAR(d.gradient[i], quotient, 1e-4 * (1 + std::abs(quotient)));
    }
  }
}

// The curvature is the information of the predictions, the sum over the reviews of
// g_i g_j / (R (1 - R)), g the slopes of the predicted chance R: against slopes taken as
// difference quotients of each review's prediction. It is zero along a parameter that moves
// no prediction (w3 and w16, the first stability and the bonus of an easy answer, in a
// history without one), and so is the gradient.
TEST(FittingDerivatives, TheInformationAgreesWithDifferenceQuotientsOfEachPrediction) {
  std::vector<VerseHistory> history = practised(kDefaultParameters, 500, 3);
  for (VerseHistory& verse : history)
    for (practice::Step& step : verse)
      if (step.grade == practice::kEasy) step.grade = practice::kGood;
  const fitting::objective::Split split = fitting::objective::split_by_time(history);
  const fitting::objective::Derivatives d = fitting::objective::derivatives(history, split, kDefaultParameters);
  const auto at = fitting::objective::predictions(history, split, Part::kFittedOn, kDefaultParameters);
  std::vector<std::vector<double>> slopes;  // per parameter, per review
  for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
    const double h = 1e-6 * std::max(1.0, kDefaultParameters[i]);
    Parameters<double> up = kDefaultParameters, down = kDefaultParameters;
    up[i] += h;
    down[i] -= h;
    const auto above = fitting::objective::predictions(history, split, Part::kFittedOn, up);
    const auto below = fitting::objective::predictions(history, split, Part::kFittedOn, down);
    slopes.emplace_back();
    for (std::size_t k = 0; k < at.size(); ++k) slopes.back().push_back((above[k].chance - below[k].chance) / (2 * h));
  }
  for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      SCOPED_TRACE("w" + std::to_string(i) + " w" + std::to_string(j));
      double sum = 0;
      for (std::size_t k = 0; k < at.size(); ++k)
        sum += slopes[i][k] * slopes[j][k] / (at[k].chance * (1 - at[k].chance));
      EXPECT_NEAR(d.information[i][j], sum, 1e-4 * (1 + std::abs(sum)));
      EXPECT_EQ(d.information[i][j], d.information[j][i]);
    }
  }
  for (const std::size_t easy : {3, 16}) {
    EXPECT_EQ(d.information[easy][easy], 0.0) << easy;
    EXPECT_EQ(d.gradient[easy], 0.0) << easy;
  }
}

// ---------------------------------------------------------------------------------------
// What is predicted, and the split by time.

TEST(FittingSplit, CountsEachKindOfReviewAndHoldsOutTheLatestFifth) {
  // Five verses; verse v has its first review on day v, then reviews on days 10 + v, 20 + v,
  // ... (later days, predicted), one a quarter of an hour after its second (same day), and
  // verse 4 a review carried from older practice in its middle.
  std::vector<VerseHistory> history(5);
  for (std::size_t v = 0; v < history.size(); ++v) {
    const double start = static_cast<double>(v);
    history[v] = {{start, 3}, {start + 10, 3}, {start + 10.01, 1}, {start + 20, 3}, {start + 30, 1}, {start + 40, 3}};
  }
  history[4].insert(history[4].begin() + 3, practice::Step{23, 3, 5.0});
  const fitting::objective::Split split = fitting::objective::split_by_time(history);
  EXPECT_EQ(split.counts.first, 6u);     // five first reviews and the carried one
  EXPECT_EQ(split.counts.same_day, 5u);  // the reviews at + 10.01
  EXPECT_EQ(split.counts.predicted, 20u);
  EXPECT_EQ(split.counts.fitted_on, 16u);
  EXPECT_EQ(split.counts.held_out, 4u);
  // The last four predicted reviews in time are those of days 41 to 44: verses 1 to 4's last.
  EXPECT_EQ(split.part_of({40, 0, 5}), Part::kFittedOn);
  EXPECT_EQ(split.part_of({41, 1, 5}), Part::kHeldOut);
  EXPECT_EQ(split.part_of({44, 4, 6}), Part::kHeldOut);
  EXPECT_EQ(split.replayed_to_fit[0], 6u) << "verse 0's last review is fitted on";
  EXPECT_EQ(split.replayed_to_fit[1], 5u) << "verse 1's is held out";
  EXPECT_EQ(fitting::objective::predictions(history, split, Part::kHeldOut, kDefaultParameters).size(), 4u);
  EXPECT_EQ(fitting::objective::predictions(history, split, Part::kFittedOn, kDefaultParameters).size(), 16u);
}

TEST(FittingSplit, TooFewReviewsAreRefusedAndEnoughAreFitted) {
  // Verses of a first review and then one a day later: one predicted review each.
  for (const std::size_t verses : {std::size_t{0}, std::size_t{1}, fitting::kLeastReviews - 1, fitting::kLeastReviews}) {
    SCOPED_TRACE(verses);
    std::vector<VerseHistory> history(verses, VerseHistory{{0, 3}, {1.5, 3}});
    const fitting::Fit fit = fitting::fit_parameters(history);
    EXPECT_EQ(fit.reviews.predicted, verses);
    EXPECT_EQ(fit.enough, verses >= fitting::kLeastReviews);
    if (!fit.enough) {
      EXPECT_FALSE(fit.better());
      EXPECT_EQ(fit.fitted, kDefaultParameters);
    }
  }
}

// ---------------------------------------------------------------------------------------
// Learners made up from known parameters. The fit's held-out log loss is below the
// defaults', so it is kept, and its intervals after one and two right answers are within a
// quarter of the true ones (the third, further out than much of the history reaches, within
// a third). The same history fits to the same parameters every time.

struct Learner {
  const char* name;
  Parameters<double> memory;
  std::uint64_t seed;
};
void PrintTo(const Learner& l, std::ostream* os) { *os << l.name; }

class FittingLearner : public testing::TestWithParam<Learner> {};

constexpr std::size_t kLearnerReviews = 20000;

TEST_P(FittingLearner, TheFitPredictsBetterAndItsIntervalsAreNearTheTrueOnes) {
  const Learner& learner = GetParam();
  const std::vector<VerseHistory> history = practised(learner.memory, kLearnerReviews, learner.seed);
  const fitting::Fit fit = fitting::fit_parameters(history);
  ASSERT_TRUE(fit.enough);
  EXPECT_LT(fit.fit.log_loss, fit.defaults.log_loss);
  EXPECT_NEAR(fit.gain.mean, fit.defaults.log_loss - fit.fit.log_loss, 1e-12) << "the mean of the differences";
  EXPECT_TRUE(fit.better()) << fit.gain.mean << " against " << fit.gain.standard_error << " standard error";
  EXPECT_TRUE(fitting::within_bounds(fit.fitted));
  const auto truly = fitting::typical_intervals(learner.memory, practice::kDefaultRetention);
  const auto fitted = fitting::typical_intervals(fit.fitted, practice::kDefaultRetention);
  const double tolerance[] = {0.25, 0.25, 1.0 / 3};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(fitted[k], truly[k], std::max(1.0, tolerance[k] * truly[k]));
  }
  EXPECT_EQ(fitting::fit_parameters(history).fitted, fit.fitted);

  // The calibration's measured side is what the held-out reviews found, whatever the
  // parameters: the bins of the defaults and of the fit count the same reviews recalled.
  // The defaults, wrong for this learner, miss the share recalled by more than the fit,
  // each of whose bins is within 4 points of it.
  std::size_t recalled = 0;
  for (const auto& p : fitting::objective::predictions(history, fitting::objective::split_by_time(history),
                                                       Part::kHeldOut, kDefaultParameters))
    recalled += p.recalled ? 1 : 0;
  const auto counted = [](const fitting::HeldOutScore& score) {
    double n = 0;
    for (const fitting::CalibrationBin& bin : score.calibration) n += bin.recalled * static_cast<double>(bin.reviews);
    return n;
  };
  const auto missed = [](const fitting::HeldOutScore& score) {
    double sum = 0;
    for (const fitting::CalibrationBin& bin : score.calibration) sum += std::abs(bin.predicted - bin.recalled);
    return sum / fitting::kCalibrationBins;
  };
  EXPECT_NEAR(counted(fit.defaults), static_cast<double>(recalled), 0.5);
  EXPECT_NEAR(counted(fit.fit), static_cast<double>(recalled), 0.5);
  EXPECT_LT(missed(fit.fit), missed(fit.defaults));
  for (const fitting::CalibrationBin& bin : fit.fit.calibration) EXPECT_NEAR(bin.recalled, bin.predicted, 0.04);
}

INSTANTIATE_TEST_SUITE_P(MadeUp, FittingLearner,
                         testing::Values(Learner{"strong", strong_memory(), 1}, Learner{"weak", weak_memory(), 2}),
                         [](const testing::TestParamInfo<Learner>& info) { return std::string(info.param.name); });

// A history whose learner recalls exactly as the defaults say: the fit does no worse than
// the defaults on the held-out reviews (within 0.002 nats a review, a two-hundredth of the
// loss itself), stays near them, is not kept (what it gains there, if anything, is within
// the noise), and the defaults' own calibration is true: each bin's measured recall within
// 4 points of its predicted chance.
TEST(FittingDefaultsLearner, TheFitDoesNoWorseAndTheDefaultsAreCalibrated) {
  const std::vector<VerseHistory> history = practised(kDefaultParameters, kLearnerReviews, 5);
  const fitting::Fit fit = fitting::fit_parameters(history);
  ASSERT_TRUE(fit.enough);
  EXPECT_LE(fit.fit.log_loss, fit.defaults.log_loss + 0.002);
  EXPECT_NEAR(fit.gain.mean, fit.defaults.log_loss - fit.fit.log_loss, 1e-12);
  EXPECT_GT(fit.gain.standard_error, 0);
  EXPECT_FALSE(fit.better()) << fit.gain.mean << " against " << fit.gain.standard_error << " standard error";
  const auto truly = fitting::typical_intervals(kDefaultParameters, practice::kDefaultRetention);
  const auto fitted = fitting::typical_intervals(fit.fitted, practice::kDefaultRetention);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(fitted[k], truly[k], std::max(1.0, 0.25 * truly[k])) << k;
  std::size_t binned = 0;
  double last = 0;
  for (const fitting::CalibrationBin& bin : fit.defaults.calibration) {
    EXPECT_NEAR(bin.recalled, bin.predicted, 0.04);
    EXPECT_GE(bin.predicted, last) << "bins in order of predicted chance";
    last = bin.predicted;
    EXPECT_NEAR(static_cast<double>(bin.reviews), static_cast<double>(fit.reviews.held_out) / 5, 1.0);
    binned += bin.reviews;
  }
  EXPECT_EQ(binned, fit.reviews.held_out);
}

// The gate against chance. At the least history a fit is made from, a fit to a learner who
// recalls exactly as the defaults say beats the defaults on the held-out fifth now and then
// by chance (in 18 of these 40 histories); it is kept only when its gain is clear of the
// noise, which chance gives seldom: here in at most 4 of the 40 (measured: 2; over 200 seeds,
// 6). A learner of a stronger memory than the defaults', on histories as short, has a fit
// kept more often than that (measured: 11 of the 40).
TEST(FittingGate, AtTheLeastHistoryAFitToChanceIsSeldomKept) {
  const auto kept = [](const Parameters<double>& memory) {
    int n = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      const fitting::Fit fit = fitting::fit_parameters(practised(memory, fitting::kLeastReviews, seed));
      EXPECT_TRUE(fit.enough) << seed;
      EXPECT_LT(fit.reviews.predicted, fitting::kLeastReviews * 6 / 5) << seed << ": about the least";
      n += fit.better() ? 1 : 0;
    }
    return n;
  };
  const int defaults = kept(kDefaultParameters);
  EXPECT_LE(defaults, 4);
  EXPECT_GT(kept(strong_memory()), defaults + 4);
}

// Histories a learner could make that say little or nothing one way: every answer right,
// every answer wrong, every review the same few days apart. The fit ends within the bounds
// with finite scores, and whatever it finds, keeps it only when it is better.
TEST(FittingDegenerateHistories, EndWithinTheBoundsAndFiniteScores) {
  const auto every = [](int grade, double gap) {
    std::vector<VerseHistory> history(150);
    for (std::size_t v = 0; v < history.size(); ++v)
      for (int k = 0; k < 4; ++k) history[v].push_back({static_cast<double>(v) * 0.01 + k * gap, grade});
    return history;
  };
  const struct {
    const char* name;
    std::vector<VerseHistory> history;
  } cases[] = {{"all_right", every(practice::kGood, 3)},
               {"all_wrong", every(practice::kForgot, 1.5)},
               {"all_easy_a_year_apart", every(practice::kEasy, 365)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fitting::Fit fit = fitting::fit_parameters(c.history);
    ASSERT_TRUE(fit.enough);
    EXPECT_TRUE(fitting::within_bounds(fit.fitted));
    EXPECT_TRUE(std::isfinite(fit.fit.log_loss));
    EXPECT_TRUE(std::isfinite(fit.defaults.log_loss));
    EXPECT_TRUE(std::isfinite(fit.gain.standard_error));
    EXPECT_TRUE(!fit.better() || fit.fit.log_loss < fit.defaults.log_loss);
  }
}

// ---------------------------------------------------------------------------------------
// The bounds and the typical intervals.

TEST(FittingBounds, OnlyNumbersWithinEveryRangeAreWithinBounds) {
  EXPECT_TRUE(fitting::within_bounds(kDefaultParameters));
  EXPECT_TRUE(fitting::within_bounds(fitting::kLowestParameters));
  EXPECT_TRUE(fitting::within_bounds(fitting::kHighestParameters));
  const struct {
    std::size_t i;
    double value;
  } outside[] = {{0, 0.0009},   {0, 100.5},  {4, 0.99}, {7, 0.76}, {16, 0.99}, {20, 0.0999}, {20, 0.81},
                 {8, -0.0001}, {11, std::numeric_limits<double>::quiet_NaN()}, {3, std::numeric_limits<double>::infinity()}};
  for (const auto& o : outside) {
    SCOPED_TRACE("w" + std::to_string(o.i) + " = " + std::to_string(o.value));
    Parameters<double> w = kDefaultParameters;
    w[o.i] = o.value;
    EXPECT_FALSE(fitting::within_bounds(w));
  }
}

// With the defaults: a first right answer gives S 2.3065, 2 days. Right again 2 days later,
// R = (1 + 0.980346 * 2 / 2.3065)^-0.1542 = 0.909486, and S = 2.3065 * (1 + e^1.8722 *
// 8.8819 * 2.3065^-0.1666 * (e^(0.796 * 0.090514) - 1)) = 2.3065 * 4.7534 = 10.96: 11 days.
// A first wrong answer: S 0.212, a day. A first right answer of 6 days stays 6 days.
TEST(FittingTypicalIntervals, FollowTheModelAlongEachRun) {
  const auto defaults = fitting::typical_intervals(kDefaultParameters, 0.9);
  EXPECT_EQ(defaults[0], 2);
  EXPECT_EQ(defaults[1], 11);
  EXPECT_GT(defaults[2], defaults[1]);
  EXPECT_EQ(defaults[3], 1);
  EXPECT_LT(defaults[4], defaults[1]) << "a lapse starts the verse over, below what it had";
  EXPECT_EQ(fitting::typical_intervals(strong_memory(), 0.9)[0], 6);
  EXPECT_LT(fitting::typical_intervals(kDefaultParameters, 0.97)[1], defaults[1]) << "more retention, shorter";
}

// ---------------------------------------------------------------------------------------
// The report.

fitting::Fit made_fit(double defaults_loss, double fit_loss, double standard_error = 0.01) {
  fitting::Fit fit;
  fit.enough = true;
  fit.reviews = {.predicted = 500, .fitted_on = 400, .held_out = 100, .same_day = 120, .first = 70};
  fit.fitted = strong_memory();
  fit.defaults.log_loss = defaults_loss;
  fit.fit.log_loss = fit_loss;
  fit.gain = {defaults_loss - fit_loss, standard_error};
  for (std::size_t b = 0; b < fitting::kCalibrationBins; ++b) {
    fit.defaults.calibration[b] = {0.5 + 0.1 * static_cast<double>(b), 0.55 + 0.1 * static_cast<double>(b), 20};
    fit.fit.calibration[b] = {0.6 + 0.08 * static_cast<double>(b), 0.61 + 0.08 * static_cast<double>(b), 20};
  }
  return fit;
}

bool has_line(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(FittingReport, TellsTheCountsScoresAndCalibrationAndWhatChangesOnlyWhenBetter) {
  const struct {
    const char* name;
    double defaults_loss;
    double fit_loss;
    double standard_error;
    const char* gain;
    bool changes;
  } cases[] = {{"better", 0.3456, 0.3123, 0.01,
                "gain of the fit        0.0333    to be kept: over 0.0200 (2 standard errors)", true},
               {"better_within_the_noise", 0.3456, 0.3323, 0.01,
                "gain of the fit        0.0133    to be kept: over 0.0200", false},
               {"worse", 0.3123, 0.3456, 0.004, "gain of the fit       -0.0333    to be kept: over 0.0080", false},
               {"equal", 0.3, 0.3, 0, "gain of the fit        0.0000    to be kept: over 0.0000", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines =
        fitting::report_lines(made_fit(c.defaults_loss, c.fit_loss, c.standard_error), 0.9);
    EXPECT_TRUE(has_line(lines, std::string("  ") + c.gain));
    EXPECT_TRUE(has_line(lines, "Reviews predicted: 500 (the first 400 fitted on, the last 100 held out)"));
    EXPECT_TRUE(has_line(lines, "70 first reviews, 120 less than a day"));
    EXPECT_TRUE(has_line(lines, "default parameters     " + std::to_string(c.defaults_loss).substr(0, 6)));
    EXPECT_TRUE(has_line(lines, "fitted parameters      " + std::to_string(c.fit_loss).substr(0, 6)));
    EXPECT_TRUE(has_line(lines, " 50/55   60/65   70/75   80/85   90/95"));
    EXPECT_TRUE(has_line(lines, " 60/61   68/69   76/77   84/85   92/93"));
    EXPECT_EQ(has_line(lines, "What changes for you, at a retention of 90 %"), c.changes);
    EXPECT_EQ(has_line(lines, "interval after a first right answer:"), c.changes);
    if (c.changes) {
      EXPECT_TRUE(has_line(lines, "2 days -> 6 days"));
    }
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_NE(line.back(), ' ') << line;
    }
  }
}

// However large the counts, each line fits in 79 columns, and the sentences of the counts
// read as they do at small counts, broken between their parts.
TEST(FittingReport, TheCountsFitIn79ColumnsAtAnySize) {
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  const fitting::ReviewCounts cases[] = {
      {.predicted = 500, .fitted_on = 400, .held_out = 100, .same_day = 120, .first = 70},
      {.predicted = 1234567, .fitted_on = 987654, .held_out = 246913, .same_day = 1500000, .first = 98765},
      {.predicted = 987654321,
       .fitted_on = 790123457,
       .held_out = 197530864,
       .same_day = 1000000000,
       .first = 12345678},
      {.predicted = most, .fitted_on = most, .held_out = most, .same_day = most, .first = most}};
  for (const fitting::ReviewCounts& n : cases) {
    SCOPED_TRACE(n.predicted);
    fitting::Fit fit = made_fit(0.3456, 0.3123);
    fit.reviews = n;
    const std::vector<std::string> lines = fitting::report_lines(fit, 0.9);
    std::string text;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_NE(line.back(), ' ') << line;
      text += (text.empty() ? "" : " ") + line.substr(line.find_first_not_of(' '));
    }
    const auto count = [](std::size_t k) { return std::to_string(k); };
    EXPECT_NE(text.find("Reviews predicted: " + count(n.predicted) + " (the first " + count(n.fitted_on) +
                        " fitted on, the last " + count(n.held_out) + " held out); not predicted: " + count(n.first) +
                        " first reviews, " + count(n.same_day) + " less than a day after the one before. On the "),
              std::string::npos)
        << text;
  }
}

}  // namespace
