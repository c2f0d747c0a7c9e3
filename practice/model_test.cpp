// SPDX-License-Identifier: MIT
#include "practice/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using practice::kDefaultParameters;
using practice::Step;

// ---------------------------------------------------------------------------------------
// The reference table: reviews as (day, grade), and what replaying them gives.

struct Reference {
  const char* name;
  std::vector<Step> reviews;
  // Stability and difficulty are written to four decimals, so the test compares them within 5e-5,
  // half a unit of the last place.
  double stability;
  double difficulty;
  int interval;
};

// GoogleTest finds this overload by the argument's type, so a failure shows the row's name instead
// of the struct's bytes.
void PrintTo(const Reference& c, std::ostream* os) { *os << c.name; }

class ModelReference : public testing::TestWithParam<Reference> {};

TEST_P(ModelReference, ReplayGivesTheTablesStabilityDifficultyAndInterval) {
  const Reference& c = GetParam();
  const auto memory = practice::replay<double>(c.reviews, kDefaultParameters);
  ASSERT_TRUE(memory.has_value());
  EXPECT_NEAR(memory->stability, c.stability, 5e-5);
  EXPECT_NEAR(memory->difficulty, c.difficulty, 5e-5);
  // The interval comes from the stability just replayed, not from the rounded one in the table.
  EXPECT_EQ(practice::interval_days(memory->stability, practice::kDefaultRetention), c.interval);
}

