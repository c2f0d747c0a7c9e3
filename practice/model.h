// SPDX-License-Identifier: MIT
#pragma once
// The memory model that practice schedules by. A verse carries a stability S, the days after
// which the chance to recall it has fallen to 90 %, and a difficulty D, from 1 (easy) to 10
// (hard), which slows the growth of S; and the day of its last review. The chance to recall
// it now, its retrievability R, follows from S and the days since. Each review is graded 1
// (forgot), 2 (hard), 3 (good) or 4 (easy) and moves S and D by the formulas below, which
// 21 parameters w0 .. w20 shape.
//
// The formulas are templates over the number type, so that they can be computed in doubles
// or in a type that carries derivatives too (to fit the parameters to a learner). Such a type
// T needs: construction from double; +, -, * and / between two T; < between two T; and
// exp(T) and pow(T, T) found by argument-dependent lookup (std's for double).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace practice {

inline constexpr int kForgot = 1;
inline constexpr int kHard = 2;
inline constexpr int kGood = 3;
inline constexpr int kEasy = 4;
// Whether `grade` is one of the four grades.
constexpr bool is_grade(int grade) { return grade >= kForgot && grade <= kEasy; }

inline constexpr std::size_t kParameterCount = 21;
template <class T = double>
using Parameters = std::array<T, kParameterCount>;
// The model's published defaults, fitted by its authors to the reviews of many learners.
inline constexpr Parameters<double> kDefaultParameters = {
    0.212,  1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001,  1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542};
// The parameters in another number type.
template <class T>
Parameters<T> parameters_as(const Parameters<double>& w) {
  Parameters<T> to;
  for (std::size_t i = 0; i < kParameterCount; ++i) to[i] = T(w[i]);
  return to;
}

inline constexpr double kLeastStability = 0.001;
inline constexpr double kLeastDifficulty = 1;
inline constexpr double kMostDifficulty = 10;
inline constexpr int kLongestInterval = 36500;  // days: a hundred years
// The chance to recall a verse at which it is due again, and the range a learner may ask for.
inline constexpr double kDefaultRetention = 0.90;
inline constexpr double kLeastRetention = 0.70;
inline constexpr double kMostRetention = 0.97;

template <class T>
struct Memory {
  T stability;   // days
  T difficulty;  // 1 to 10
};

namespace formulas {

template <class T>
T larger(T a, T b) {
  return a < b ? b : a;
}
template <class T>
T smaller(T a, T b) {
  return b < a ? b : a;
}
template <class T>
T at_least_stability(T s) {
  return larger(s, T(kLeastStability));
}
template <class T>
T clamped_difficulty(T d) {
  return smaller(larger(d, T(kLeastDifficulty)), T(kMostDifficulty));
}
// The curve's exponent DECAY = -w20, and FACTOR = 0.9^(1 / DECAY) - 1, which puts R at 0.9
// when the days equal S.
template <class T>
T decay(const Parameters<T>& w) {
  return T(0.0) - w[20];
}
template <class T>
T factor(const Parameters<T>& w) {
  using std::pow;
  return pow(T(0.9), T(1.0) / decay(w)) - T(1.0);
}
// The difficulty of a first review with `grade`, before it is clamped.
template <class T>
T first_difficulty(int grade, const Parameters<T>& w) {
  using std::exp;
  return w[4] - exp(w[5] * T(grade - 1)) + T(1.0);
}

}  // namespace formulas

// The chance to recall a verse of stability `stability` after `days` days:
// (1 + FACTOR * days / S)^DECAY.
template <class T>
T retrievability(T days, T stability, const Parameters<T>& w) {
  using std::pow;
  return pow(T(1.0) + formulas::factor(w) * days / stability, formulas::decay(w));
}

// The memory after the first review of a verse, with `grade`: S = w[grade - 1],
// D = w4 - e^(w5 * (grade - 1)) + 1, clamped to 1 .. 10.
template <class T>
Memory<T> first_memory(int grade, const Parameters<T>& w) {
  grade = std::clamp(grade, kForgot, kEasy);
  return {formulas::at_least_stability(w[static_cast<std::size_t>(grade - 1)]),
          formulas::clamped_difficulty(formulas::first_difficulty(grade, w))};
}

