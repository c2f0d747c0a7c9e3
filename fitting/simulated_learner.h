// SPDX-License-Identifier: MIT
#pragma once
// Learners made up for the fit's tests and benchmark: a history practised day by day as the
// program schedules it with the default parameters, the learner's recall drawn from a
// memory that follows other parameters (the learner's own), with a fixed seed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fitting/fit.h"

namespace fitting::simulation {

struct Learner {
  Parameters<double> memory = practice::kDefaultParameters;  // how this learner truly recalls
  std::uint64_t seed = 1;
  int new_per_day = 5;
  double missed_days = 0.2;  // the share of days the learner does not practise
  // How far the day of a review strays from the day the schedule gives: the interval is
  // stretched by a factor drawn from 1 - spread .. 1 + spread.
  double spread = 0.5;
};

// Two memories unlike the defaults: a strong one, whose first right answer lasts 6 days
// (w2), whose recalls grow stability faster (w8) and which fades on a flatter curve (w20);
// and a weak one, which keeps a verse a day after a first right answer (w2) and a tenth of one
// after a first wrong one (w0), gains less from each recall (w8), keeps less after a lapse
// (w11) and fades on a steeper curve (w20).
Parameters<double> strong_memory();
Parameters<double> weak_memory();

// The history of `learner` from day 0 until it holds at least `predicted` predicted reviews:
// each practice day the verses due (by the defaults, at a retention of 0.9, each
// interval stretched or shrunk by up to `spread`), then the new
// ones, each recalled with the chance `learner.memory` gives; a recalled verse is graded 3,
// or now and then 2 or 4, a forgotten one 1, and asked again later in the run (up to three
// times in all).
std::vector<VerseHistory> practise(const Learner& learner, std::size_t predicted);

}  // namespace fitting::simulation