// Each row becomes a test of its own, named by the lambda at the end, so names must be unique and
// hold only letters, digits and underscores. Days may be fractions: 0.01 after day 0 is still the
// same day, so good_twice_the_same_day keeps stability 2.3065 while its difficulty moves from
// 2.1181 to 2.1112.
INSTANTIATE_TEST_SUITE_P(
    Defaults, ModelReference,
    testing::Values(Reference{"good", {{0, 3}}, 2.3065, 2.1181, 2},
                    Reference{"good_good", {{0, 3}, {3, 3}}, 13.8269, 2.1112, 14},
                    Reference{"good_good_good", {{0, 3}, {3, 3}, {12, 3}}, 44.8182, 2.1043, 45},
                    Reference{"forgot", {{0, 1}}, 0.2120, 6.4133, 1},
                    Reference{"good_then_a_lapse", {{0, 3}, {3, 1}}, 0.6369, 7.3945, 1},
                    Reference{"good_twice_the_same_day", {{0, 3}, {0.01, 3}}, 2.3065, 2.1112, 2},
                    Reference{"easy", {{0, 4}}, 8.2956, 1.0000, 8},
                    Reference{"hard_good_easy", {{0, 2}, {2, 3}, {8, 4}}, 33.3371, 3.4509, 33},
                    Reference{"a_lapse_relearned_the_same_day", {{0, 3}, {3, 3}, {12, 1}, {12.01, 3}}, 1.6772, 7.3801,
                              2}),
    [](const testing::TestParamInfo<Reference>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Values worked by hand from the formulas. FACTOR = 0.9^(-1 / 0.1542) - 1 = 0.980346.

TEST(ModelRetrievability, IsOneAtOnceAndNinetyPercentAfterStabilityDays) {
  for (const double s : {0.2, 2.3065, 13.8269, 365.0}) {
    SCOPED_TRACE(s);
    EXPECT_DOUBLE_EQ(practice::retrievability(0.0, s, kDefaultParameters), 1.0);
    // 1 + FACTOR is 0.9^(-1 / 0.1542), so once the days equal the stability the power gives 0.9,
    // whatever the stability is.
    EXPECT_NEAR(practice::retrievability(s, s, kDefaultParameters), 0.9, 1e-12);
    EXPECT_LT(practice::retrievability(2 * s, s, kDefaultParameters), 0.9);
  }
  // (1 + 0.980346 * 3 / 2.3065)^-0.1542 = 2.275117^-0.1542
  EXPECT_NEAR(practice::retrievability(3.0, 2.3065, kDefaultParameters), 0.880948, 1e-6);
}

// The interval is the day on which retrievability falls to the retention: S / FACTOR *
// (retention^(-1 / 0.1542) - 1), rounded and held within 1 to 36500. A lower retention waits
// longer: S 10 gives 10 days at 0.9 but 93 at 0.7.
TEST(ModelInterval, FollowsTheRetentionAndStaysWithinItsBounds) {
  const struct {
    double stability;
    double retention;
    int days;
  } cases[] = {
      {10, 0.9, 10},      // at 0.9 the interval is S
      {13.8269, 0.9, 14},  // rounded
      {10, 0.7, 93},       // 10 / 0.980346 * (0.7^-6.485084 - 1) = 10.2005 * 9.1056 = 92.88
      {10, 0.97, 2},       // 10.2005 * (0.97^-6.485084 - 1) = 10.2005 * 0.21838 = 2.23
      {0.212, 0.9, 1},     // rounds to 0: at least a day
      {0.001, 0.97, 1},
      {1e6, 0.9, 36500},  // at most a hundred years
      {1e6, 0.7, 36500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stability) + " at " + std::to_string(c.retention));
    EXPECT_EQ(practice::interval_days(c.stability, c.retention), c.days);
  }
}

// Difficulty starts at 6.4133 - e^(0.8334 * (grade - 1)) + 1, then clamped, so a better first
// grade gives a lower difficulty. The unclamped -4.77 of grade 4 still matters: later reviews draw
// difficulty towards it.
TEST(ModelFirstReview, EachGradeHasItsStabilityAndDifficulty) {
  const struct {
    int grade;
    double stability;
    double difficulty;
  } cases[] = {
      {1, 0.212, 6.4133},   // 6.4133 - e^0 + 1
      {2, 1.2931, 5.1122},  // 6.4133 - e^0.8334 + 1 = 6.4133 - 2.3011 + 1
      {3, 2.3065, 2.1181},  // 6.4133 - e^1.6668 + 1 = 6.4133 - 5.2952 + 1
      {4, 8.2956, 1.0},     // 6.4133 - e^2.5002 + 1 = -4.77, clamped to 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade);
    const practice::Memory<double> m = practice::first_memory(c.grade, kDefaultParameters);
    EXPECT_NEAR(m.stability, c.stability, 5e-5);
    EXPECT_NEAR(m.difficulty, c.difficulty, 5e-5);
  }
}

// After a first good review (S 2.3065, D 2.1181), a second one the same day, by grade:
// S * e^(0.5425 * (G - 3 + 0.0912)) * 2.3065^-0.0658, where 2.3065^-0.0658 = 0.946516.
TEST(ModelSameDay, GradesOneAndTwoLowerStabilityThreeAndFourNeverDo) {
  const practice::Memory<double> good{2.3065, 2.1181};
  const struct {
    int grade;
    double stability;
  } cases[] = {
      {1, 0.775084},  // e^(0.5425 * -1.9088) = 0.355011
      {2, 1.333379},  // e^(0.5425 * -0.9088) = 0.610763
      {3, 2.3065},    // e^(0.5425 * 0.0912) * 0.946516 = 0.998, raised to 1
      {4, 3.946054},  // e^(0.5425 * 1.0912) * 0.946516 = 1.710841
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.grade);
    // Zero days selects the same-day formula. Its factor is kept from falling below 1 for grades 3
    // and 4, while 1 and 2 may shrink stability.
    EXPECT_NEAR(practice::next_stability(good, 0.0, c.grade, kDefaultParameters), c.stability, 1e-6);
  }
}

// A lapse is never more stable than S / e^(0.5425 * 0.0912) = S / 1.050735, and a recall
// on a later day always more stable than before; hard grows it least and easy most.
TEST(ModelLaterDay, ALapseShrinksStabilityAndRecallsGrowItByGrade) {
  for (const double s : {0.5, 2.3065, 40.0, 400.0}) {
    // All three gaps are at least one day, so the later-day formulas apply even to S 0.5, whose
    // gaps are 1, 2.5 and 1.5 days.
    for (const double days : {1.0, s + 1, 3 * s + 1}) {
      SCOPED_TRACE(std::to_string(s) + " after " + std::to_string(days));
      const practice::Memory<double> m{s, 5.0};
      const double lapse = practice::next_stability(m, days, 1, kDefaultParameters);
      const double hard = practice::next_stability(m, days, 2, kDefaultParameters);
      const double good = practice::next_stability(m, days, 3, kDefaultParameters);
      const double easy = practice::next_stability(m, days, 4, kDefaultParameters);
      // The slack lets a lapse that sits exactly at the cap pass despite rounding.
      EXPECT_LE(lapse, s / std::exp(0.5425 * 0.0912) + 1e-12);
      EXPECT_LT(s, hard);
      EXPECT_LT(hard, good);
      EXPECT_LT(good, easy);
    }
  }
}

