// SPDX-License-Identifier: MIT
#include "fitting/simulated_learner.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace fitting::simulation {

namespace {

constexpr double kReaskedAfter = 0.01;  // days: a quarter of an hour later in the same run
constexpr double kBetweenQuestions = 0.0007;  // days: a minute
constexpr int kMostAsks = 3;
constexpr double kFirstRecalled = 0.7;  // the chance to answer a verse never practised right

// A uniform draw in [0, 1) from the generator's raw bits, so that a seed gives the same
// history with every standard library.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : bits_(seed) {}
  double uniform() { return static_cast<double>(bits_() >> 11) * 0x1p-53; }
  bool chance(double p) { return uniform() < p; }

 private:
  std::mt19937_64 bits_;
};

// One verse as the learner's memory and the program's schedule each see it.
struct Verse {
  VerseHistory steps;
  practice::Memory<double> truly{};
  practice::Memory<double> scheduled{};
  long due = 0;  // the day it is due by the schedule
};

int recalled_grade(Draw& draw) {
  const double u = draw.uniform();
  return u < 0.1 ? practice::kHard : u < 0.85 ? practice::kGood : practice::kEasy;
}

// Asks `verse` at `day` and returns whether it was recalled.
bool ask(Verse& verse, double day, const Learner& learner, Draw& draw) {
  const bool first = verse.steps.empty();
  const double days = first ? 0 : day - verse.steps.back().day;
  const double chance =
      first ? kFirstRecalled : practice::retrievability(days, verse.truly.stability, learner.memory);
  const bool recalled = draw.chance(chance);
  const int grade = recalled ? recalled_grade(draw) : practice::kForgot;
  if (first) {
    verse.truly = practice::first_memory(grade, learner.memory);
    verse.scheduled = practice::first_memory(grade, practice::kDefaultParameters);
  } else {
    verse.truly = practice::after_review(verse.truly, days, grade, learner.memory);
    verse.scheduled = practice::after_review(verse.scheduled, days, grade, practice::kDefaultParameters);
  }
  verse.steps.push_back({day, grade});
  const double interval = practice::interval_days(verse.scheduled.stability, practice::kDefaultRetention);
  const double stretch = 1 + learner.spread * (2 * draw.uniform() - 1);
  verse.due = static_cast<long>(std::floor(day)) + std::max(1L, std::lround(interval * stretch));
  return recalled;
}

}  // namespace

Parameters<double> strong_memory() {
  Parameters<double> w = practice::kDefaultParameters;
  w[2] = 6;
  w[8] = 2.3;
  w[20] = 0.3;
  return w;
}

Parameters<double> weak_memory() {
  Parameters<double> w = practice::kDefaultParameters;
  w[0] = 0.1;
  w[2] = 1.0;
  w[8] = 1.4;
  w[11] = 0.8;
  w[20] = 0.12;
  return w;
}

std::vector<VerseHistory> practise(const Learner& learner, std::size_t predicted) {
  Draw draw(learner.seed);
  std::vector<Verse> verses;
  std::size_t count = 0;
  for (long day = 0; count < predicted; ++day) {
    if (draw.chance(learner.missed_days)) continue;
    double now = static_cast<double>(day) + 0.3 + 0.4 * draw.uniform();
    std::vector<std::size_t> run;
    for (std::size_t v = 0; v < verses.size(); ++v)
      if (verses[v].due <= day) run.push_back(v);
    for (int n = 0; n < learner.new_per_day; ++n) {
      run.push_back(verses.size());
      verses.emplace_back();
    }
    for (const std::size_t v : run) {
      Verse& verse = verses[v];
      const bool later_day = !verse.steps.empty() && now - verse.steps.back().day >= 1;
      count += later_day ? 1 : 0;
      double at = now;
      for (int asks = 1; !ask(verse, at, learner, draw) && asks < kMostAsks; ++asks) at += kReaskedAfter;
      now += kBetweenQuestions;
    }
  }
  std::vector<VerseHistory> history;
  history.reserve(verses.size());
  for (Verse& verse : verses) history.push_back(std::move(verse.steps));
  return history;
}

}  // namespace fitting::simulation