// The difficulty after a review with `grade`: moved by -w6 * (grade - 3), less the nearer it
// is to 10, then drawn by w7 towards the first difficulty of an easy answer.
template <class T>
T next_difficulty(T difficulty, int grade, const Parameters<T>& w) {
  const T delta = T(0.0) - w[6] * T(grade - kGood);
  const T moved = difficulty + delta * (T(kMostDifficulty) - difficulty) / T(9.0);
  return formulas::clamped_difficulty(w[7] * formulas::first_difficulty(kEasy, w) + (T(1.0) - w[7]) * moved);
}

// The stability after a review with `grade`, `days` after the last one. Less than a day
// after it, the same-day formula; else the formula of a lapse (grade 1) or of a recall.
template <class T>
T next_stability(const Memory<T>& before, T days, int grade, const Parameters<T>& w) {
  using std::exp;
  using std::pow;
  const T s = before.stability;
  const T d = before.difficulty;
  if (days < T(1.0)) {
    T change = exp(w[17] * (T(grade - kGood) + w[18])) * pow(s, T(0.0) - w[19]);
    if (grade >= kGood) change = formulas::larger(change, T(1.0));
    return formulas::at_least_stability(s * change);
  }
  const T r = retrievability(days, s, w);
  if (grade == kForgot) {
    const T lapse = w[11] * pow(d, T(0.0) - w[12]) * (pow(s + T(1.0), w[13]) - T(1.0)) * exp(w[14] * (T(1.0) - r));
    return formulas::at_least_stability(formulas::smaller(lapse, s / exp(w[17] * w[18])));
  }
  const T hard = grade == kHard ? w[15] : T(1.0);
  const T easy = grade == kEasy ? w[16] : T(1.0);
  const T growth =
      exp(w[8]) * (T(11.0) - d) * pow(s, T(0.0) - w[9]) * (exp(w[10] * (T(1.0) - r)) - T(1.0)) * hard * easy;
  return formulas::at_least_stability(s * (T(1.0) + growth));
}

// The memory after a review with `grade`, `days` after the last one: the stability from the
// difficulty before the review, then the difficulty.
template <class T>
Memory<T> after_review(const Memory<T>& before, T days, int grade, const Parameters<T>& w) {
  return {next_stability(before, days, grade, w), next_difficulty(before.difficulty, grade, w)};
}

// The whole days from a review to the day a verse of `stability` is due, for the wanted
// `retention`: S / FACTOR * (retention^(1 / DECAY) - 1), rounded, 1 to kLongestInterval.
// At a retention of 0.9 it is S, rounded.
int interval_days(double stability, double retention, const Parameters<double>& w = kDefaultParameters);
// The same in two steps, for many verses at one retention: the days of interval per day of
// stability, (retention^(1 / DECAY) - 1) / FACTOR; then the interval of a stability.
double interval_per_stability(double retention, const Parameters<double>& w = kDefaultParameters);
int interval_of(double stability, double per_stability);

// One review as the model sees it: its day (from any day 0, fractional or whole) and its
// grade. A review carried over from an older form of practice has a stability of its own
// instead (more than 0): it sets the memory to that stability and its grade's first
// difficulty.
struct Step {
  double day;
  int grade;
  double stability = 0;
};

// The memory of the first review (a carried one, or a first review as first_memory gives).
template <class T>
Memory<T> start_memory(const Step& step, const Parameters<T>& w) {
  if (step.stability > 0)
    return {formulas::at_least_stability(T(step.stability)),
            formulas::clamped_difficulty(formulas::first_difficulty(std::clamp(step.grade, kForgot, kEasy), w))};
  return first_memory(step.grade, w);
}

// What a replay tells of each review after the first: the review, the days since the one
// before it and the retrievability the model predicted for it from the reviews before it.
struct IgnoreReviews {
  template <class T>
  void operator()(const Step&, const T&, const T&) const {}
};

// The memory after the reviews `steps` (in the order of their days; none: nothing), each
// review but the first handed to `seen` with the days since the one before and the
// retrievability predicted for it. A carried review starts afresh from its stability.
template <class T, class Seen = IgnoreReviews>
std::optional<Memory<T>> replay(std::span<const Step> steps, const Parameters<T>& w, Seen&& seen = {}) {
  if (steps.empty()) return std::nullopt;
  Memory<T> memory = start_memory(steps.front(), w);
  double last = steps.front().day;
  for (const Step& step : steps.subspan(1)) {
    const T days(std::max(step.day - last, 0.0));
    last = std::max(last, step.day);
    if (step.stability > 0) {
      memory = start_memory(step, w);
      continue;
    }
    seen(step, days, retrievability(days, memory.stability, w));
    memory = after_review(memory, days, step.grade, w);
  }
  return memory;
}

}  // namespace practice