// A grade first moves difficulty by -3.0194 * (grade - 3), scaled by (10 - D) / 9 so that steps
// shrink near 10. The result is mixed with 0.001 of grade 4's unclamped start, -4.77163, and
// clamped. Grade 3 adds nothing in the first step, so only the mixing changes it.
TEST(ModelDifficulty, MovesByGradeAndStaysWithinOneToTen) {
  const struct {
    double before;
    int grade;
    double after;
  } cases[] = {
      // 2.1181 + 6.0388 * 7.8819 / 9 = 7.40668; then 0.001 * -4.77163 + 0.999 * 7.40668
      {2.1181, 1, 7.394501},
      {2.1181, 3, 2.111210},  // 0.001 * -4.77163 + 0.999 * 2.1181
      {9.9, 1, 9.952359},     // 9.9 + 6.0388 * 0.1 / 9 = 9.96710, drawn
      {1.0, 4, 1.0},          // 1 - 3.0194 * 9 / 9 = -2.02, clamped
      {10.0, 1, 9.985228},    // nothing to add at 10; drawn by w7
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " grade " + std::to_string(c.grade));
    EXPECT_NEAR(practice::next_difficulty(c.before, c.grade, kDefaultParameters), c.after, 1e-6);
  }
}

// ---------------------------------------------------------------------------------------
// The replay.

TEST(ModelReplay, TellsEachLaterReviewWithItsDaysAndPredictedRetrievability) {
  const std::vector<Step> reviews = {{0, 3}, {3, 3}, {12, 3}};
  std::vector<std::pair<double, double>> seen;
  // The callback skips the first review, which has no earlier memory to predict from, so three
  // reviews give two pairs. Retrievability uses the stability from before the review: 9 days at
  // 13.8269, not at 44.8182.
  practice::replay<double>(reviews, kDefaultParameters,
                           [&](const Step&, double days, double r) { seen.emplace_back(days, r); });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_DOUBLE_EQ(seen[0].first, 3);
  EXPECT_NEAR(seen[0].second, 0.880948, 1e-6);  // R(3, 2.3065)
  EXPECT_DOUBLE_EQ(seen[1].first, 9);
  EXPECT_NEAR(seen[1].second, 0.926719, 1e-6);  // R(9, 13.8269)
  // With no reviews there is no memory, and the optional stays empty.
  EXPECT_FALSE(practice::replay<double>({}, kDefaultParameters).has_value());
}

// A carried review sets the stability it brings and its grade's first difficulty; the
// reviews after it grow from there: S 4, D 2.1181, then good 5 days later.
TEST(ModelReplay, ACarriedReviewStartsFromItsOwnStability) {
  const auto carried = practice::replay<double>(std::vector<Step>{{0, 3, 4.0}}, kDefaultParameters);
  ASSERT_TRUE(carried.has_value());
  EXPECT_DOUBLE_EQ(carried->stability, 4.0);
  EXPECT_NEAR(carried->difficulty, 2.1181, 5e-5);
  const auto later = practice::replay<double>(std::vector<Step>{{0, 3, 4.0}, {5, 3}}, kDefaultParameters);
  EXPECT_NEAR(later->stability, 21.746495, 1e-6);
  // The review on day 6 brings stability 2, which replaces what the first two had built. Its
  // difficulty is the first one of grade 1, with no trace of the earlier grades.
  const auto again = practice::replay<double>(std::vector<Step>{{0, 4}, {5, 3}, {6, 1, 2.0}}, kDefaultParameters);
  EXPECT_DOUBLE_EQ(again->stability, 2.0) << "a carried review later on starts afresh too";
  EXPECT_NEAR(again->difficulty, 6.4133, 5e-5);
}

TEST(ModelReplay, OtherParametersGiveAnotherSchedule) {
  practice::Parameters<double> w = kDefaultParameters;
  w[2] = 5.0;  // a first good review lasts 5 days
  const auto memory = practice::replay<double>(std::vector<Step>{{0, 3}}, w);
  EXPECT_DOUBLE_EQ(memory->stability, 5.0);
  // The interval is given the same w, because its curve depends on the parameters too.
  EXPECT_EQ(practice::interval_days(memory->stability, 0.9, w), 5);
}

// ---------------------------------------------------------------------------------------
// The formulas in another number type: a number that carries its derivative with it (the
// kind that fitting the parameters uses) gives the same values as doubles, and a derivative
// that agrees with the difference quotient: no step of the formulas falls back to doubles.

struct Dual {
  double v = 0;
  double d = 0;
  Dual() = default;
  // Explicit, so that a plain double cannot slip into a Dual formula: mixing the two does not
  // compile. A constant converted on purpose has derivative 0.
  explicit Dual(double value, double derivative = 0) : v(value), d(derivative) {}
};
Dual operator+(Dual a, Dual b) { return Dual(a.v + b.v, a.d + b.d); }
Dual operator-(Dual a, Dual b) { return Dual(a.v - b.v, a.d - b.d); }
// The product rule: (3, 1) * (3, 1) gives (9, 6), the value and slope of x * x at 3.
Dual operator*(Dual a, Dual b) { return Dual(a.v * b.v, a.d * b.v + a.v * b.d); }
Dual operator/(Dual a, Dual b) { return Dual(a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)); }
// Compares values alone, so a choice made with it falls as it does for doubles, and the chosen
// side brings its own derivative along.
bool operator<(Dual a, Dual b) { return a.v < b.v; }
Dual exp(Dual a) { return Dual(std::exp(a.v), std::exp(a.v) * a.d); }
// Both base and exponent may depend on the parameter. The logarithm and the division need a base
// above zero. For x^3 at 2, (2, 1) and (3, 0) give 8 and 8 * (3 * 1 / 2) = 12.
Dual pow(Dual a, Dual b) {
  const double p = std::pow(a.v, b.v);
  return Dual(p, p * (b.d * std::log(a.v) + b.v * a.d / a.v));
}

TEST(ModelNumberType, ADualNumberGivesTheSameValuesAndTrueDerivatives) {
  // Between them these reviews take in all four grades, a lapse on a later day and a same-day
  // review after it.
  const std::vector<Step> reviews = {{0, 2}, {2, 3}, {8, 4}, {20, 1}, {20.01, 3}, {30, 3}};
  for (std::size_t i = 0; i < practice::kParameterCount; ++i) {
    SCOPED_TRACE("w" + std::to_string(i));
    auto w = practice::parameters_as<Dual>(kDefaultParameters);
    // Only this parameter gets derivative 1, in a w made anew each round, so every d that comes
    // out is the derivative by w[i] alone.
    w[i].d = 1;
    double predicted_sum = 0;
    const auto dual = practice::replay<Dual>(reviews, w, [&](const Step&, Dual, Dual r) { predicted_sum += r.v; });
    double plain_sum = 0;
    const auto plain = practice::replay<double>(reviews, kDefaultParameters,
                                                [&](const Step&, double, double r) { plain_sum += r; });
    EXPECT_DOUBLE_EQ(dual->stability.v, plain->stability);
    EXPECT_DOUBLE_EQ(dual->difficulty.v, plain->difficulty);
    EXPECT_DOUBLE_EQ(predicted_sum, plain_sum);
    const double h = 1e-6;
    practice::Parameters<double> up = kDefaultParameters, down = kDefaultParameters;
    up[i] += h;
    down[i] -= h;
    const double quotient =
        (practice::replay<double>(reviews, up)->stability - practice::replay<double>(reviews, down)->stability) / (2 * h);
    // The quotient is central, stepping h both ways, so its error shrinks with h squared. The
    // tolerance is absolute near zero and relative for large slopes: a quotient of 50 allows
    // 0.0051.
    EXPECT_NEAR(dual->stability.d, quotient, 1e-4 * (1 + std::abs(quotient)));
  }
}

}  // namespace
